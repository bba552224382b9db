// What the picture shows: the entities of model space, each reduced to
// lines, filled outlines, dots and text lines in world coordinates with
// the colour it is drawn in.  Layers that are off or frozen, erased
// entities, paper space and invisible attributes give nothing.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/dwg/drawing.h"
#include "host/dwg/entities.h"
#include "host/picture/palette.h"
#include "host/picture/transform.h"

namespace picture {

// The picture's background, and the colour that index colour 7 (white on
// a dark screen) and BYBLOCK outside any block are drawn in on it.
constexpr Rgb BACKGROUND{255, 255, 255};
constexpr Rgb FOREGROUND{0, 0, 0};

// A polyline in world coordinates (drawn on the XY plane), or with
// `filled` the area it closes.
struct Stroke {
  std::vector<Point> points;
  bool closed = false;
  bool filled = false;
  Rgb colour;
};

struct Dot {
  Point at;
  Rgb colour;
};

// One line of text: `frame` maps text units (x along the baseline, y up,
// 1 the text height) into world coordinates; the line's width is
// `align` (0 left, 0.5 centred, 1 right) before the frame's origin and
// the rest after it.  `width` is the width in text units as estimated
// for fitting; the picture aligns by the width the font gives.
struct Label {
  Transform frame;
  std::string text;
  double width = 0;
  double align = 0;
  Rgb colour;
};

struct Scene {
  std::vector<Stroke> strokes;
  std::vector<Dot> dots;
  std::vector<Label> labels;
  // Set when a drawing of more points than the picture takes (huge
  // arrays of nested inserts) was cut short.
  bool truncated = false;

  // The box on the XY plane of everything drawn; nullopt when nothing is.
  std::optional<dwg::Box> extents() const;
};

// The most points a scene holds; the entities beyond them are left out.
constexpr std::size_t POINT_BUDGET = 4'000'000;

// The scene of the drawing's model space.
Scene model_space_scene(const dwg::Drawing& d);

// The estimated width of a line of text, in units of its height.
double estimated_width(const std::string& text);

}  // namespace picture
