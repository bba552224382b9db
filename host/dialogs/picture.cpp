// The dialog picture, drawn with Cairo.  Lengths are in image pixels of
// the cells (dcl::kColumnPixels by dcl::kRowPixels a cell), scaled up for
// the PNG; a title bar above the dialog's box holds its label.
#include "host/dialogs/picture.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "host/dcl/layout.h"
#include "host/picture/palette.h"

namespace fesk::dialogs {
namespace {

constexpr double kCol = dcl::kColumnPixels;
constexpr double kRow = dcl::kRowPixels;
constexpr double kTitle = 1.5 * kRow;
constexpr double kFontSize = 12.5;
// The largest picture side, in image pixels before scaling (256 columns,
// 128 rows): a dialog file's sizes are input from outside, and a larger
// dialog is cut off rather than drawn into gigabytes.
constexpr double kMaxSide = 2048;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kFace{0.92, 0.92, 0.90};
constexpr Rgb kTitleBar{0.25, 0.38, 0.60};
constexpr Rgb kInk{0.08, 0.08, 0.08};
constexpr Rgb kGreyInk{0.55, 0.55, 0.55};
constexpr Rgb kField{1, 1, 1};
constexpr Rgb kLine{0.45, 0.45, 0.45};
constexpr Rgb kChosen{0.20, 0.40, 0.80};
constexpr Rgb kError{0.75, 0.05, 0.05};

// A label as shown: without the & that marks its mnemonic ("&&" is one
// &), and where the mnemonic's character is, to underline it.
struct Label {
  std::string text;
  std::size_t mark = std::string::npos, mark_bytes = 0;
};

Label shown(const std::string& label, const std::string& mnemonic = "") {
  Label out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') out.text += '&', ++i;
      else if (out.mark == std::string::npos && i + 1 < label.size()) out.mark = out.text.size();
      continue;
    }
    out.text += label[i];
  }
  // A mnemonic attribute without a marked label: its first place in the label.
  if (out.mark == std::string::npos && !mnemonic.empty()) {
    for (std::size_t i = 0; i < out.text.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(out.text[i])) == std::tolower(static_cast<unsigned char>(mnemonic[0]))) {
        out.mark = i;
        break;
      }
  }
  if (out.mark != std::string::npos) {
    out.mark_bytes = 1;
    while (out.mark + out.mark_bytes < out.text.size() &&
           (static_cast<unsigned char>(out.text[out.mark + out.mark_bytes]) & 0xC0) == 0x80)
      ++out.mark_bytes;
  }
  return out;
}

std::string shown_label(const std::string& label) { return shown(label).text; }

struct Pen {
  cairo_t* cr;
  void colour(Rgb c) const { cairo_set_source_rgb(cr, c.r, c.g, c.b); }
  void box(double x, double y, double w, double h, Rgb fill) const {
    colour(fill);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  }
  void frame(double x, double y, double w, double h, Rgb c, double width = 1) const {
    colour(c);
    cairo_set_line_width(cr, width);
    cairo_rectangle(cr, x + 0.5, y + 0.5, std::max(0.0, w - 1), std::max(0.0, h - 1));
    cairo_stroke(cr);
  }
  // Text whose middle is at height y, from x on (centred on x when centre).
  void text(const std::string& s, double x, double y, Rgb c, bool centre = false) const {
    if (s.empty()) return;
    double left = centre ? x - advance(s) / 2 : x;
    colour(c);
    cairo_move_to(cr, left, y + kFontSize * 0.36);
    cairo_show_text(cr, s.c_str());
    cairo_new_path(cr);  // show_text leaves the current point at the text's end
  }
  // A label, its mnemonic underlined.
  void label(const Label& l, double x, double y, Rgb c, bool centre = false) const {
    text(l.text, x, y, c, centre);
    if (l.mark == std::string::npos) return;
    double left = (centre ? x - advance(l.text) / 2 : x) + advance(l.text.substr(0, l.mark));
    double width = advance(l.text.substr(l.mark, l.mark_bytes));
    box(left, y + kFontSize * 0.5, width, 1, c);
  }
  double advance(const std::string& s) const {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
  }
};


std::vector<long> chosen_indexes(const std::string& value) {
  std::vector<long> out;
  std::istringstream in(value);
  long n;
  while (in >> n) out.push_back(n);
  return out;
}

Rgb index_rgb(int index) {
  if (index == -2 || index == -15) return kFace;
  if (index == -16 || index == -18 || index == 0) return {0, 0, 0};
  if (auto c = picture::index_colour(index)) return {c->r / 255.0, c->g / 255.0, c->b / 255.0};
  return {0, 0, 0};
}

// An image's background: its color attribute, a number or a name.
Rgb image_background(const dcl::DialogTile& t) {
  for (const dcl::Attribute& a : t.attributes) {
    if (a.name != "color") continue;
    const std::string& v = a.value.text;
    if (v == "dialog_background") return kFace;
    if (v == "graphics_background" || v == "black") return {0, 0, 0};
    if (v == "graphics_foreground" || v == "white") return {1, 1, 1};
    if (v == "dialog_line" || v == "dialog_foreground") return {0, 0, 0};
    if (a.value.kind == dcl::ValueKind::Number) return index_rgb(static_cast<int>(a.value.number()));
  }
  return {0, 0, 0};
}

class DialogPainter {
 public:
  DialogPainter(cairo_t* cr, const dcl::Dialog& d) : pen_{cr}, d_(d) {}

  void paint() {
    const dcl::Box& b = d_.tile(0).box;
    double w = b.width * kCol, h = b.height * kRow;
    pen_.box(0, 0, w, kTitle + h, kFace);
    pen_.box(0, 0, w, kTitle, kTitleBar);
    pen_.text(shown_label(d_.tile(0).label), w / 2, kTitle / 2, {1, 1, 1}, true);
    pen_.frame(0, 0, w, kTitle + h, kLine);
    cairo_translate(pen_.cr, 0, kTitle);
    for (std::size_t i = 1; i < d_.size(); ++i) tile(static_cast<int>(i));
  }

 private:
  bool enabled(int i) const {
    for (; i >= 0; i = d_.tile(i).parent)
      if (!d_.tile(i).enabled) return false;
    return true;
  }
  Rgb ink(int i) const { return enabled(i) ? kInk : kGreyInk; }

  void tile(int i) {
    const dcl::DialogTile& t = d_.tile(i);
    const dcl::Box& b = t.box;
    double x = b.x * kCol, y = b.y * kRow, w = b.width * kCol, h = b.height * kRow;
    const std::string label = shown_label(t.label);
    const std::string& k = t.kind;
    if (dcl::is_boxed(k)) {
      pen_.frame(x, y + kRow / 2, w, h - kRow / 2, kLine);
      if (!label.empty()) {
        cairo_text_extents_t e;
        cairo_text_extents(pen_.cr, label.c_str(), &e);
        pen_.box(x + kCol - 2, y, e.x_advance + 4, kRow, kFace);
        pen_.text(label, x + kCol, y + kRow / 2, ink(i));
      }
    } else if (k == "button") {
      pen_.box(x, y, w, h, {0.97, 0.97, 0.96});
      pen_.frame(x, y, w, h, t.is_default ? kInk : kLine, t.is_default ? 2.5 : 1);
      pen_.label(shown(t.label, t.mnemonic), x + w / 2, y + h / 2, ink(i), true);
    } else if (k == "edit_box" || k == "popup_list") {
      field_tile(i, x, y, w, h);
    } else if (k == "toggle" || k == "radio_button") {
      check_tile(i, x, y, h);
    } else if (k == "list_box") {
      list_tile(i, x, y, w, h);
    } else if (k == "slider") {
      slider_tile(i, x, y, w, h);
    } else if (k == "text" || k == "text_part") {
      bool error = false;
      for (const dcl::Attribute& a : t.attributes)
        if (a.name == "is_error_tile" && a.value.is_true()) error = true;
      pen_.text(t.value, x, y + h / 2, error ? kError : ink(i));
    } else if (k == "image" || k == "image_button") {
      image_tile(i, x, y, w, h);
    }
  }

  // An edit box or a popup list: its label, then its field.
  void field_tile(int i, double x, double y, double w, double h) {
    const dcl::DialogTile& t = d_.tile(i);
    double lw = t.label_width * kCol;
    pen_.label(shown(t.label, t.mnemonic), x, y + h / 2, ink(i));
    double fx = x + lw, fw = w - lw;
    pen_.box(fx, y + 1, fw, h - 2, kField);
    pen_.frame(fx, y + 1, fw, h - 2, kLine);
    std::string shown = t.value;
    if (t.kind == "popup_list") {
      auto chosen = chosen_indexes(t.value);
      shown = !chosen.empty() && chosen[0] >= 0 && static_cast<std::size_t>(chosen[0]) < t.list.size() ? t.list[chosen[0]] : "";
      double ax = fx + fw - dcl::cells::kPopupArrow * kCol;
      pen_.box(ax, y + 1, fw - (ax - fx), h - 2, {0.85, 0.85, 0.83});
      pen_.colour(kInk);
      double cx = ax + dcl::cells::kPopupArrow * kCol / 2, cy = y + h / 2;
      cairo_move_to(pen_.cr, cx - 4, cy - 2);
      cairo_line_to(pen_.cr, cx + 4, cy - 2);
      cairo_line_to(pen_.cr, cx, cy + 3);
      cairo_close_path(pen_.cr);
      cairo_fill(pen_.cr);
    } else {
      for (const dcl::Attribute& a : t.attributes)
        if (a.name == "password_char" && !a.value.text.empty()) shown = std::string(shown.size(), a.value.text[0]);
    }
    clip(fx + 2, y, fw - 4 - (t.kind == "popup_list" ? dcl::cells::kPopupArrow * kCol : 0), h);
    pen_.text(shown, fx + 4, y + h / 2, ink(i));
    cairo_restore(pen_.cr);
  }

  void check_tile(int i, double x, double y, double h) {
    const dcl::DialogTile& t = d_.tile(i);
    double s = std::min(h - 4, kRow - 4), cx = x + dcl::cells::kCheckWidth * kCol / 2, cy = y + h / 2;
    bool on = t.value == "1";
    cairo_t* cr = pen_.cr;
    if (t.kind == "toggle") {
      pen_.box(cx - s / 2, cy - s / 2, s, s, kField);
      pen_.frame(cx - s / 2, cy - s / 2, s, s, ink(i));
      if (on) {
        pen_.colour(ink(i));
        cairo_set_line_width(cr, 2);
        cairo_move_to(cr, cx - s / 3, cy);
        cairo_line_to(cr, cx - s / 10, cy + s / 3);
        cairo_line_to(cr, cx + s / 3, cy - s / 3);
        cairo_stroke(cr);
      }
    } else {
      pen_.colour(kField);
      cairo_arc(cr, cx, cy, s / 2, 0, 2 * M_PI);
      cairo_fill_preserve(cr);
      pen_.colour(ink(i));
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
      if (on) {
        cairo_arc(cr, cx, cy, s / 4, 0, 2 * M_PI);
        cairo_fill(cr);
      }
    }
    pen_.label(shown(t.label, t.mnemonic), x + dcl::cells::kCheckWidth * kCol + 2, cy, ink(i));
  }

  void list_tile(int i, double x, double y, double w, double h) {
    const dcl::DialogTile& t = d_.tile(i);
    if (!t.label.empty()) {
      pen_.label(shown(t.label, t.mnemonic), x, y + kRow / 2, ink(i));
      y += kRow, h -= kRow;
    }
    pen_.box(x, y, w, h, kField);
    auto chosen = chosen_indexes(t.value);
    clip(x, y, w, h);
    for (std::size_t n = 0; n < t.list.size() && n * kRow < h; ++n) {
      double row = y + 2 + n * kRow;
      bool on = std::find(chosen.begin(), chosen.end(), static_cast<long>(n)) != chosen.end();
      if (on) pen_.box(x + 1, row, w - 2, kRow, kChosen);
      pen_.text(t.list[n], x + 4, row + kRow / 2, on ? Rgb{1, 1, 1} : ink(i));
    }
    cairo_restore(pen_.cr);
    pen_.frame(x, y, w, h, kLine);
  }

  void slider_tile(int i, double x, double y, double w, double h) {
    const dcl::DialogTile& t = d_.tile(i);
    bool vertical = false;
    for (const dcl::Attribute& a : t.attributes)
      if (a.name == "layout" && a.value.text == "vertical") vertical = true;
    double span = std::max(1, t.max_value - t.min_value);
    double at = std::clamp((std::atof(t.value.c_str()) - t.min_value) / span, 0.0, 1.0);
    if (vertical) {
      double cx = x + w / 2;
      pen_.box(cx - 2, y + 4, 4, h - 8, kLine);
      double ky = y + h - 4 - at * (h - 8);  // the maximum at the top
      pen_.box(cx - kCol, ky - 4, 2 * kCol, 8, ink(i));
    } else {
      double cy = y + h / 2;
      pen_.box(x + 4, cy - 2, w - 8, 4, kLine);
      double kx = x + 4 + at * (w - 8);
      pen_.box(kx - 4, cy - kRow / 3, 8, 2 * kRow / 3, ink(i));
    }
  }

  void image_tile(int i, double x, double y, double w, double h) {
    const dcl::DialogTile& t = d_.tile(i);
    pen_.box(x, y, w, h, image_background(t));
    clip(x, y, w, h);
    cairo_t* cr = pen_.cr;
    for (const dcl::ImageOp& op : t.image) {
      Rgb c = index_rgb(op.color);
      if (op.kind == dcl::ImageOp::Kind::Fill) {
        pen_.box(x + op.x1, y + op.y1, op.x2, op.y2, c);
      } else if (op.kind == dcl::ImageOp::Kind::Vector) {
        pen_.colour(c);
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, x + op.x1 + 0.5, y + op.y1 + 0.5);
        cairo_line_to(cr, x + op.x2 + 0.5, y + op.y2 + 0.5);
        cairo_stroke(cr);
      } else {
        // A slide fesk cannot read: its place, crossed, with its name.
        pen_.frame(x + op.x1, y + op.y1, op.x2, op.y2, kLine);
        pen_.text(op.slide, x + op.x1 + 2, y + op.y1 + kRow / 2, kLine);
      }
    }
    if (t.highlighted) {
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      pen_.box(x, y, w, h, {1, 1, 1});
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    cairo_restore(cr);
    if (t.kind == "image_button") pen_.frame(x, y, w, h, ink(i), 1.5);
  }

  void clip(double x, double y, double w, double h) {
    cairo_save(pen_.cr);
    cairo_rectangle(pen_.cr, x, y, std::max(0.0, w), std::max(0.0, h));
    cairo_clip(pen_.cr);
  }

  Pen pen_;
  const dcl::Dialog& d_;
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};

}  // namespace

bool write_dialog_picture(const dcl::Dialog& dialog, const std::string& path, std::string& problem) {
  const dcl::Box& b = dialog.tile(0).box;
  double w = std::clamp(b.width * kCol, 1.0, kMaxSide), h = std::clamp(b.height * kRow + kTitle, 1.0, kMaxSide);
  int pw = static_cast<int>(std::ceil(w)) * kPictureScale, ph = static_cast<int>(std::ceil(h)) * kPictureScale;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph));
  std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
  cairo_scale(cr.get(), kPictureScale, kPictureScale);
  cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr.get(), kFontSize);
  DialogPainter(cr.get(), dialog).paint();
  cairo_surface_flush(surface.get());
  std::string temp = path + ".tmp" + std::to_string(getpid());
  cairo_status_t status = cairo_surface_write_to_png(surface.get(), temp.c_str());
  if (status == CAIRO_STATUS_SUCCESS && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  int err = errno;
  std::remove(temp.c_str());
  problem = path + ": cannot write: " +
            (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : std::strerror(err));
  return false;
}

}  // namespace fesk::dialogs
