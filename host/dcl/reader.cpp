// Reading dialog files into definitions: the grammar of definitions and
// bodies, attribute values, and @include with its search and cycle check.
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <cstring>
#include <set>
#include <unordered_map>

#include "host/dcl/lexer.h"
#include "host/dcl/reader.h"

namespace dcl {

bool read_file(const std::string& path, std::string& text, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    error = "cannot open: a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0) size = 0;
  if (static_cast<std::uintmax_t>(size) > kMaxFileSize) {
    error = "too large for a dialog file (more than " + std::to_string(kMaxFileSize) + " bytes)";
    return false;
  }
  text.assign(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(text.data(), size)) {
    error = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  return true;
}

namespace {

// The types the standard attributes take; a value of another type is
// kept (the dialog answers it as written) but the layout ignores it.
enum class Wants { Anything, Number, Boolean, Alignment, Orientation, Margin };

Wants wanted_type(std::string_view attribute) {
  static const std::initializer_list<std::pair<std::string_view, Wants>> table = {
      {"width", Wants::Number},           {"height", Wants::Number},
      {"edit_width", Wants::Number},      {"edit_limit", Wants::Number},
      {"min_value", Wants::Number},       {"max_value", Wants::Number},
      {"small_increment", Wants::Number}, {"big_increment", Wants::Number},
      {"aspect_ratio", Wants::Number},    {"fixed_width", Wants::Boolean},
      {"fixed_height", Wants::Boolean},   {"children_fixed_width", Wants::Boolean},
      {"children_fixed_height", Wants::Boolean}, {"is_default", Wants::Boolean},
      {"is_cancel", Wants::Boolean},      {"is_enabled", Wants::Boolean},
      {"is_tab_stop", Wants::Boolean},    {"allow_accept", Wants::Boolean},
      {"multiple_select", Wants::Boolean}, {"is_bold", Wants::Boolean},
      {"is_error_tile", Wants::Boolean},  {"alignment", Wants::Alignment},
      {"children_alignment", Wants::Alignment}, {"layout", Wants::Orientation},
      {"horizontal_margin", Wants::Margin}, {"vertical_margin", Wants::Margin}};
  for (const auto& [name, wants] : table)
    if (name == attribute) return wants;
  return Wants::Anything;
}

// The fault of a value for its attribute, or "" when it suits.
std::string type_fault(const Attribute& a) {
  const Value& v = a.value;
  auto is_name = [&](std::initializer_list<std::string_view> names) {
    if (v.kind != ValueKind::Name) return false;
    for (std::string_view n : names)
      if (v.text == n) return true;
    return false;
  };
  switch (wanted_type(a.name)) {
    case Wants::Anything: return "";
    case Wants::Number: return v.kind == ValueKind::Number ? "" : "a number";
    case Wants::Boolean: return v.kind == ValueKind::Boolean ? "" : "true or false";
    case Wants::Alignment: return is_name({"left", "right", "top", "bottom", "centered"}) ? "" : "left, right, top, bottom or centered";
    case Wants::Orientation: return is_name({"horizontal", "vertical"}) ? "" : "horizontal or vertical";
    case Wants::Margin: return v.kind == ValueKind::Number || is_name({"none"}) ? "" : "a number or none";
  }
  return "";
}

std::string describe(const Value& v) {
  std::string t = v.text.size() <= 40 ? v.text : v.text.substr(0, 40) + "...";
  switch (v.kind) {
    case ValueKind::String: return "string \"" + t + "\"";
    case ValueKind::Number: return "number " + t;
    case ValueKind::Boolean: return t;
    case ValueKind::Name: return "name '" + t + "'";
  }
  return t;
}

}  // namespace

// Reads one file and, through @include, the files it names into a library.
class Reader {
 public:
  Reader(Library& library, const ReadOptions& options) : lib_(library), options_(options) {}

  void read(std::string_view text, const std::string& name, int include_depth) {
    auto file = std::make_shared<const std::string>(name);
    if (text.size() > kMaxFileSize)
      throw LoadError(name + ": too large for a dialog file (more than " + std::to_string(kMaxFileSize) + " bytes)");
    open_.push_back(identity(name));
    Lexer lx(text);
    try {
      read_definitions(lx, file, include_depth);
    } catch (const SyntaxError& e) {
      throw LoadError(name + ":" + std::to_string(e.line()) + ": " + e.what());
    }
    open_.pop_back();
    done_.insert(identity(name));
  }

 private:
  static std::string identity(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
  }

  [[noreturn]] static void fail(const Lexer& lx, const std::string& message) { throw SyntaxError(lx.line(), message); }

  void expect(Lexer& lx, Token t, const std::string& what) {
    if (lx.token() != t) fail(lx, "expected " + what + ", found " + lx.describe());
  }

  void read_definitions(Lexer& lx, const std::shared_ptr<const std::string>& file, int include_depth) {
    lx.next();
    for (;;) {
      switch (lx.token()) {
        case Token::End: return;
        case Token::At: read_include(lx, *file, include_depth); break;
        case Token::Name: read_definition(lx, file); break;
        default: fail(lx, "expected a definition, found " + lx.describe());
      }
    }
  }

  // @include "FILE" [;]
  void read_include(Lexer& lx, const std::string& includer, int include_depth) {
    lx.next();
    if (lx.token() != Token::Name || lx.text() != "include") fail(lx, "expected 'include' after '@', found " + lx.describe());
    lx.next();
    expect(lx, Token::String, "the name of the file to include");
    std::string wanted = lx.text();
    int line = lx.line();
    lx.next();
    if (lx.token() == Token::Semicolon) lx.next();
    if (include_depth >= kMaxIncludeDepth)
      throw SyntaxError(line, "includes nested more than " + std::to_string(kMaxIncludeDepth) + " deep");
    for (const std::string& candidate : candidates(wanted, includer)) {
      std::string id = identity(candidate);
      for (const std::string& open : open_)
        if (open == id) throw SyntaxError(line, "include cycle: '" + wanted + "' is already being read");
      if (done_.count(id)) return;
      std::string text, error;
      if (!options_.reader(candidate, text, error)) continue;
      read(text, candidate, include_depth + 1);
      return;
    }
    throw SyntaxError(line, "cannot find include file '" + wanted + "'");
  }

  // Where an included file is looked for: beside the includer, then in
  // each folder of the search path.
  std::vector<std::string> candidates(const std::string& wanted, const std::string& includer) const {
    std::filesystem::path p(wanted);
    if (wanted.empty()) return {};
    if (p.is_absolute()) return {wanted};
    std::vector<std::string> out{(std::filesystem::path(includer).parent_path() / p).string()};
    for (const std::string& dir : options_.search_path) out.push_back((std::filesystem::path(dir) / p).string());
    return out;
  }

  // NAME : PROTOTYPE { BODY }
  void read_definition(Lexer& lx, const std::shared_ptr<const std::string>& file) {
    Node node;
    node.name = lx.text();
    node.origin = {file, lx.line()};
    lx.next();
    expect(lx, Token::Colon, "':' after '" + node.name + "'");
    lx.next();
    expect(lx, Token::Name, "the prototype of '" + node.name + "'");
    node.prototype = lx.text();
    lx.next();
    expect(lx, Token::Open, "'{' after '" + node.name + " : " + node.prototype + "'");
    read_body(lx, node, file, 1);
    if (auto first = lib_.index_.find(node.name); first != lib_.index_.end())
      throw SyntaxError(node.origin.line, "tile '" + node.name + "' is defined twice (first at " +
                                              lib_.defs_[first->second].origin.text() + ")");
    lib_.add_definition(std::move(node));
  }

  // { (ATTRIBUTE = VALUE ; | : PROTOTYPE { BODY } | NAME ;)* }, the '{'
  // being the current token; leaves the token after the '}' current.
  void read_body(Lexer& lx, Node& node, const std::shared_ptr<const std::string>& file, int depth) {
    if (depth > kMaxDepth) fail(lx, "tiles nested more than " + std::to_string(kMaxDepth) + " levels deep");
    int open_line = lx.line();
    std::unordered_map<std::string, int> given;  // the line of each attribute of the body
    lx.next();
    for (;;) {
      switch (lx.token()) {
        case Token::Close: lx.next(); return;
        case Token::End:
          fail(lx, "unexpected end of file: the '{' of line " + std::to_string(open_line) + " is not closed");
        case Token::Colon: {
          Node child;
          child.origin = {file, lx.line()};
          lx.next();
          expect(lx, Token::Name, "a prototype after ':'");
          child.prototype = lx.text();
          lx.next();
          expect(lx, Token::Open, "'{' after ': " + child.prototype + "'");
          read_body(lx, child, file, depth + 1);
          node.children.push_back(std::move(child));
          break;
        }
        case Token::Name:
          read_item(lx, node, file, given);
          lx.next();
          break;
        default: fail(lx, "expected an attribute or a tile, found " + lx.describe());
      }
    }
  }

  // ATTRIBUTE = VALUE ;  or  NAME ;  (leaves the ';' current)
  void read_item(Lexer& lx, Node& node, const std::shared_ptr<const std::string>& file,
                 std::unordered_map<std::string, int>& given) {
    std::string name = lx.text();
    Origin origin{file, lx.line()};
    lx.next();
    if (lx.token() == Token::Semicolon) {
      Node ref;
      ref.prototype = name;
      ref.origin = origin;
      node.children.push_back(std::move(ref));
      return;
    }
    if (lx.token() == Token::Colon) fail(lx, "a named definition inside a tile: '" + name + "' can be named only at the top level");
    expect(lx, Token::Equals, "'=' or ';' after '" + name + "'");
    lx.next();
    Attribute a{name, read_value(lx, name), origin};
    lx.next();
    expect(lx, Token::Semicolon, "';' after the value of '" + name + "'");
    if (auto [first, fresh] = given.emplace(name, origin.line); !fresh)
      warn(origin, "attribute '" + name + "' given twice in one tile (first at line " + std::to_string(first->second) + ")");
    if (std::string wants = type_fault(a); !wants.empty())
      warn(origin, "attribute '" + name + "' wants " + wants + ", not " + describe(a.value));
    node.attributes.push_back(std::move(a));
  }

  Value read_value(Lexer& lx, const std::string& attribute) {
    switch (lx.token()) {
      case Token::String: return {ValueKind::String, lx.text()};
      case Token::Number: return {ValueKind::Number, lx.text()};
      case Token::Name:
        if (lx.text() == "true" || lx.text() == "false") return {ValueKind::Boolean, lx.text()};
        return {ValueKind::Name, lx.text()};
      default: fail(lx, "expected a value for '" + attribute + "', found " + lx.describe());
    }
  }

  void warn(const Origin& at, const std::string& message) { lib_.warnings_.push_back(at.text() + ": warning: " + message); }

  Library& lib_;
  const ReadOptions& options_;
  std::vector<std::string> open_;  // files being read, the includer first
  std::set<std::string> done_;     // files read whole: a second include is skipped
};

}  // namespace dcl

namespace dcl {

void read_definitions(Library& lib, std::string_view text, const std::string& name, const ReadOptions& options) {
  Reader(lib, options).read(text, name, 0);
}

}  // namespace dcl
