// A dialog file loaded: its definitions, those of the files it includes,
// and over them the standard tiles of the base library.
//
// A file is input from outside: one that does not read or does not hold
// together fails whole with a LoadError "FILE:LINE: message" (the file
// and line at fault, an included file's own), and nothing of it is kept.
// Faults that leave the dialogs usable (the same key twice in a dialog,
// an attribute value of the wrong type) are warnings, kept beside the
// definitions as "FILE:LINE: warning: message".
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/dcl/tile.h"

namespace dcl {

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Limits that keep hostile files from exhausting the host: nesting of
// braces and of prototypes, tiles and attribute bytes one definition
// makes, the same for all the dialogs of a file, included files within
// each other, a file's size.  A tile copies the attributes of its
// prototypes, so a few lines can stand for much more.
inline constexpr int kMaxDepth = 200;
inline constexpr std::size_t kMaxTiles = 10000;
inline constexpr std::size_t kMaxFileTiles = 100000;
inline constexpr std::size_t kMaxBytes = 32u << 20;
inline constexpr std::size_t kMaxFileBytes = 64u << 20;
inline constexpr int kMaxIncludeDepth = 50;
inline constexpr std::size_t kMaxFileSize = 16u << 20;

// Reads a file whole into text; false with a reason ("cannot open: ...")
// in error when it cannot.
using FileReader = std::function<bool(const std::string& path, std::string& text, std::string& error)>;

// The file system's reader (files above kMaxFileSize refused).
bool read_file(const std::string& path, std::string& text, std::string& error);

struct ReadOptions {
  // Folders searched for an included file not found beside its includer.
  std::vector<std::string> search_path;
  FileReader reader = read_file;
};

class Library {
 public:
  // The file at path (throws LoadError).
  static Library load(const std::string& path, const ReadOptions& options = {});
  // The text of a file named name; its includes are found relative to name.
  static Library parse(std::string_view text, const std::string& name, const ReadOptions& options = {});
  // The standard tiles, which every file's definitions can use.
  static const Library& base();

  // Definitions of the file (and its includes), in the order read.
  const std::vector<Node>& definitions() const { return defs_; }
  // Names of the file's dialogs, in the order read.
  std::vector<std::string> dialog_names() const;
  // The basic kind a definition of the file or the base rests on; "" for none.
  std::string kind_of(std::string_view name) const;
  // The tile a definition of this file or the base makes; throws
  // std::out_of_range for a name defined nowhere.
  Tile instantiate(std::string_view name) const;
  const std::vector<std::string>& warnings() const { return warnings_; }
  // The audit level a file's `dcl_settings` asks for (0 none, 1 errors,
  // 2 warnings, 3 hints; 1 without one): a host shows the warnings from 2 on.
  int audit_level() const;

 private:
  friend class Reader;
  friend class Checker;

  // What the check learnt of each definition.
  struct Facts {
    std::string kind;
    std::size_t tiles = 0;
    std::size_t bytes = 0;  // of the attributes it holds, its tiles' included
    int depth = 0;
  };
  struct Found {
    const Library* library = nullptr;
    std::size_t index = 0;
  };

  Library() = default;
  static Library read_base();
  // The definition a name means from a definition called self (a
  // definition named as its own prototype means the one it shadows).
  Found lookup(std::string_view name, std::string_view self = {}) const;
  Tile expand(const Node& node) const;
  void add_definition(Node node);

  std::vector<Node> defs_;
  std::vector<Facts> facts_;
  std::unordered_map<std::string, std::size_t> index_;
  const Library* fallback_ = nullptr;  // the base, for a file's library
  bool basic_ = false;                 // the base: `tile` is its root
  std::vector<std::string> warnings_;
};

}  // namespace dcl
