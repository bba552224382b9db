// A file with a library container at its end, held in memory for editing:
// the bytes before the container and the entries.  Reading tells a file
// without a container from one whose container is damaged; writing puts the
// file back whole, through a temporary file renamed over it, so that an
// interrupted write never leaves half a container behind.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kern/load/frtlibfmt.h"

namespace frtlib {

struct Archive {
  std::string path;
  std::vector<std::uint8_t> prefix;  // the file's bytes before the container
  std::vector<EntryData> entries;
  bool had_container = false;

  // The first entry with that kind and name, or null.
  EntryData* find(std::uint16_t kind, const std::string& name);
};

// What went wrong, for the message; empty on success.
using Error = std::string;

// Reads path.  A missing file is an error unless missing_ok (then the
// archive is empty).  A file without a container gives an archive whose
// prefix is the whole file; a damaged container is an error.
Error read_archive(const std::string& path, bool missing_ok, Archive& out);

// Writes the prefix, padded with zero bytes to a multiple of 4, and a
// container of the entries.  The file keeps its permissions.
Error write_archive(const Archive& a);
// Writes the prefix alone: the file without its container.
Error write_prefix(const Archive& a);

// The whole content of a file.
Error read_whole_file(const std::string& path, std::string& out);

}  // namespace frtlib
