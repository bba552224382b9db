// The layout of a dialog: every tile's rectangle, in character cells (a
// column is the width of a character, a row the height of a line), the
// dialog's top left corner at (0, 0) and y growing downwards.
//
// Each tile has a smallest size from its contents (a label's characters,
// an edit field, a list's rows) and its width and height attributes, and
// a margin around it (horizontal_margin, vertical_margin; `none` for no
// margin): the spacing between neighbours comes from their margins.  A
// cluster is as large as its children side by side (rows) or stacked
// (columns), plus its border for a boxed cluster or the dialog's padding.
// Room a cluster has beyond that goes, in its direction, in equal parts to
// the children whose size there is not fixed (fixed_width, fixed_height,
// or the cluster's children_fixed_width, children_fixed_height); when all
// are fixed it goes in equal gaps around and between them (after them, in a
// concatenation or a paragraph).  Across its
// direction a child fills the cluster, unless fixed: then it is placed by
// its alignment (or the cluster's children_alignment): left, centered or
// right in a column (left by default), top, centered or bottom in a row
// (centered by default).
#pragma once
#include <vector>

#include "host/dcl/tile.h"

namespace dcl {

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

// A tile's place: its box (inside its margins) and, for an edit box or a
// popup list, the width of its label's part (the field takes the rest).
// A list box's label, when it has one, takes the first line of its box; a
// boxed cluster's, the top line inside its border.
struct Placement {
  Box box;
  double label_width = 0;
  std::vector<Placement> children;  // parallel to the tile's children
};

// The sizes the layout gives tiles' contents.
namespace cells {
inline constexpr double kMargin = 0.5;          // left and right of a tile
inline constexpr double kLineMargin = 0.25;     // above and below a tile
inline constexpr double kButtonHeight = 1.5;    // buttons, edit boxes, popup lists
inline constexpr double kButtonPadding = 2;     // around a button's label
inline constexpr double kCheckWidth = 2;        // a toggle's box, a radio button's circle
inline constexpr double kFieldWidth = 4;        // an edit field without edit_width
inline constexpr double kPopupArrow = 2;        // a popup list's arrow
inline constexpr double kListWidth = 10;        // a list box without width
inline constexpr double kListRows = 3;          // a list box without height
inline constexpr double kSliderLength = 10;     // a slider without width (height, vertical)
inline constexpr double kDialogPadding = 1;     // left and right inside a dialog
inline constexpr double kDialogLinePadding = 0.5;  // above and below inside a dialog
inline constexpr double kBoxPadding = 0.5;      // inside a boxed cluster's border
inline constexpr double kMaxSize = 10000;       // width, height and margin attributes beyond are taken as this
}  // namespace cells

// The width a label takes: its characters (UTF-8), less the & that marks
// a mnemonic ("&&" is one &).
double label_width(std::string_view label);

// Lays a tile and its children out, the tile at (0, 0) at its smallest size.
Placement lay_out(const Tile& root);

}  // namespace dcl
