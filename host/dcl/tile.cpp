#include "host/dcl/tile.h"

#include <algorithm>
#include <cstdlib>

namespace dcl {

double Value::number() const { return kind == ValueKind::Number ? std::strtod(text.c_str(), nullptr) : 0; }

const Attribute* Tile::attribute(std::string_view name) const {
  for (const Attribute& a : attributes)
    if (a.name == name) return &a;
  return nullptr;
}

std::string Tile::text(std::string_view name, std::string_view fallback) const {
  const Attribute* a = attribute(name);
  return a ? a->value.text : std::string(fallback);
}

double Tile::number(std::string_view name, double fallback) const {
  const Attribute* a = attribute(name);
  return a && a->value.kind == ValueKind::Number ? a->value.number() : fallback;
}

bool Tile::flag(std::string_view name, bool fallback) const {
  const Attribute* a = attribute(name);
  if (!a || a->value.kind != ValueKind::Boolean) return fallback;
  return a->value.is_true();
}

void Tile::set(const Attribute& a) {
  for (Attribute& mine : attributes)
    if (mine.name == a.name) {
      mine = a;
      return;
    }
  attributes.push_back(a);
}

namespace {

bool one_of(std::string_view kind, std::initializer_list<std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

}  // namespace

bool is_cluster(std::string_view kind) {
  return one_of(kind, {"dialog", "row", "column", "boxed_row", "boxed_column", "radio_row", "radio_column",
                       "boxed_radio_row", "boxed_radio_column", "concatenation", "paragraph"});
}

bool is_horizontal(std::string_view kind) {
  return one_of(kind, {"row", "boxed_row", "radio_row", "boxed_radio_row", "concatenation"});
}

bool is_boxed(std::string_view kind) {
  return one_of(kind, {"boxed_row", "boxed_column", "boxed_radio_row", "boxed_radio_column"});
}

bool is_radio_cluster(std::string_view kind) {
  return one_of(kind, {"radio_row", "radio_column", "boxed_radio_row", "boxed_radio_column"});
}

const std::vector<std::string>& basic_kinds() {
  static const std::vector<std::string> kinds = {
      "dialog",   "row",        "column",   "boxed_row",  "boxed_column", "radio_row",    "radio_column",
      "boxed_radio_row", "boxed_radio_column", "concatenation", "paragraph", "button", "edit_box",
      "list_box", "popup_list", "toggle",   "radio_button", "slider",     "image",        "image_button",
      "text",     "text_part",  "spacer",   "default_dcl_settings"};
  return kinds;
}

}  // namespace dcl
