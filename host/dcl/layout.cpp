#include "host/dcl/layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace dcl {

double label_width(std::string_view label) {
  double n = 0;
  for (std::size_t i = 0; i < label.size(); ++i) {
    auto c = static_cast<unsigned char>(label[i]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte of a UTF-8 character
    if (c == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') ++i, ++n;
      continue;
    }
    ++n;
  }
  return n;
}

namespace {

using namespace cells;

struct Size {
  double w = 0, h = 0;
};

// Space taken inside a cluster's box before its children.
struct Insets {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// A tile's sizes, measured once before placing.
struct Measure {
  Size content;        // smallest size inside the margins
  double mh = 0, mv = 0;  // its margins, each side
  std::vector<Measure> kids;
  Size outer() const { return {content.w + 2 * mh, content.h + 2 * mv}; }
};

double clamp_size(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxSize) : (v > 0 ? kMaxSize : 0); }

double size_attribute(const Tile& t, std::string_view name) { return clamp_size(t.number(name, 0)); }

double margin(const Tile& t, std::string_view name, double fallback) {
  const Attribute* a = t.attribute(name);
  if (!a) return fallback;
  if (a->value.kind == ValueKind::Name && a->value.text == "none") return 0;
  if (a->value.kind == ValueKind::Number) return clamp_size(a->value.number());
  return fallback;
}

Insets insets(const Tile& t) {
  if (t.kind == "dialog") return {kDialogPadding, kDialogLinePadding, kDialogPadding, kDialogLinePadding};
  if (is_boxed(t.kind)) {
    double top = t.text("label").empty() ? kBoxPadding : 1;  // a label takes a line of the border
    return {kBoxPadding, top, kBoxPadding, kBoxPadding};
  }
  return {};
}

bool vertical_slider(const Tile& t) { return t.text("layout") == "vertical"; }

// The label part of an edit box or popup list: its label and a blank.
double field_label_width(const Tile& t) {
  std::string label = t.text("label");
  return label.empty() ? 0 : label_width(label) + 1;
}

double field_width(const Tile& t) {
  double edit = size_attribute(t, "edit_width");
  double field = edit > 0 ? edit : kFieldWidth;
  return t.kind == "popup_list" ? field + kPopupArrow : field;
}

// The smallest size of a tile that holds no tiles.
Size leaf_size(const Tile& t) {
  double label = label_width(t.text("label"));
  if (t.kind == "button") return {label + kButtonPadding, kButtonHeight};
  if (t.kind == "toggle" || t.kind == "radio_button") return {label + kCheckWidth, 1};
  if (t.kind == "text" || t.kind == "text_part") return {label, 1};
  if (t.kind == "edit_box" || t.kind == "popup_list") return {field_label_width(t) + field_width(t), kButtonHeight};
  if (t.kind == "list_box") return {std::max(label, kListWidth), (label > 0 ? 1 : 0) + kListRows};
  if (t.kind == "slider") return vertical_slider(t) ? Size{1, kSliderLength} : Size{kSliderLength, 1};
  if (t.kind == "image" || t.kind == "image_button") {
    double w = size_attribute(t, "width"), h = size_attribute(t, "height");
    double ratio = t.number("aspect_ratio", 0);
    if (std::isfinite(ratio) && ratio > 0) {
      if (h == 0) h = clamp_size(w / ratio);
      if (w == 0) w = clamp_size(h * ratio);
    }
    return {w, h};
  }
  return {};  // spacer
}

Measure measure(const Tile& t) {
  Measure m;
  bool plain_cluster = is_cluster(t.kind) && !is_boxed(t.kind);
  m.mh = margin(t, "horizontal_margin", plain_cluster ? 0 : kMargin);
  m.mv = margin(t, "vertical_margin", plain_cluster ? 0 : kLineMargin);
  Size s;
  if (is_cluster(t.kind)) {
    bool across = is_horizontal(t.kind);
    for (const Tile& c : t.children) {
      m.kids.push_back(measure(c));
      Size o = m.kids.back().outer();
      if (across) {
        s.w += o.w;
        s.h = std::max(s.h, o.h);
      } else {
        s.w = std::max(s.w, o.w);
        s.h += o.h;
      }
    }
    Insets in = insets(t);
    s.w += in.left + in.right;
    s.h += in.top + in.bottom;
    if (is_boxed(t.kind)) s.w = std::max(s.w, label_width(t.text("label")) + 2 * (kBoxPadding + 1));
  } else {
    s = leaf_size(t);
  }
  m.content = {std::max(s.w, size_attribute(t, "width")), std::max(s.h, size_attribute(t, "height"))};
  return m;
}

enum class Align { Start, Center, End };

// Where a fixed child sits across its cluster's direction.
Align alignment(const Tile& child, const Tile& cluster, bool across) {
  auto read = [&](const std::string& name) -> std::optional<Align> {
    if (name == "centered") return Align::Center;
    if (across ? name == "top" : name == "left") return Align::Start;
    if (across ? name == "bottom" : name == "right") return Align::End;
    return std::nullopt;
  };
  if (auto a = read(child.text("alignment"))) return *a;
  if (auto a = read(cluster.text("children_alignment"))) return *a;
  return across ? Align::Center : Align::Start;
}

bool fixed(const Tile& child, const Tile& cluster, bool width) {
  const char* own = width ? "fixed_width" : "fixed_height";
  const char* inherited = width ? "children_fixed_width" : "children_fixed_height";
  return child.flag(own, cluster.flag(inherited, false));
}

void place(const Tile& t, const Measure& m, Box box, Placement& p);

// Places a cluster's children inside the box left by its insets.
void place_children(const Tile& t, const Measure& m, Box inner, Placement& p) {
  bool across = is_horizontal(t.kind);
  std::size_t n = t.children.size();
  double room = across ? inner.width : inner.height;
  double used = 0;
  std::size_t growers = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Size o = m.kids[i].outer();
    used += across ? o.w : o.h;
    if (!fixed(t.children[i], t, across)) ++growers;
  }
  double extra = std::max(0.0, room - used);
  // Text runs on where the last part ends: a concatenation or a paragraph
  // keeps its room after its parts instead of spreading them.
  bool spreads = t.kind != "concatenation" && t.kind != "paragraph";
  double gap = growers == 0 && spreads ? extra / static_cast<double>(n + 1) : 0;
  double share = growers == 0 ? 0 : extra / static_cast<double>(growers);
  double pos = (across ? inner.x : inner.y) + gap;
  p.children.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Tile& c = t.children[i];
    const Measure& cm = m.kids[i];
    Size o = cm.outer();
    double along = (across ? o.w : o.h) + (fixed(c, t, across) ? 0 : share);
    double cross_room = across ? inner.height : inner.width;
    double cross = across ? o.h : o.w;
    double cross_pos = across ? inner.y : inner.x;
    if (fixed(c, t, !across)) {
      double free = std::max(0.0, cross_room - cross);
      Align a = alignment(c, t, across);
      cross_pos += a == Align::Start ? 0 : a == Align::Center ? free / 2 : free;
    } else {
      cross = std::max(cross, cross_room);
    }
    Box outer = across ? Box{pos, cross_pos, along, cross} : Box{cross_pos, pos, cross, along};
    Box content{outer.x + cm.mh, outer.y + cm.mv, std::max(0.0, outer.width - 2 * cm.mh),
                std::max(0.0, outer.height - 2 * cm.mv)};
    place(c, cm, content, p.children[i]);
    pos += along + gap;
  }
}

void place(const Tile& t, const Measure& m, Box box, Placement& p) {
  p.box = box;
  if (t.kind == "edit_box" || t.kind == "popup_list") {
    double edit = size_attribute(t, "edit_width");
    // An edit_width fixes the field: the label's part takes what is left.
    p.label_width = edit > 0 ? std::max(0.0, box.width - field_width(t)) : std::min(field_label_width(t), box.width);
  }
  if (!is_cluster(t.kind)) return;
  Insets in = insets(t);
  Box inner{box.x + in.left, box.y + in.top, std::max(0.0, box.width - in.left - in.right),
            std::max(0.0, box.height - in.top - in.bottom)};
  place_children(t, m, inner, p);
}

}  // namespace

Placement lay_out(const Tile& root) {
  Measure m = measure(root);
  Placement p;
  place(root, m, Box{0, 0, m.content.w, m.content.h}, p);
  return p;
}

}  // namespace dcl
