// The library of a file: reading it, checking that its definitions hold
// together, and instantiating its tiles over the base library.
#include "host/dcl/library.h"
#include "host/dcl/reader.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace dcl {

// Checks a library read whole: every prototype and referenced tile exists,
// nothing is built from itself, only clusters hold tiles, no dialog sits
// inside another tile, and the tiles a definition makes stay within the
// limits.  Then audits each dialog for keys given twice.
class Checker {
 public:
  explicit Checker(Library& lib) : lib_(lib), state_(lib.defs_.size(), State::New) {}

  void run() {
    lib_.facts_.resize(lib_.defs_.size());
    for (std::size_t i = 0; i < lib_.defs_.size(); ++i) visit_definition(i, 0);
    audit_dialogs();
  }

 private:
  enum class State { New, Open, Done };
  using Facts = Library::Facts;

  [[noreturn]] static void fail(const Origin& at, const std::string& message) {
    throw LoadError(at.text() + ": " + message);
  }

  // A sum that stops just past its limit, so that it cannot wrap.
  static std::size_t add(std::size_t a, std::size_t b, std::size_t limit) { return std::min(a + b, limit + 1); }
  static std::size_t bytes_of(const Attribute& a) { return sizeof(Attribute) + a.name.size() + a.value.text.size(); }
  static std::string mib(std::size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

  const Facts& visit_definition(std::size_t i, int level) {
    if (state_[i] != State::Done) {
      state_[i] = State::Open;
      lib_.facts_[i] = visit_node(lib_.defs_[i], level);
      state_[i] = State::Done;
    }
    return lib_.facts_[i];
  }

  Facts visit_node(const Node& n, int level) {
    if (level > kMaxDepth) fail(n.origin, "tiles nested more than " + std::to_string(kMaxDepth) + " levels deep");
    Facts f;
    if (lib_.basic_ && n.prototype == "tile" && !n.name.empty()) {
      const auto& kinds = basic_kinds();
      if (std::find(kinds.begin(), kinds.end(), n.name) == kinds.end()) fail(n.origin, "no basic tile is called '" + n.name + "'");
      f.kind = n.name;
      f.tiles = 1;
      f.depth = 1;
    } else {
      Library::Found found = lib_.lookup(n.prototype, n.name);
      if (!found.library) fail(n.origin, "unknown tile '" + n.prototype + "'");
      if (found.library == &lib_) {
        if (state_[found.index] == State::Open) fail(n.origin, "tile '" + n.prototype + "' is built from itself");
        f = visit_definition(found.index, level + 1);
      } else {
        f = found.library->facts_[found.index];
      }
      ++f.depth;
    }
    for (const Attribute& a : n.attributes) f.bytes = add(f.bytes, bytes_of(a), kMaxBytes);
    for (const Node& child : n.children) {
      if (!is_cluster(f.kind)) fail(child.origin, "a " + f.kind + " holds no tiles");
      Facts c = visit_node(child, level + 1);
      if (c.kind == "dialog") fail(child.origin, "a dialog inside another tile");
      if (c.kind == "default_dcl_settings") fail(child.origin, "settings inside a tile: they stand at the top level");
      f.tiles = add(f.tiles, c.tiles, kMaxTiles);
      f.bytes = add(f.bytes, c.bytes, kMaxBytes);
      f.depth = std::max(f.depth, c.depth + 1);
    }
    if (f.tiles > kMaxTiles) fail(n.origin, "more than " + std::to_string(kMaxTiles) + " tiles in one definition");
    if (f.bytes > kMaxBytes) fail(n.origin, "more than " + mib(kMaxBytes) + " of attributes in one definition");
    if (f.depth > kMaxDepth) fail(n.origin, "tiles nested more than " + std::to_string(kMaxDepth) + " levels deep");
    return f;
  }

  void audit_dialogs() {
    std::size_t total = 0, bytes = 0;
    for (std::size_t i = 0; i < lib_.defs_.size(); ++i) {
      if (lib_.facts_[i].kind != "dialog") continue;
      total += lib_.facts_[i].tiles;
      if (total > kMaxFileTiles)
        fail(lib_.defs_[i].origin, "more than " + std::to_string(kMaxFileTiles) + " tiles in the dialogs of one file");
      bytes += lib_.facts_[i].bytes;
      if (bytes > kMaxFileBytes)
        fail(lib_.defs_[i].origin, "more than " + mib(kMaxFileBytes) + " of attributes in the dialogs of one file");
      std::map<std::string, Origin> keys;
      audit_keys(lib_.expand(lib_.defs_[i]), lib_.defs_[i].name, keys);
    }
  }

  void audit_keys(const Tile& t, const std::string& dialog, std::map<std::string, Origin>& keys) {
    if (const Attribute* key = t.attribute("key"); key && !key->value.text.empty()) {
      auto [first, fresh] = keys.emplace(key->value.text, key->origin);
      if (!fresh)
        lib_.warnings_.push_back(key->origin.text() + ": warning: key '" + key->value.text + "' used twice in dialog '" +
                                 dialog + "' (first at " + first->second.text() + ")");
    }
    for (const Tile& c : t.children) audit_keys(c, dialog, keys);
  }

  Library& lib_;
  std::vector<State> state_;
};

namespace {

// Each attribute given replaces the tile's own of that name or is added;
// an index keeps a tile of many attributes linear.
void override_attributes(Tile& t, const std::vector<Attribute>& given) {
  if (given.empty()) return;
  t.attributes.reserve(t.attributes.size() + given.size());  // the index's names stay in place
  std::unordered_map<std::string_view, std::size_t> at;
  for (std::size_t i = 0; i < t.attributes.size(); ++i) at.emplace(t.attributes[i].name, i);
  for (const Attribute& a : given) {
    if (auto it = at.find(a.name); it != at.end()) {
      t.attributes[it->second].value = a.value;
      t.attributes[it->second].origin = a.origin;
    } else {
      t.attributes.push_back(a);
      at.emplace(t.attributes.back().name, t.attributes.size() - 1);
    }
  }
}

}  // namespace

Library Library::parse(std::string_view text, const std::string& name, const ReadOptions& options) {
  Library lib;
  lib.fallback_ = &base();
  read_definitions(lib, text, name, options);
  Checker(lib).run();
  return lib;
}

Library Library::load(const std::string& path, const ReadOptions& options) {
  std::string text, error;
  if (!options.reader(path, text, error)) throw LoadError(path + ": " + error);
  return parse(text, path, options);
}

Library Library::read_base() {
  Library lib;
  lib.basic_ = true;
  ReadOptions none;
  none.reader = [](const std::string&, std::string&, std::string& error) {
    error = "the base library includes no files";
    return false;
  };
  read_definitions(lib, base_library_text(), "base.dcl", none);
  Checker(lib).run();
  return lib;
}

const Library& Library::base() {
  static const Library lib = read_base();
  return lib;
}

void Library::add_definition(Node node) {
  index_.emplace(node.name, defs_.size());
  defs_.push_back(std::move(node));
}

Library::Found Library::lookup(std::string_view name, std::string_view self) const {
  if (name != self)
    if (auto it = index_.find(std::string(name)); it != index_.end()) return {this, it->second};
  return fallback_ ? fallback_->lookup(name) : Found{};
}

Tile Library::expand(const Node& node) const {
  Tile t;
  if (basic_ && node.prototype == "tile" && !node.name.empty()) {
    t.kind = node.name;
  } else {
    Found f = lookup(node.prototype, node.name);
    t = f.library->expand(f.library->defs_[f.index]);
  }
  t.prototype = node.name.empty() ? node.prototype : node.name;
  t.origin = node.origin;
  override_attributes(t, node.attributes);
  for (const Node& child : node.children) t.children.push_back(expand(child));
  return t;
}

std::vector<std::string> Library::dialog_names() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < defs_.size(); ++i)
    if (facts_[i].kind == "dialog") out.push_back(defs_[i].name);
  return out;
}

std::string Library::kind_of(std::string_view name) const {
  Found f = lookup(name);
  return f.library ? f.library->facts_[f.index].kind : std::string();
}

int Library::audit_level() const {
  auto it = index_.find("dcl_settings");
  if (it == index_.end() || facts_[it->second].kind != "default_dcl_settings") return 1;
  double level = expand(defs_[it->second]).number("audit_level", 1);
  return level >= 0 && level <= 3 ? static_cast<int>(level) : 1;
}

Tile Library::instantiate(std::string_view name) const {
  Found f = lookup(name);
  if (!f.library) throw std::out_of_range("no tile is called '" + std::string(name) + "'");
  return f.library->expand(f.library->defs_[f.index]);
}

}  // namespace dcl
