// Tiles as a dialog file writes them and as a dialog instantiates them.
//
// A file holds definitions, `name : prototype { attribute = value; child... }`;
// a child is written `: prototype { ... }` or, for a defined tile taken as it
// is, `name;`.  Instantiating a definition follows its prototypes down to one
// of the kinds the layout and the dialog model know (button, row, ...),
// each level's attributes overriding those below it and each level's
// children following those below it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dcl {

// Where something was written: a file and a line of it.
struct Origin {
  std::shared_ptr<const std::string> file;
  int line = 0;
  // "FILE:LINE"
  std::string text() const { return (file ? *file : std::string("?")) + ":" + std::to_string(line); }
};

enum class ValueKind { String, Number, Boolean, Name };

// An attribute's value.  text is a string's contents, or a number, true,
// false or a name as written; the dialog model answers it as it is.
struct Value {
  ValueKind kind = ValueKind::Name;
  std::string text;

  bool is_true() const { return kind == ValueKind::Boolean && text == "true"; }
  // The number a Number holds (0 for anything else).
  double number() const;
};

struct Attribute {
  std::string name;
  Value value;
  Origin origin;
};

// One tile as written in a file: a definition at the top level (name set),
// an anonymous child (`: prototype {...}`) or a reference (`name;`, held
// with the name as its prototype and no body).
struct Node {
  std::string name;
  std::string prototype;
  std::vector<Attribute> attributes;
  std::vector<Node> children;
  Origin origin;
};

// A tile of an instantiated dialog: its kind, every attribute it has from
// its prototypes and itself, and its children.
struct Tile {
  std::string kind;       // the basic tile it is ("button", "row", ...)
  std::string prototype;  // the name it was written with ("ok_button", "button", ...)
  std::vector<Attribute> attributes;
  std::vector<Tile> children;
  Origin origin;

  // The attribute of that name, or null.
  const Attribute* attribute(std::string_view name) const;
  // An attribute's text; fallback when the tile has none.
  std::string text(std::string_view name, std::string_view fallback = "") const;
  // An attribute's number; fallback when it has none or it is no number.
  double number(std::string_view name, double fallback = 0) const;
  // An attribute's truth (true/false); fallback when it has none or another value.
  bool flag(std::string_view name, bool fallback = false) const;
  // Sets an attribute, replacing one of the same name.
  void set(const Attribute& a);
};

// The kinds of tile that hold other tiles.
bool is_cluster(std::string_view kind);
// Clusters that lay their children out side by side (the others stack them).
bool is_horizontal(std::string_view kind);
// Clusters drawn with a border and their label on it.
bool is_boxed(std::string_view kind);
// Clusters whose radio buttons choose one value among them.
bool is_radio_cluster(std::string_view kind);
// Every kind a definition can rest on.
const std::vector<std::string>& basic_kinds();

}  // namespace dcl
