// A picture of a drawing: model space drawn on the XY plane, seen from
// above, fitted into the picture with a margin, on a white background;
// written as PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/dwg/drawing.h"
#include "host/picture/palette.h"
#include "host/picture/scene.h"

namespace picture {

constexpr int DEFAULT_SIZE = 1024;
// The largest picture side, in pixels.
constexpr int MAX_SIZE = 16384;

// Where world coordinates land in the picture: pixel x grows to the right,
// pixel y downwards (world y upwards).
struct View {
  double scale = 1;  // pixels per drawing unit
  double left = 0, top = 0;  // the world point at pixel (0, 0)

  double pixel_x(double x) const { return (x - left) * scale; }
  double pixel_y(double y) const { return (top - y) * scale; }
};

class Picture {
 public:
  // The drawing's model space, its longer side `size` pixels (1 ..
  // MAX_SIZE), the other in proportion to what is drawn.  A drawing with
  // nothing to draw gives a blank square.
  static Picture of(const dwg::Drawing& d, int size = DEFAULT_SIZE);
  // The same for a scene made already.
  static Picture of(const Scene& scene, int size = DEFAULT_SIZE);

  int width() const { return width_; }
  int height() const { return height_; }
  const View& view() const { return view_; }
  Rgb pixel(int x, int y) const;

  // Writes the picture as PNG through a temporary file renamed over path;
  // throws std::runtime_error "PATH: cannot write: REASON".
  void write_png(const std::string& path) const;

 private:
  int width_ = 0, height_ = 0;
  View view_;
  std::vector<std::uint32_t> pixels_;  // 0xAARRGGBB, rows top to bottom
};

}  // namespace picture
