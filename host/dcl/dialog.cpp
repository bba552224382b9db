#include "host/dcl/dialog.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace dcl {

namespace {

// A whole decimal integer, sign allowed, nothing else around it.
std::optional<long> parse_integer(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

int int_attribute(const Tile& t, std::string_view name, int fallback) {
  double v = t.number(name, fallback);
  if (!std::isfinite(v)) return fallback;
  return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

// The items of a list attribute: one a line.
std::vector<std::string> split_lines(std::string_view s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = s.find('\n', start);
    out.emplace_back(s.substr(start, nl - start));
    if (nl == std::string_view::npos || out.size() >= kMaxListItems) return out;
    start = nl + 1;
  }
}

// The mnemonic a label marks with &: the character after a single &.
std::string marked_mnemonic(std::string_view label) {
  for (std::size_t i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != '&') continue;
    if (label[i + 1] == '&') {
      ++i;
      continue;
    }
    std::size_t n = 1;
    while (i + 1 + n < label.size() && (static_cast<unsigned char>(label[i + 1 + n]) & 0xC0) == 0x80) ++n;
    return std::string(label.substr(i + 1, n));
  }
  return "";
}

// The first n characters (UTF-8) of s.
std::string first_characters(std::string_view s, std::size_t n) {
  std::size_t i = 0, count = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count++ == n) break;
  }
  return std::string(s.substr(0, i));
}

bool is_text(std::string_view kind) { return kind == "text" || kind == "text_part"; }
bool is_list(std::string_view kind) { return kind == "list_box" || kind == "popup_list"; }
bool is_image(std::string_view kind) { return kind == "image" || kind == "image_button"; }
bool takes_focus(const DialogTile& t) {
  return t.enabled && !is_cluster(t.kind) && !is_text(t.kind) && t.kind != "spacer" && t.kind != "image";
}

// Pixels of a length in cells, within what an int holds.
int pixels(double cells, int per_cell) {
  double p = std::round(cells * per_cell);
  return p >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(p);
}

}  // namespace

Dialog::Dialog(const Library& lib, std::string_view name) : name_(name) {
  if (lib.kind_of(name) != "dialog") throw std::out_of_range("no dialog is called '" + std::string(name) + "'");
  Tile root = lib.instantiate(name);
  Placement placed = lay_out(root);
  add(root, placed, -1);
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    if (!tiles_[i].key.empty()) by_key_.emplace(tiles_[i].key, static_cast<int>(i));
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    if (is_radio_cluster(tiles_[i].kind)) settle_radio_cluster(i);
  int initial = find(root.text("initial_focus"));
  if (initial >= 0 && takes_focus(tiles_[initial])) focus_ = initial;
}

void Dialog::add(const Tile& t, const Placement& p, int parent) {
  auto index = static_cast<int>(tiles_.size());
  tiles_.emplace_back();
  {
    DialogTile& d = tiles_.back();
    d.kind = t.kind;
    d.prototype = t.prototype;
    d.key = t.text("key");
    d.attributes = t.attributes;
    d.parent = parent;
    d.box = p.box;
    d.label_width = p.label_width;
    d.label = t.text("label");
    d.value = t.text("value");
    d.mnemonic = t.text("mnemonic");
    if (d.mnemonic.empty()) d.mnemonic = marked_mnemonic(d.label);
    d.edit_limit = std::max(0, int_attribute(t, "edit_limit", 132));
    d.min_value = int_attribute(t, "min_value", 0);
    d.max_value = int_attribute(t, "max_value", 10000);
    if (d.max_value < d.min_value) std::swap(d.min_value, d.max_value);
    long long span = static_cast<long long>(d.max_value) - d.min_value;
    d.small_increment = std::max(1, int_attribute(t, "small_increment", static_cast<int>(std::max(1LL, span / 100))));
    d.big_increment = std::max(1, int_attribute(t, "big_increment", static_cast<int>(std::max(1LL, span / 10))));
    d.multiple_select = t.flag("multiple_select");
    d.allow_accept = t.flag("allow_accept");
    d.is_default = t.flag("is_default");
    d.is_cancel = t.flag("is_cancel");
    d.enabled = t.flag("is_enabled", true);
    if (is_list(d.kind)) d.list = split_lines(t.text("list"));
    if (is_text(d.kind) && d.value.empty()) d.value = d.label;
  }
  // The value a file gives goes through the checks set_tile makes; one
  // they refuse leaves the kind's empty value.
  DialogTile& d = tiles_.back();
  std::string given = d.value;
  if (d.kind == "radio_button") d.value = given == "1" ? "1" : "0";  // its cluster settles it
  else if (d.kind == "toggle") d.value = "0";
  else if (d.kind == "slider") d.value = std::to_string(d.min_value);
  else if (is_list(d.kind) || d.kind == "edit_box") d.value.clear();
  if (!is_radio_cluster(d.kind) && d.kind != "radio_button" && !given.empty()) set_value(static_cast<std::size_t>(index), given);
  if (parent >= 0) tiles_[static_cast<std::size_t>(parent)].children.push_back(index);
  for (std::size_t i = 0; i < t.children.size(); ++i) add(t.children[i], p.children[i], index);
}

int Dialog::find(std::string_view key) const {
  auto it = by_key_.find(std::string(key));
  return it == by_key_.end() ? -1 : it->second;
}

int Dialog::default_tile() const {
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    if (tiles_[i].is_default) return static_cast<int>(i);
  return -1;
}

int Dialog::cancel_tile() const {
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    if (tiles_[i].is_cancel) return static_cast<int>(i);
  return -1;
}

// A radio cluster's value is the key of its chosen button: the file's
// value when a button has that key, else the first button set to "1".
void Dialog::settle_radio_cluster(std::size_t cluster) {
  std::string wanted = tiles_[cluster].value;
  int chosen = -1;
  for (int c : tiles_[cluster].children)
    if (tiles_[c].kind == "radio_button" && !tiles_[c].key.empty() && tiles_[c].key == wanted) chosen = c;
  if (chosen < 0)
    for (int c : tiles_[cluster].children)
      if (tiles_[c].kind == "radio_button" && tiles_[c].value == "1") {
        chosen = c;
        break;
      }
  tiles_[cluster].value.clear();
  for (int c : tiles_[cluster].children)
    if (tiles_[c].kind == "radio_button") tiles_[c].value = "0";
  if (chosen >= 0) choose_radio(static_cast<std::size_t>(chosen));
}

void Dialog::choose_radio(std::size_t button) {
  int parent = tiles_[button].parent;
  if (parent >= 0 && is_radio_cluster(tiles_[parent].kind)) {
    for (int c : tiles_[parent].children)
      if (tiles_[c].kind == "radio_button") tiles_[c].value = "0";
    tiles_[parent].value = tiles_[button].key;
  }
  tiles_[button].value = "1";
}

void Dialog::revalidate_list_value(DialogTile& t) {
  std::string v = t.value;
  t.value.clear();
  std::vector<long> kept;
  std::size_t start = 0;
  while (start < v.size()) {
    std::size_t end = v.find(' ', start);
    if (end == std::string::npos) end = v.size();
    if (auto n = parse_integer(std::string_view(v).substr(start, end - start)); n && *n >= 0 && static_cast<std::size_t>(*n) < t.list.size())
      kept.push_back(*n);
    start = end + 1;
  }
  for (long n : kept) t.value += (t.value.empty() ? "" : " ") + std::to_string(n);
}

bool Dialog::set_value(std::size_t i, std::string_view value) {
  DialogTile& t = tiles_[i];
  if (t.kind == "toggle") {
    if (value != "0" && value != "1") return false;
    t.value = value;
  } else if (t.kind == "radio_button") {
    if (value == "1") {
      choose_radio(i);
    } else if (value == "0") {
      t.value = "0";
      if (t.parent >= 0 && tiles_[t.parent].value == t.key && is_radio_cluster(tiles_[t.parent].kind)) tiles_[t.parent].value.clear();
    } else {
      return false;
    }
  } else if (is_radio_cluster(t.kind)) {
    if (value.empty()) {
      for (int c : t.children)
        if (tiles_[c].kind == "radio_button") tiles_[c].value = "0";
      t.value.clear();
      return true;
    }
    for (int c : t.children)
      if (tiles_[c].kind == "radio_button" && tiles_[c].key == value) {
        choose_radio(static_cast<std::size_t>(c));
        return true;
      }
    return false;
  } else if (t.kind == "slider") {
    auto n = parse_integer(value);
    if (!n || *n < t.min_value || *n > t.max_value) return false;
    t.value = std::to_string(*n);
  } else if (t.kind == "edit_box") {
    t.value = first_characters(value, static_cast<std::size_t>(t.edit_limit));
  } else if (is_list(t.kind)) {
    return set_list_value(t, value);
  } else {
    t.value = value;
    if (is_text(t.kind)) t.label = value;
  }
  return true;
}

bool Dialog::set_list_value(DialogTile& t, std::string_view value) {
  std::vector<long> chosen;
  std::size_t start = 0;
  while (start < value.size()) {
    std::size_t end = value.find(' ', start);
    if (end == std::string_view::npos) end = value.size();
    if (end > start) {
      auto n = parse_integer(value.substr(start, end - start));
      if (!n || *n < 0 || static_cast<std::size_t>(*n) >= t.list.size()) return false;
      chosen.push_back(*n);
    }
    start = end + 1;
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  bool one_only = t.kind == "popup_list" || !t.multiple_select;
  if (one_only && chosen.size() > 1) return false;
  t.value.clear();
  for (long n : chosen) t.value += (t.value.empty() ? "" : " ") + std::to_string(n);
  return true;
}

std::optional<std::string> Dialog::get_attr(std::string_view key, std::string_view attribute) const {
  int i = find(key);
  if (i < 0) return std::nullopt;
  for (const Attribute& a : tiles_[i].attributes)
    if (a.name == attribute) return a.value.text;
  return std::nullopt;
}

std::optional<std::string> Dialog::get_tile(std::string_view key) const {
  int i = find(key);
  if (i < 0) return std::nullopt;
  return tiles_[i].value;
}

bool Dialog::set_tile(std::string_view key, std::string_view value) {
  int i = find(key);
  return i >= 0 && set_value(static_cast<std::size_t>(i), value);
}

bool Dialog::mode_tile(std::string_view key, int mode) {
  int i = find(key);
  if (i < 0) return false;
  DialogTile& t = tiles_[i];
  switch (static_cast<TileMode>(mode)) {
    case TileMode::Enable: t.enabled = true; return true;
    case TileMode::Disable:
      t.enabled = false;
      if (focus_ == i) focus_ = -1;
      return true;
    case TileMode::Focus:
      if (!takes_focus(t)) return false;
      focus_ = i;
      return true;
    case TileMode::Select:
      if (t.kind != "edit_box" || !t.enabled) return false;
      focus_ = i;
      t.selected = true;
      return true;
    case TileMode::FlipImage:
      if (!is_image(t.kind)) return false;
      t.highlighted = !t.highlighted;
      return true;
  }
  return false;
}

bool Dialog::client_data_tile(std::string_view key, std::string_view data) {
  int i = find(key);
  if (i < 0) return false;
  tiles_[i].client_data = data;
  return true;
}

bool Dialog::start_list(std::string_view key, int operation, int index) {
  int i = find(key);
  if (i < 0 || !is_list(tiles_[i].kind)) return false;
  if (operation < 1 || operation > 3) return false;
  auto op = static_cast<ListOperation>(operation);
  const DialogTile& t = tiles_[i];
  if (op == ListOperation::Change && (index < 0 || static_cast<std::size_t>(index) >= t.list.size())) return false;
  if (open_list_) end_list();
  open_list_ = OpenList{static_cast<std::size_t>(i), op, op == ListOperation::Change ? static_cast<std::size_t>(index) : 0,
                        op == ListOperation::Replace ? std::vector<std::string>{} : t.list};
  return true;
}

bool Dialog::add_list(std::string_view item) {
  if (!open_list_) return false;
  OpenList& l = *open_list_;
  if (l.operation == ListOperation::Change && l.index < l.items.size()) {
    l.items[l.index++] = item;
    return true;
  }
  if (l.items.size() >= kMaxListItems) return false;
  l.items.emplace_back(item);
  return true;
}

bool Dialog::end_list() {
  if (!open_list_) return false;
  DialogTile& t = tiles_[open_list_->tile];
  t.list = std::move(open_list_->items);
  open_list_.reset();
  revalidate_list_value(t);
  return true;
}

bool Dialog::start_image(std::string_view key) {
  int i = find(key);
  if (i < 0 || !is_image(tiles_[i].kind)) return false;
  open_image_ = i;
  return true;
}

bool Dialog::vector_image(int x1, int y1, int x2, int y2, int color) {
  if (open_image_ < 0 || tiles_[open_image_].image.size() >= kMaxImageOps) return false;
  tiles_[open_image_].image.push_back({ImageOp::Kind::Vector, x1, y1, x2, y2, color, ""});
  return true;
}

bool Dialog::fill_image(int x, int y, int width, int height, int color) {
  if (open_image_ < 0 || tiles_[open_image_].image.size() >= kMaxImageOps) return false;
  tiles_[open_image_].image.push_back({ImageOp::Kind::Fill, x, y, width, height, color, ""});
  return true;
}

bool Dialog::slide_image(int x, int y, int width, int height, std::string_view slide) {
  if (open_image_ < 0 || tiles_[open_image_].image.size() >= kMaxImageOps) return false;
  tiles_[open_image_].image.push_back({ImageOp::Kind::Slide, x, y, width, height, 0, std::string(slide)});
  return true;
}

bool Dialog::end_image() {
  if (open_image_ < 0) return false;
  open_image_ = -1;
  return true;
}

std::optional<std::pair<int, int>> Dialog::dimensions(std::string_view key) const {
  int i = find(key);
  if (i < 0) return std::nullopt;
  const Box& b = tiles_[i].box;
  return std::pair<int, int>{pixels(b.width, kColumnPixels), pixels(b.height, kRowPixels)};
}

}  // namespace dcl
