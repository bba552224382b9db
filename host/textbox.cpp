// TEXTBOX: the box around a line of text, from the text entity's data, in
// the text's own coordinates relative to its insertion point (rotation
// left out, as the host answers it).
//
// The advance of each character is a fixed part of the height, by the
// character's kind (narrow, wide, blank, other), times the width factor;
// letters that reach below the line add a descent of a third of the
// height.
#include <cstring>
#include <optional>
#include <string>

#include "host/document.h"
#include "host/dwg/entities.h"
#include "host/sysvars.h"
#include "zizezo/ads.h"

namespace {

constexpr double DESCENT = 1.0 / 3.0;

double advance(unsigned char c) {
  if (c == ' ') return 0.5;
  if (std::strchr("il.,;:'!|`", c)) return 0.3;
  if (std::strchr("ftjI1()[]", c)) return 0.45;
  if (std::strchr("mwMW@", c)) return 0.9;
  return 0.65;
}

bool descends(unsigned char c) { return std::strchr("gjpqy,;", c) != nullptr; }

struct TextData {
  std::optional<std::string> text;
  std::optional<double> height, width;
  std::string style;
  int generation = 0;  // 2: backwards, 4: upside down
};

TextData text_data(const resbuf* rb) {
  TextData t;
  t.style = fesk::sysvar_string("TEXTSTYLE");
  for (; rb; rb = rb->next) {
    switch (rb->type) {
      case 1:
        if (rb->value.string) t.text = rb->value.string;
        break;
      case 7:
        if (rb->value.string) t.style = rb->value.string;
        break;
      case 40: t.height = rb->value.real; break;
      case 41: t.width = rb->value.real; break;
      case 71: t.generation = rb->value.short_int; break;
      default: break;
    }
  }
  return t;
}

// The style's fixed height (0: none) and width factor.
void style_sizes(const std::string& style, double& height, double& width) {
  const dwg::Drawing& d = fesk::drawing();
  dwg::RecordId id = d.table_entry("STYLE", style);
  if (id == dwg::NO_RECORD) return;
  height = dwg::real_group(d.record(id), 40).value_or(0.0);
  width = dwg::real_group(d.record(id), 41).value_or(1.0);
}

}  // namespace

extern "C" {

OXA_EXPORT int ads_textbox(const resbuf* text, double* lower_left, double* upper_right) {
  if (!lower_left || !upper_right) return RTERROR;
  TextData t = text_data(text);
  if (!t.text) return RTERROR;
  double fixed_height = 0, style_width = 1;
  style_sizes(t.style, fixed_height, style_width);
  double height = t.height.value_or(fixed_height > 0 ? fixed_height : fesk::sysvar_real("TEXTSIZE"));
  double width = t.width.value_or(style_width);
  double run = 0;
  bool below = false;
  for (unsigned char c : *t.text) {
    run += advance(c);
    below = below || descends(c);
  }
  double x0 = 0, x1 = run * height * width;
  double y0 = below ? -DESCENT * height : 0, y1 = t.text->empty() ? 0 : height;
  if (t.generation & 2) std::swap(x0, x1), x0 = -x0, x1 = -x1;  // backwards: to the left of the insertion
  if (t.generation & 4) std::swap(y0, y1), y0 = -y0, y1 = -y1;  // upside down: below it
  lower_left[0] = x0, lower_left[1] = y0, lower_left[2] = 0;
  upper_right[0] = x1, upper_right[1] = y1, upper_right[2] = 0;
  return RTNORM;
}

}  // extern "C"
