// The 256 index colours of a drawing and the colour values entities and
// layers carry.
#pragma once
#include <cstdint>
#include <optional>

namespace picture {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The colour of an index 1..255: 1 red, 2 yellow, 3 green, 4 cyan, 5 blue,
// 6 magenta, 7 white (drawn dark on a light background: see the picture),
// 8 and 9 greys; 10..249 run through 24 hues 15 degrees apart, ten
// colours to a hue: five shades from full to dark, each also paler; 250..255
// greys from dark to white.  nullopt for indexes outside 1..255.
std::optional<Rgb> index_colour(int index);

// A 24-bit true colour value (group 420): 0xRRGGBB.
Rgb true_colour(std::int64_t value);

}  // namespace picture
