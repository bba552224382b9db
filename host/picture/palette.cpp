#include "host/picture/palette.h"

#include <cmath>

namespace picture {
namespace {

// A hue (degrees), saturation and value (0..1) as a colour; channels are
// cut to whole steps, not rounded, as the index colours are.
Rgb from_hsv(double hue, double saturation, double value) {
  double c = value * saturation;
  double h = std::fmod(hue, 360.0) / 60;
  double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  double m = value - c;
  auto channel = [&](double v) { return static_cast<std::uint8_t>(std::floor((v + m) * 255 + 1e-9)); };
  return {channel(r), channel(g), channel(b)};
}

}  // namespace

std::optional<Rgb> index_colour(int index) {
  static const Rgb first[] = {
      {255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255},
      {255, 0, 255}, {255, 255, 255}, {128, 128, 128}, {192, 192, 192},
  };
  static const std::uint8_t greys[] = {51, 91, 132, 173, 214, 255};
  // The five shades of a hue, as fractions of full brightness.
  static const double shades[] = {1.0, 0.65, 0.5, 0.3, 0.15};
  if (index < 1 || index > 255) return std::nullopt;
  if (index < 10) return first[index - 1];
  if (index >= 250) {
    std::uint8_t v = greys[index - 250];
    return Rgb{v, v, v};
  }
  double hue = (index / 10 - 1) * 15.0;
  int step = index % 10;
  return from_hsv(hue, step % 2 ? 0.5 : 1.0, shades[step / 2]);
}

Rgb true_colour(std::int64_t value) {
  return {static_cast<std::uint8_t>(value >> 16 & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF),
          static_cast<std::uint8_t>(value & 0xFF)};
}

}  // namespace picture
