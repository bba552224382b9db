// Image tiles: the colours their operations name and the painting of them.
#include <charconv>
#include <cmath>
#include <utility>

#include "host/dclgtk/view.h"
#include "host/picture/palette.h"

namespace dclgtk {

namespace {

GdkRGBA rgba(double r, double g, double b) { return GdkRGBA{r, g, b, 1}; }

GdkRGBA style_colour(GtkWidget* widget, bool background) {
  GtkStyleContext* style = gtk_widget_get_style_context(gtk_widget_get_toplevel(widget));
  GdkRGBA c{};
  if (background) {
    // The theme draws the window's background as an image; its colour is
    // the one GTK keeps under that name.
    if (!gtk_style_context_lookup_color(style, "theme_bg_color", &c)) c = rgba(0.93, 0.93, 0.92);
  } else {
    gtk_style_context_get_color(style, GTK_STATE_FLAG_NORMAL, &c);
  }
  c.alpha = 1;
  return c;
}

}  // namespace

GdkRGBA image_colour(int colour, GtkWidget* widget) {
  switch (colour) {
    case 0:
    case -2: return rgba(0, 0, 0);
    case -15: return style_colour(widget, true);
    case -16: return style_colour(widget, false);
    case -18: {
      GdkRGBA c = style_colour(widget, false);
      return rgba(0.5 + c.red / 2, 0.5 + c.green / 2, 0.5 + c.blue / 2);
    }
    default: break;
  }
  if (auto c = picture::index_colour(colour)) return rgba(c->r / 255.0, c->g / 255.0, c->b / 255.0);
  return rgba(0, 0, 0);
}

int colour_number(std::string_view text) {
  static const std::pair<std::string_view, int> names[] = {
      {"black", 0},          {"red", 1},
      {"yellow", 2},         {"green", 3},
      {"cyan", 4},           {"blue", 5},
      {"magenta", 6},        {"white", 7},
      {"graphics_foreground", 7}, {"graphics_background", -2},
      {"dialog_background", -15}, {"dialog_foreground", -16},
      {"dialog_line", -18},
  };
  for (auto [name, number] : names)
    if (text == name) return number;
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

void paint_image(cairo_t* cr, const dcl::DialogTile& tile, GtkWidget* widget, double width, double height) {
  std::string background;
  for (const dcl::Attribute& a : tile.attributes)
    if (a.name == "color") background = a.value.text;
  GdkRGBA fill = image_colour(colour_number(background), widget);
  gdk_cairo_set_source_rgba(cr, &fill);
  cairo_paint(cr);
  // The program draws in the pixels dimensions_tile tells it.
  double drawn_width = tile.box.width * dcl::kColumnPixels, drawn_height = tile.box.height * dcl::kRowPixels;
  if (drawn_width <= 0 || drawn_height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, width, height);
  cairo_clip(cr);
  cairo_scale(cr, width / drawn_width, height / drawn_height);
  cairo_set_line_width(cr, 1);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  for (const dcl::ImageOp& op : tile.image) {
    GdkRGBA c = image_colour(op.color, widget);
    gdk_cairo_set_source_rgba(cr, &c);
    if (op.kind == dcl::ImageOp::Kind::Vector) {
      cairo_move_to(cr, op.x1 + 0.5, op.y1 + 0.5);
      cairo_line_to(cr, op.x2 + 0.5, op.y2 + 0.5);
      cairo_stroke(cr);
    } else if (op.kind == dcl::ImageOp::Kind::Fill) {
      cairo_rectangle(cr, op.x1, op.y1, op.x2, op.y2);
      cairo_fill(cr);
    } else {
      // fesk reads no slide files: a slide shows as its frame and its name.
      GdkRGBA text = image_colour(-16, widget);
      gdk_cairo_set_source_rgba(cr, &text);
      cairo_rectangle(cr, op.x1 + 0.5, op.y1 + 0.5, op.x2 - 1, op.y2 - 1);
      cairo_stroke(cr);
      cairo_move_to(cr, op.x1 + 2, op.y1 + 12);
      cairo_show_text(cr, op.slide.c_str());
    }
  }
  cairo_restore(cr);
  if (tile.highlighted) {
    // A flipped image shows inverted, as mode 4 asks.
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
}

}  // namespace dclgtk
