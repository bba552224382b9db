// The picture drawn with Cairo into an image surface.
#include "host/picture/picture.h"

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace picture {
namespace {

// Line width and dot radius in pixels.
constexpr double LINE_WIDTH = 1.5;
constexpr double DOT_RADIUS = 2;
// The margin around what is drawn on every side, as a fraction of its
// larger span.
constexpr double MARGIN = 0.05;
// DejaVu Sans and its kin have capitals about 0.73 of the font size high;
// a text's height is that of its capitals.
constexpr double FONT_SIZE_PER_HEIGHT = 1 / 0.73;
// Text smaller than this (pixels high) is not drawn.
constexpr double SMALLEST_TEXT = 0.5;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

struct Fit {
  int width, height;
  View view;
};

// The view that shows the box with a margin, size pixels on the longer side.
Fit fit(const std::optional<dwg::Box>& box, int size) {
  Fit blank{size, size, {1, 0, static_cast<double>(size)}};
  if (!box) return blank;
  double w = box->max.x - box->min.x, h = box->max.y - box->min.y;
  double span = std::max(w, h);
  if (!(span > 0)) span = 1;  // a single point
  double margin = span * MARGIN;
  w += 2 * margin, h += 2 * margin;
  double longer = std::max(w, h);
  // A drawing wider than the largest double cannot be fitted.
  if (!std::isfinite(longer)) return blank;
  double scale = size / longer;
  auto side = [&](double extent) { return std::clamp(static_cast<int>(std::lround(extent * scale)), 1, size); };
  int width = side(w), height = side(h);
  // The box's centre at the picture's centre.
  double cx = box->min.x + (box->max.x - box->min.x) / 2, cy = box->min.y + (box->max.y - box->min.y) / 2;
  return {width, height, {scale, cx - width / 2.0 / scale, cy + height / 2.0 / scale}};
}

void set_colour(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

bool finite(const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void draw_stroke(cairo_t* cr, const View& v, const Stroke& s) {
  cairo_new_path(cr);
  bool any = false;
  for (const Point& p : s.points) {
    if (!finite(p)) continue;
    if (any) cairo_line_to(cr, v.pixel_x(p.x), v.pixel_y(p.y));
    else cairo_move_to(cr, v.pixel_x(p.x), v.pixel_y(p.y));
    any = true;
  }
  if (!any) return;
  if (s.closed) cairo_close_path(cr);
  set_colour(cr, s.colour);
  if (s.filled) cairo_fill_preserve(cr);
  cairo_stroke(cr);
}

void draw_dot(cairo_t* cr, const View& v, const Dot& d) {
  if (!finite(d.at)) return;
  cairo_new_path(cr);
  cairo_arc(cr, v.pixel_x(d.at.x), v.pixel_y(d.at.y), DOT_RADIUS, 0, 2 * M_PI);
  set_colour(cr, d.colour);
  cairo_fill(cr);
}

// The label's frame as a Cairo matrix from text units to pixels.
void draw_label(cairo_t* cr, const View& v, const Label& l) {
  const Transform& f = l.frame;
  cairo_matrix_t m;
  cairo_matrix_init(&m, v.scale * f.x.x, -v.scale * f.x.y, v.scale * f.y.x, -v.scale * f.y.y,
                    v.pixel_x(f.origin.x), v.pixel_y(f.origin.y));
  double det = m.xx * m.yy - m.xy * m.yx;
  double pixels_high = std::hypot(m.xy, m.yy);
  // A text seen edge on, or too small to read, is left out; a singular
  // matrix would also put the context in an error state.
  if (!std::isfinite(det) || std::fabs(det) < 1e-9 || pixels_high < SMALLEST_TEXT || !std::isfinite(m.x0) ||
      !std::isfinite(m.y0))
    return;
  cairo_save(cr);
  cairo_set_matrix(cr, &m);
  cairo_matrix_t font;
  cairo_matrix_init_scale(&font, FONT_SIZE_PER_HEIGHT, -FONT_SIZE_PER_HEIGHT);
  cairo_set_font_matrix(cr, &font);
  double start = 0;
  if (l.align != 0) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, l.text.c_str(), &extents);
    start = -l.align * extents.x_advance;
  }
  cairo_move_to(cr, start, 0);
  set_colour(cr, l.colour);
  cairo_show_text(cr, l.text.c_str());
  cairo_restore(cr);
}

void draw_scene(cairo_t* cr, const View& v, const Scene& scene) {
  set_colour(cr, BACKGROUND);
  cairo_paint(cr);
  cairo_set_line_width(cr, LINE_WIDTH);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (const Stroke& s : scene.strokes) draw_stroke(cr, v, s);
  for (const Dot& d : scene.dots) draw_dot(cr, v, d);
  for (const Label& l : scene.labels) draw_label(cr, v, l);
}

// Cairo's PNG writer's output, into a file; keeps the first error.
struct PngFile {
  std::FILE* file;
  int error = 0;
};

cairo_status_t write_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<PngFile*>(closure);
  if (std::fwrite(data, 1, length, out->file) != length) {
    out->error = errno ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

[[noreturn]] void cannot_write(const std::string& path, const std::string& reason) {
  throw std::runtime_error(path + ": cannot write: " + reason);
}

}  // namespace

Picture Picture::of(const dwg::Drawing& d, int size) { return of(model_space_scene(d), size); }

Picture Picture::of(const Scene& scene, int size) {
  size = std::clamp(size, 1, MAX_SIZE);
  Fit f = fit(scene.extents(), size);
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, f.width, f.height));
  Context cr(cairo_create(surface.get()));
  draw_scene(cr.get(), f.view, scene);
  cairo_surface_flush(surface.get());
  Picture p;
  p.width_ = f.width;
  p.height_ = f.height;
  p.view_ = f.view;
  p.pixels_.assign(static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height), 0xFFFFFFFF);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS || !data) return p;
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < f.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < f.width; ++x)
      p.pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + static_cast<std::size_t>(x)] =
          row[x] | 0xFF000000u;
  }
  return p;
}

Rgb Picture::pixel(int x, int y) const {
  std::uint32_t v = pixels_.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x));
  return {static_cast<std::uint8_t>(v >> 16 & 0xFF), static_cast<std::uint8_t>(v >> 8 & 0xFF),
          static_cast<std::uint8_t>(v & 0xFF)};
}

void Picture::write_png(const std::string& path) const {
  std::vector<std::uint32_t> copy = pixels_;
  Surface surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.data()),
                                                      CAIRO_FORMAT_RGB24, width_, height_, width_ * 4));
  std::string temp = path + ".tmp" + std::to_string(getpid());
  PngFile out{std::fopen(temp.c_str(), "wb")};
  if (!out.file) cannot_write(path, std::strerror(errno));
  cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), write_bytes, &out);
  bool closed = std::fclose(out.file) == 0;
  if (!closed && !out.error) out.error = errno;
  if (status == CAIRO_STATUS_SUCCESS && !out.error && std::rename(temp.c_str(), path.c_str()) == 0) return;
  int err = out.error ? out.error : errno;
  std::remove(temp.c_str());
  cannot_write(path, status != CAIRO_STATUS_SUCCESS && !out.error ? cairo_status_to_string(status) : std::strerror(err));
}

}  // namespace picture
