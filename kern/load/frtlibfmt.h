// The library container: named entries appended to the end of a file.
//
//   S      "FRTLIB-1"  E (4 bytes)          E = N - 16, N the file size
//   S+12   entry, entry, ...                each padded to a multiple of 4
//   E      0 (4 bytes)                      end marker
//   N-12   "FRTLIB-1"  S (4 bytes)
//
//   entry: L (4, signed) kind (2) n (1) name (n) content (L - 7 - n) padding
//
// All integers are little-endian; N is a multiple of 4.  The container is
// found from the file's end, so any file (a shared object, for one) can
// carry it.
//
// This file is the one description of the layout: the kernel reads
// containers through it and the packaging tool reads and writes them.  It
// depends on the standard library only.  Containers come from disk and may
// be cut off or hostile: every read is bounded by the file's size and no
// length from the file sizes anything before it has been checked against
// what the file holds.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace frtlib {

inline constexpr char MAGIC[8] = {'F', 'R', 'T', 'L', 'I', 'B', '-', '1'};
inline constexpr std::int64_t HEADER_SIZE = 12;        // magic, end offset
inline constexpr std::int64_t TRAILER_SIZE = 16;       // end marker, magic, start offset
inline constexpr std::int64_t MIN_SIZE = HEADER_SIZE + TRAILER_SIZE;
inline constexpr std::int64_t ENTRY_HEADER_SIZE = 7;   // length, kind, name length
inline constexpr std::size_t MAX_NAME_LENGTH = 255;
// Offsets in the container are 32-bit: no container reaches beyond.
inline constexpr std::int64_t MAX_SIZE = 0xFFFFFFFFll;

// The start-up library entry.
inline constexpr std::uint16_t STARTUP_KIND = 1212;
inline constexpr std::string_view STARTUP_NAME = "REVAZAZ";

// Where container bytes come from: read_at copies up to n bytes from the
// absolute offset into out and answers how many it copied (fewer only at
// the end of the data).  It may throw; the walk holds nothing that needs
// undoing.
class ByteSource {
 public:
  virtual std::int64_t read_at(std::int64_t offset, std::uint8_t* out, std::int64_t n) = 0;

 protected:
  ~ByteSource() = default;
};

// The offset of the first entry (S + 12), or -1 when the data of the
// given size holds no container.
std::int64_t find_start(ByteSource& in, std::int64_t size);

// An entry's header as the walk read it.
struct Entry {
  std::int64_t offset = 0;          // of its length field
  std::int32_t length = 0;          // L
  std::uint16_t kind = 0;
  std::uint8_t name_length = 0;
  char name[MAX_NAME_LENGTH] = {};  // no terminator
  std::int64_t content_offset = 0;
  std::int64_t content_length = 0;

  std::string_view name_view() const { return {name, name_length}; }
  // The offset of the next entry: L rounded up to a multiple of 4.
  std::int64_t next_offset() const { return offset + ((static_cast<std::int64_t>(length) + 3) & ~3ll); }
};

// How a walk ended.
enum class WalkEnd {
  Marker,     // a length <= 0: the end of the list
  Truncated,  // a short read, or an entry that does not fit the data
  Stopped,    // the visitor asked to stop
};
struct WalkResult {
  WalkEnd end;
  std::int64_t position;  // where the walk stopped: the marker's or the bad entry's offset
};

// Calls visit(entry) for each entry from start on, in order, while it
// answers true.  An entry whose content would run past the end of the data
// or whose length is shorter than its header and name counts as truncated
// and is not visited.  Every step advances by at least 4 bytes and stops at
// the end of the data, so the walk ends on any input.
class EntryVisitor {
 public:
  virtual bool visit(const Entry& e) = 0;

 protected:
  ~EntryVisitor() = default;
};
WalkResult walk_entries(ByteSource& in, std::int64_t start, std::int64_t size, EntryVisitor& visitor);

// The same with a callable bool(const Entry&).
template <class F>
  requires std::is_invocable_r_v<bool, F&, const Entry&>
WalkResult walk_entries(ByteSource& in, std::int64_t start, std::int64_t size, F&& visit) {
  struct Adapter final : EntryVisitor {
    std::remove_reference_t<F>* fn;
    bool visit(const Entry& e) override { return (*fn)(e); }
  } adapter;
  adapter.fn = &visit;
  return walk_entries(in, start, size, static_cast<EntryVisitor&>(adapter));
}

// ---- writing -----------------------------------------------------------------

struct EntryData {
  std::uint16_t kind = 0;
  std::string name;     // at most MAX_NAME_LENGTH bytes
  std::string content;
};

// The bytes of a container that starts at offset start (a multiple of 4)
// of its file and holds the entries in order.  Empty when a name is too
// long, start is not a multiple of 4, or the result would pass MAX_SIZE.
std::vector<std::uint8_t> encode_container(std::int64_t start, const std::vector<EntryData>& entries);

// Little-endian fields.
std::uint32_t get_u32(const std::uint8_t* p);
void put_u32(std::uint8_t* p, std::uint32_t v);

}  // namespace frtlib
