// The pictures of drawings, checked by their pixels: drawings made in the
// test, drawn, and the colour looked up where their entities stand.
#include "host/picture/picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/dwg/entities.h"
#include "host/picture/curves.h"
#include "host/picture/palette.h"
#include "host/picture/text.h"

namespace {

using dwg::Drawing;
using dwg::Group;
using dwg::Point;
using dwg::RecordId;
using picture::Picture;
using picture::Rgb;

constexpr Rgb RED{255, 0, 0}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, BLACK{0, 0, 0}, WHITE{255, 255, 255};

std::string show(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// Near in colour: a pixel an antialiased line covers mostly.
bool like(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) <= 100 && std::abs(a.g - b.g) <= 100 && std::abs(a.b - b.b) <= 100;
}

// Whether a pixel of about that colour is within `radius` pixels of where
// the world point lands.
bool colour_near(const Picture& p, Point at, Rgb c, int radius = 1) {
  int cx = static_cast<int>(std::floor(p.view().pixel_x(at.x))), cy = static_cast<int>(std::floor(p.view().pixel_y(at.y)));
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      if (x >= 0 && y >= 0 && x < p.width() && y < p.height() && like(p.pixel(x, y), c)) return true;
  return false;
}

bool any_pixel(const Picture& p, const std::function<bool(Rgb)>& test) {
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < p.width(); ++x)
      if (test(p.pixel(x, y))) return true;
  return false;
}

bool blank(const Picture& p) {
  return !any_pixel(p, [](Rgb c) { return c != WHITE; });
}

RecordId add(Drawing& d, std::vector<Group> groups, std::string_view block = {}) {
  return dwg::make_entity(d, groups, block);
}

RecordId line(Drawing& d, Point a, Point b, std::vector<Group> more = {}, std::string_view block = {}) {
  std::vector<Group> g{Group::text(0, "LINE"), Group::point(10, a), Group::point(11, b)};
  g.insert(g.end(), more.begin(), more.end());
  return add(d, g, block);
}

// A layer with a colour (negative: off) and flags (1: frozen).
void layer(Drawing& d, const std::string& name, int colour, int flags = 0) {
  dwg::Tags tags = d.new_entry_tags("LAYER", name);
  for (dwg::Tag& t : tags) {
    if (t.code == 62) t.value = std::to_string(colour);
    if (t.code == 70) t.value = std::to_string(flags);
  }
  d.add_table_entry("LAYER", tags);
}

// Black dots at two corners, so that the view is the same for every case
// of a table: from (-120, -120) to (120, 120).
void frame(Drawing& d) {
  add(d, {Group::text(0, "POINT"), Group::point(10, {-120, -120, 0})});
  add(d, {Group::text(0, "POINT"), Group::point(10, {120, 120, 0})});
}

TEST(PictureLines, ARedLineGivesRedPixelsAlongItAndBackgroundElsewhere) {
  Drawing d = Drawing::new_drawing();
  line(d, {0, 0, 0}, {100, 0, 0}, {Group::integer(62, 1)});
  Picture p = Picture::of(d);
  // 100 units and a margin of 5 on every side: 1024 by 110 / 10 of that.
  EXPECT_EQ(p.width(), 1024);
  EXPECT_EQ(p.height(), 93);
  for (double x = 0; x <= 100; x += 2.5) EXPECT_TRUE(colour_near(p, {x, 0, 0}, RED)) << "at x " << x;
  for (int y : {0, 1, 2, p.height() - 3, p.height() - 1})
    for (int x = 0; x < p.width(); x += 7) ASSERT_EQ(p.pixel(x, y), WHITE) << x << "," << y;
  EXPECT_EQ(p.pixel(10, p.height() / 2), WHITE) << "left of the line's start";
}

TEST(PictureView, FitsWhatIsDrawnWithAMargin) {
  Drawing d = Drawing::new_drawing();
  line(d, {0, 0, 0}, {200, 100, 0});
  Picture p = Picture::of(d);
  EXPECT_EQ(p.width(), 1024);
  EXPECT_EQ(p.height(), 559);  // (100 + 2 * 10) / (200 + 2 * 10) of 1024
  // The ends lie one margin in from opposite corners.
  EXPECT_NEAR(p.view().pixel_x(0), 1024 * 10 / 220.0, 0.01);
  EXPECT_NEAR(p.view().pixel_y(0), 559 - 1024 * 10 / 220.0, 0.6);
  EXPECT_TRUE(colour_near(p, {0, 0, 0}, BLACK));
  EXPECT_TRUE(colour_near(p, {200, 100, 0}, BLACK));
  // Nothing between the margin and the picture's edge.
  int left = static_cast<int>(p.view().pixel_x(0)) - 3;
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < left; ++x) ASSERT_EQ(p.pixel(x, y), WHITE) << x << "," << y;

  // A taller drawing is 1024 high; --png-size sets the longer side.
  Drawing tall = Drawing::new_drawing();
  line(tall, {0, 0, 0}, {10, 300, 0});
  Picture t = Picture::of(tall, 300);
  EXPECT_EQ(t.height(), 300);
  EXPECT_EQ(t.width(), 36);  // (10 + 2 * 15) / (300 + 2 * 15) of 300

  // Text is fitted by its box, not its insertion point alone.
  Drawing words = Drawing::new_drawing();
  add(words, {Group::text(0, "TEXT"), Group::point(10, {0, 0, 0}), Group::real(40, 10), Group::text(1, "ABCDEFGHIJ")});
  Picture w = Picture::of(words);
  EXPECT_EQ(w.width(), 1024);
  EXPECT_NEAR(w.view().pixel_x(60), 1024 - 1024 * 3 / 66.0, 1) << "ten characters of 0.6 of the height";
  EXPECT_TRUE(any_pixel(w, [](Rgb c) { return c == BLACK; }));
}

TEST(PictureView, AnEmptyDrawingIsABlankSquare) {
  for (int size : {1024, 64}) {
    Drawing d = Drawing::new_drawing();
    Picture p = Picture::of(d, size);
    EXPECT_EQ(p.width(), size);
    EXPECT_EQ(p.height(), size);
    EXPECT_TRUE(blank(p));
  }
  // A drawing whose only entity is hidden is as empty.
  Drawing d = Drawing::new_drawing();
  layer(d, "GONE", 1, 1);
  line(d, {0, 0, 0}, {5, 5, 0}, {Group::text(8, "GONE")});
  EXPECT_TRUE(blank(Picture::of(d)));
}

// Each case hides a red line from (-50, 0) to (50, 0) in its own way; a
// black diagonal stays in sight.
TEST(PictureVisibility, HiddenEntitiesDrawNothing) {
  struct Case {
    const char* how;
    std::function<void(Drawing&)> make;
  };
  auto red = [](std::vector<Group> more) {
    more.push_back(Group::integer(62, 1));
    return more;
  };
  Point a{-50, 0, 0}, b{50, 0, 0};
  std::vector<Case> cases = {
      {"a frozen layer", [&](Drawing& d) { layer(d, "F", 1, 1); line(d, a, b, red({Group::text(8, "F")})); }},
      {"a layer that is off", [&](Drawing& d) { layer(d, "OFF", -1); line(d, a, b, {Group::text(8, "OFF")}); }},
      {"an erased entity", [&](Drawing& d) { d.set_erased(line(d, a, b, red({})), true); }},
      {"paper space", [&](Drawing& d) { line(d, a, b, red({Group::integer(67, 1)})); }},
      {"an insert on a frozen layer",
       [&](Drawing& d) {
         layer(d, "F", 3, 1);
         d.add_block("B");
         line(d, a, b, red({}), "B");
         add(d, {Group::text(0, "INSERT"), Group::text(2, "B"), Group::point(10, {}), Group::text(8, "F")});
       }},
      {"layer 0 in an insert on a layer that is off",
       [&](Drawing& d) {
         layer(d, "OFF", -1);
         d.add_block("B");
         line(d, a, b, {}, "B");
         add(d, {Group::text(0, "INSERT"), Group::text(2, "B"), Group::point(10, {}), Group::text(8, "OFF")});
       }},
      {"a frozen layer inside a block",
       [&](Drawing& d) {
         layer(d, "F", 1, 1);
         d.add_block("B");
         line(d, a, b, red({Group::text(8, "F")}), "B");
         add(d, {Group::text(0, "INSERT"), Group::text(2, "B"), Group::point(10, {})});
       }},
      {"a block that inserts itself draws once",
       [&](Drawing& d) {
         d.add_block("B");
         line(d, a, b, red({Group::integer(62, 0)}), "B");
         add(d, {Group::text(0, "INSERT"), Group::text(2, "B"), Group::point(10, {0, 200, 0})}, "B");
         add(d, {Group::text(0, "INSERT"), Group::text(2, "B"), Group::point(10, {0, 400, 0}), Group::integer(62, 3)});
       }},
  };
  for (const Case& c : cases) {
    Drawing d = Drawing::new_drawing();
    line(d, {-100, -100, 0}, {100, 100, 0});
    c.make(d);
    Picture p = Picture::of(d);
    EXPECT_FALSE(colour_near(p, {-25, 0, 0}, RED, 2)) << c.how;
    EXPECT_TRUE(colour_near(p, {50, 50, 0}, BLACK)) << c.how;
  }
  // The self-inserting block: its line at the insert (BYBLOCK: green) is
  // there, the copy it would insert inside itself is not.
  Drawing d = Drawing::new_drawing();
  cases.back().make(d);
  add(d, {Group::text(0, "POINT"), Group::point(10, {-100, 0, 0})});
  add(d, {Group::text(0, "POINT"), Group::point(10, {100, 800, 0})});
  Picture p = Picture::of(d);
  EXPECT_TRUE(colour_near(p, {-25, 400, 0}, GREEN));
  EXPECT_FALSE(colour_near(p, {-25, 600, 0}, GREEN, 3));
}

// Each case fills a SOLID, so that the middle of the picture has the
// entity's colour exactly.
TEST(PictureColours, EntitiesAndLayersGiveTheColour) {
  struct Case {
    const char* how;
    std::vector<Group> groups;  // of the solid
    Rgb want;
  };
  std::vector<Case> cases = {
      {"BYLAYER takes the layer's colour", {Group::text(8, "BLUE")}, BLUE},
      {"no colour is BYLAYER", {Group::text(8, "BLUE"), Group::integer(62, 256)}, BLUE},
      {"an index colour", {Group::text(8, "BLUE"), Group::integer(62, 3)}, GREEN},
      {"a true colour wins over the index", {Group::integer(62, 1), Group::integer(420, 0x336699)}, {0x33, 0x66, 0x99}},
      {"colour 7 is drawn dark", {Group::integer(62, 7)}, BLACK},
      {"layer 0 is white, drawn dark", {}, BLACK},
      {"BYBLOCK outside a block is drawn dark", {Group::integer(62, 0)}, BLACK},
      {"a layer's true colour", {Group::text(8, "TEAL")}, {0, 128, 128}},
  };
  for (const Case& c : cases) {
    Drawing d = Drawing::new_drawing();
    layer(d, "BLUE", 5);
    layer(d, "TEAL", 1);
    dwg::Tags teal = d.record(d.table_entry("LAYER", "TEAL")).tags;
    teal.push_back({420, std::to_string(0x008080)});
    d.set_tags(d.table_entry("LAYER", "TEAL"), teal);
    std::vector<Group> solid{Group::text(0, "SOLID"), Group::point(10, {0, 0, 0}), Group::point(11, {100, 0, 0}),
                             Group::point(12, {0, 100, 0}), Group::point(13, {100, 100, 0})};
    solid.insert(solid.end(), c.groups.begin(), c.groups.end());
    add(d, solid);
    Picture p = Picture::of(d);
    EXPECT_EQ(p.pixel(p.width() / 2, p.height() / 2), c.want) << c.how << ": "
                                                              << show(p.pixel(p.width() / 2, p.height() / 2));
  }
}

// A block with its base point at (10, 10): a BYBLOCK line along its X
// axis, a BYLAYER line on layer 0 along its Y axis, an attribute
// definition; inserted at (100, 50), turned a quarter, scaled 2, red, on
// layer BLUE, in two columns 30 apart, with an attribute.
TEST(PictureInserts, BlockContentsAreDrawnTransformed) {
  Drawing d = Drawing::new_drawing();
  layer(d, "BLUE", 5);
  d.add_block("FLAG", {10, 10, 0});
  line(d, {10, 10, 0}, {20, 10, 0}, {Group::integer(62, 0)}, "FLAG");
  line(d, {10, 10, 0}, {10, 15, 0}, {}, "FLAG");
  add(d, {Group::text(0, "ATTDEF"), Group::point(10, {30, 30, 0}), Group::real(40, 5), Group::text(1, "WWWW"),
          Group::text(2, "TAG"), Group::text(3, "Tag?")}, "FLAG");
  add(d, {Group::text(0, "INSERT"), Group::integer(66, 1), Group::text(2, "FLAG"), Group::point(10, {100, 50, 0}),
          Group::real(41, 2), Group::real(42, 2), Group::real(50, 90), Group::integer(62, 1), Group::text(8, "BLUE"),
          Group::integer(70, 2), Group::real(44, 30)});
  add(d, {Group::text(0, "ATTRIB"), Group::point(10, {0, 0, 0}), Group::real(40, 5), Group::text(1, "WWWW"),
          Group::text(2, "TAG"), Group::integer(62, 3)});
  add(d, {Group::text(0, "SEQEND")});
  frame(d);
  Picture p = Picture::of(d);
  // X of the block: 20 long, up the page from the insertion point.
  for (double y : {52.0, 60.0, 68.0}) EXPECT_TRUE(colour_near(p, {100, y, 0}, RED)) << y;
  EXPECT_FALSE(colour_near(p, {110, 50, 0}, RED, 2)) << "unturned";
  // Y of the block: 10 long, to the left; layer 0 is the insert's layer.
  EXPECT_TRUE(colour_near(p, {95, 50, 0}, BLUE));
  EXPECT_FALSE(colour_near(p, {100, 40, 0}, BLUE, 2));
  // The second column: 30 along the insert's turned X axis.
  EXPECT_TRUE(colour_near(p, {100, 90, 0}, RED));
  EXPECT_TRUE(colour_near(p, {95, 80, 0}, BLUE));
  // The attribute stands where it is; the definition is not drawn.
  auto ink_in = [&](double x0, double y0, double x1, double y1) {
    for (int y = static_cast<int>(p.view().pixel_y(y1)); y <= static_cast<int>(p.view().pixel_y(y0)); ++y)
      for (int x = static_cast<int>(p.view().pixel_x(x0)); x <= static_cast<int>(p.view().pixel_x(x1)); ++x)
        if (p.pixel(x, y) != WHITE) return true;
    return false;
  };
  EXPECT_TRUE(ink_in(0, 0, 12, 5));
  EXPECT_TRUE(colour_near(p, {1, 2.5, 0}, GREEN, 3)) << "the attribute's own colour";
  // The definition's text would run up from (60, 90) and (60, 120).
  EXPECT_FALSE(ink_in(45, 92, 59, 118)) << "where the definition would be";
}

// Each case draws one red entity in the frame from (-120, -120) to (120,
// 120) and names points on it and points off it.
TEST(PictureCurves, EntitiesAreDrawnWhereTheirGeometrySays) {
  struct Case {
    const char* what;
    std::function<void(Drawing&)> make;
    std::vector<Point> on, off;
  };
  auto entity = [](std::vector<Group> g) {
    g.push_back(Group::integer(62, 1));
    return [g](Drawing& d) { add(d, g); };
  };
  double r = 40 / std::sqrt(2.0);
  std::vector<Case> cases = {
      {"an arc, counter-clockwise from 0 to 90 degrees",
       entity({Group::text(0, "ARC"), Group::point(10, {0, 0, 0}), Group::real(40, 40), Group::real(50, 0),
               Group::real(51, 90)}),
       {{40, 0, 0}, {r, r, 0}, {0, 40, 0}}, {{-r, -r, 0}, {-40, 0, 0}}},
      {"a circle seen from below: its object X axis is world -X",
       entity({Group::text(0, "CIRCLE"), Group::point(10, {60, 0, 0}), Group::real(40, 20),
               Group::point(210, {0, 0, -1})}),
       {{-80, 0, 0}, {-40, 0, 0}, {-60, 20, 0}}, {{40, 0, 0}, {80, 0, 0}}},
      {"a circle upright in the YZ plane is a line across Y",
       entity({Group::text(0, "CIRCLE"), Group::point(10, {0, 0, 30}), Group::real(40, 50),
               Group::point(210, {1, 0, 0})}),
       {{30, -45, 0}, {30, 0, 0}, {30, 45, 0}}, {{0, 0, 0}, {80, 0, 0}}},
      {"an arc seen from below turns clockwise on the page",
       entity({Group::text(0, "ARC"), Group::point(10, {0, 0, 0}), Group::real(40, 40), Group::real(50, 0),
               Group::real(51, 90), Group::point(210, {0, 0, -1})}),
       {{-40, 0, 0}, {-r, r, 0}}, {{40, 0, 0}, {r, r, 0}}},
      {"half an ellipse, parameters 0 to pi",
       entity({Group::text(0, "ELLIPSE"), Group::point(10, {0, 0, 0}), Group::point(11, {80, 0, 0}),
               Group::real(40, 0.5), Group::real(41, 0), Group::real(42, M_PI)}),
       {{80, 0, 0}, {0, 40, 0}, {-80, 0, 0}}, {{0, -40, 0}, {0, 80, 0}}},
      {"a full ellipse along a slanted axis",
       entity({Group::text(0, "ELLIPSE"), Group::point(10, {0, 0, 0}), Group::point(11, {60, 60, 0}),
               Group::real(40, 0.25)}),
       {{60, 60, 0}, {-60, -60, 0}, {-15, 15, 0}}, {{0, 0, 0}, {60, -60, 0}}},
      {"a polyline bulge of 1 is a half circle to the right of its way",
       entity({Group::text(0, "LWPOLYLINE"), Group::point(10, {-80, 0, 0}), Group::real(42, 1),
               Group::point(10, {80, 0, 0})}),
       {{0, -80, 0}, {-80, 0, 0}, {80, 0, 0}}, {{0, 80, 0}, {0, 0, 0}}},
      {"a bulge of 0.5 rises a quarter of the chord, to the right",
       entity({Group::text(0, "LWPOLYLINE"), Group::point(10, {-80, 0, 0}), Group::real(42, 0.5),
               Group::point(10, {80, 0, 0})}),
       {{0, -40, 0}}, {{0, 40, 0}, {0, 0, 0}}},
      {"a bulge of -2 is the greater part of a circle, to the left",
       entity({Group::text(0, "LWPOLYLINE"), Group::point(10, {-40, 0, 0}), Group::real(42, -2),
               Group::point(10, {40, 0, 0})}),
       {{0, 80, 0}, {-50, 30, 0}, {50, 30, 0}}, {{0, -20, 0}, {0, 0, 0}}},
      {"a closed polyline of two bulged segments is a circle",
       entity({Group::text(0, "LWPOLYLINE"), Group::integer(70, 1), Group::point(10, {-50, 0, 0}), Group::real(42, -1),
               Group::point(10, {50, 0, 0}), Group::real(42, -1)}),
       {{0, 50, 0}, {0, -50, 0}}, {{0, 0, 0}}},
      {"an old-style polyline with its vertices",
       [](Drawing& d) {
         add(d, {Group::text(0, "POLYLINE"), Group::integer(66, 1), Group::integer(70, 1), Group::integer(62, 1)});
         for (Point v : {Point{-80, -80, 0}, Point{80, -80, 0}, Point{0, 80, 0}})
           add(d, {Group::text(0, "VERTEX"), Group::point(10, v)});
         add(d, {Group::text(0, "SEQEND")});
       },
       {{0, -80, 0}, {40, 0, 0}, {-40, 0, 0}}, {{0, 0, 0}}},
      {"a 3D polyline lies flat on the picture",
       [](Drawing& d) {
         add(d, {Group::text(0, "POLYLINE"), Group::integer(66, 1), Group::integer(70, 8), Group::integer(62, 1)});
         for (Point v : {Point{-80, 0, 50}, Point{80, 0, -50}})
           add(d, {Group::text(0, "VERTEX"), Group::point(10, v), Group::integer(70, 32)});
         add(d, {Group::text(0, "SEQEND")});
       },
       {{-60, 0, 0}, {60, 0, 0}}, {{0, 40, 0}}},
      {"a quadratic B-spline passes between its control points",
       entity({Group::text(0, "SPLINE"), Group::integer(71, 2), Group::real(40, 0), Group::real(40, 0),
               Group::real(40, 0), Group::real(40, 1), Group::real(40, 1), Group::real(40, 1),
               Group::point(10, {-80, 0, 0}), Group::point(10, {0, 80, 0}), Group::point(10, {80, 0, 0})}),
       {{-80, 0, 0}, {0, 40, 0}, {80, 0, 0}}, {{0, 80, 0}, {0, 0, 0}}},
      {"a weighted control point pulls a rational spline towards it",
       entity({Group::text(0, "SPLINE"), Group::integer(70, 4), Group::integer(71, 2), Group::real(40, 0),
               Group::real(40, 0), Group::real(40, 0), Group::real(40, 1), Group::real(40, 1), Group::real(40, 1),
               Group::real(41, 1), Group::real(41, 3), Group::real(41, 1), Group::point(10, {-80, 0, 0}),
               Group::point(10, {0, 80, 0}), Group::point(10, {80, 0, 0})}),
       {{0, 60, 0}}, {{0, 40, 0}}},
      {"a spline of fit points only passes through them",
       entity({Group::text(0, "SPLINE"), Group::integer(71, 3), Group::point(11, {-80, 0, 0}),
               Group::point(11, {0, 60, 0}), Group::point(11, {80, 0, 0})}),
       {{-80, 0, 0}, {0, 60, 0}, {80, 0, 0}}, {{0, 0, 0}}},
      {"a solid is filled, its third and fourth corners crossed",
       entity({Group::text(0, "SOLID"), Group::point(10, {-50, -50, 0}), Group::point(11, {50, -50, 0}),
               Group::point(12, {-50, 50, 0}), Group::point(13, {50, 50, 0})}),
       {{0, 0, 0}, {-45, 0, 0}, {45, 0, 0}, {0, 45, 0}}, {{70, 0, 0}}},
      {"a 3D face's edges, without the hidden second one",
       entity({Group::text(0, "3DFACE"), Group::point(10, {-50, -50, 0}), Group::point(11, {50, -50, 0}),
               Group::point(12, {50, 50, 0}), Group::point(13, {-50, 50, 0}), Group::integer(70, 2)}),
       {{0, -50, 0}, {0, 50, 0}, {-50, 0, 0}}, {{0, 0, 0}, {50, 0, 0}}},
  };
  for (const Case& c : cases) {
    Drawing d = Drawing::new_drawing();
    frame(d);
    c.make(d);
    Picture p = Picture::of(d);
    for (const Point& at : c.on) EXPECT_TRUE(colour_near(p, at, RED)) << c.what << " at " << at.x << "," << at.y;
    for (const Point& at : c.off)
      EXPECT_FALSE(colour_near(p, at, RED, 2)) << c.what << " not at " << at.x << "," << at.y;
  }
}

// TEXT and MTEXT: ink where the line stands, turned with the rotation.
TEST(PictureText, LinesStandAtTheirInsertionPointTurnedByTheirRotation) {
  struct Case {
    const char* what;
    std::vector<Group> groups;
    Point inked, empty;  // the middle of a letter; where the text is not
  };
  std::vector<Case> cases = {
      {"TEXT along X", {Group::text(0, "TEXT"), Group::point(10, {0, 0, 0}), Group::real(40, 20), Group::text(1, "IIIII")},
       {3, 10, 0}, {3, -30, 0}},
      {"TEXT turned a quarter",
       {Group::text(0, "TEXT"), Group::point(10, {0, 0, 0}), Group::real(40, 20), Group::real(50, 90),
        Group::text(1, "IIIII")},
       {-10, 3, 0}, {3, 10, 0}},
      {"TEXT centred on its second alignment point",
       {Group::text(0, "TEXT"), Group::point(10, {-90, -90, 0}), Group::real(40, 20), Group::text(1, "IIIII"),
        Group::integer(72, 1), Group::point(11, {0, 0, 0})},
       {0, 10, 0}, {-87, -80, 0}},
      {"TEXT right and top on its second alignment point",
       {Group::text(0, "TEXT"), Group::point(10, {-90, -90, 0}), Group::real(40, 20), Group::text(1, "IIIII"),
        Group::integer(72, 2), Group::integer(73, 3), Group::point(11, {0, 0, 0})},
       {-3, -10, 0}, {3, 10, 0}},
      {"MTEXT hangs below its top left corner",
       {Group::text(0, "MTEXT"), Group::point(10, {0, 0, 0}), Group::real(40, 20), Group::text(1, "{\\H2;IIIII}")},
       {3, -10, 0}, {3, 10, 0}},
      {"MTEXT turned a quarter hangs to the right of its corner",
       {Group::text(0, "MTEXT"), Group::point(10, {0, 0, 0}), Group::real(40, 20), Group::real(50, 90),
        Group::text(1, "IIIII")},
       {10, 3, 0}, {3, -10, 0}},
      {"MTEXT along its X direction, which wins over the rotation",
       {Group::text(0, "MTEXT"), Group::point(10, {0, 0, 0}), Group::real(40, 20), Group::real(50, 90),
        Group::point(11, {0, -1, 0}), Group::text(1, "IIIII")},
       {-10, -3, 0}, {10, 3, 0}},
      {"MTEXT of two lines", {Group::text(0, "MTEXT"), Group::point(10, {0, 0, 0}), Group::real(40, 20),
                              Group::integer(71, 7), Group::text(1, "I\\PIIIII")},
       {3, 43, 0}, {20, 43, 0}},
  };
  for (const Case& c : cases) {
    Drawing d = Drawing::new_drawing();
    frame(d);
    std::vector<Group> g = c.groups;
    g.push_back(Group::integer(62, 1));
    add(d, g);
    Picture p = Picture::of(d);
    EXPECT_TRUE(colour_near(p, c.inked, RED, 3)) << c.what;
    EXPECT_FALSE(colour_near(p, c.empty, RED, 3)) << c.what;
  }
}

// Drawings no one would make on purpose still give a picture.
TEST(PictureLimits, OutlandishDrawingsStillGiveAPicture) {
  // An array of 32767 by 32767 cells of an empty block ends at the budget.
  Drawing arrays = Drawing::new_drawing();
  arrays.add_block("EMPTY");
  add(arrays, {Group::text(0, "INSERT"), Group::text(2, "EMPTY"), Group::point(10, {}), Group::integer(70, 32767),
               Group::integer(71, 32767), Group::real(44, 1), Group::real(45, 1)});
  line(arrays, {0, 0, 0}, {10, 10, 0});
  picture::Scene scene = picture::model_space_scene(arrays);
  EXPECT_TRUE(scene.truncated);
  EXPECT_TRUE(scene.strokes.empty()) << "the line after the insert is beyond the budget";

  // Coordinates at the ends of the doubles' range, and angles whose
  // difference overflows.
  Drawing far = Drawing::new_drawing();
  line(far, {-1.7e308, -1.7e308, 0}, {1.7e308, 1.7e308, 0});
  EXPECT_TRUE(blank(Picture::of(far, 32)));
  Drawing wide = Drawing::new_drawing();
  add(wide, {Group::text(0, "ELLIPSE"), Group::point(10, {0, 0, 0}), Group::point(11, {10, 0, 0}), Group::real(40, 1),
             Group::real(41, -1.7e308), Group::real(42, 1.7e308), Group::integer(62, 1)});
  Picture arc = Picture::of(wide, 64);
  EXPECT_TRUE(colour_near(arc, {-10, 0, 0}, RED) && colour_near(arc, {10, 0, 0}, RED)) << "a full circle";
}

TEST(PicturePalette, IndexColours) {
  struct Case {
    int index;
    Rgb want;
  };
  for (Case c : std::vector<Case>{{1, {255, 0, 0}},     {2, {255, 255, 0}},   {3, {0, 255, 0}},
                                  {5, {0, 0, 255}},     {7, {255, 255, 255}}, {8, {128, 128, 128}},
                                  {9, {192, 192, 192}}, {10, {255, 0, 0}},    {11, {255, 127, 127}},
                                  {12, {165, 0, 0}},    {13, {165, 82, 82}},  {18, {38, 0, 0}},
                                  {30, {255, 127, 0}},  {40, {255, 191, 0}},  {50, {255, 255, 0}},
                                  {90, {0, 255, 0}},    {130, {0, 255, 255}}, {170, {0, 0, 255}},
                                  {210, {255, 0, 255}}, {240, {255, 0, 63}},  {250, {51, 51, 51}},
                                  {255, {255, 255, 255}}})
    EXPECT_EQ(picture::index_colour(c.index), c.want) << c.index << " gave "
                                                      << show(picture::index_colour(c.index).value_or(Rgb{}));
  for (int outside : {0, 256, -1}) EXPECT_FALSE(picture::index_colour(outside)) << outside;
  EXPECT_EQ(picture::true_colour(0x12AB34), (Rgb{0x12, 0xAB, 0x34}));
}

TEST(PictureTextCodes, FormattingCodesAreTakenOut) {
  struct Case {
    const char* raw;
    std::vector<std::string> lines;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", {"plain"}},
           {"one\\Ptwo\\Pthree", {"one", "two", "three"}},
           {"{\\fArial|b1;bold} and {\\H2.5x;\\C1;red}", {"bold and red"}},
           {"a\\~b \\\\ \\{c\\}", {"a b \\ {c}"}},
           {"\\S1^2; inch", {"1/2 inch"}},
           {"\\Lunder\\l \\Oover\\o", {"under over"}},
           {"\\pxi-3,l3;indented", {"indented"}},
           {"\\Q15;\\W0.8;\\T1.1;\\A1;set", {"set"}},
       })
    EXPECT_EQ(picture::mtext_lines(c.raw), c.lines) << c.raw;
  EXPECT_EQ(picture::plain_text("30%%d %%p0.5 %%c10 100%%% %%uunder%%u %%065"), "30\u00b0 \u00b10.5 \u230010 100% under A");
}

TEST(PictureCurveSampling, BulgesSplinesAndFitPoints) {
  // A bulge of 1 from (0,0) to (2,0) passes through (1,-1); -1 through (1,1).
  for (double bulge : {1.0, -1.0}) {
    std::vector<Point> pts = picture::bulged_points({{0, 0, 0}, {2, 0, 0}}, {bulge}, false);
    double lowest = 0;
    for (const Point& q : pts) {
      EXPECT_NEAR(std::hypot(q.x - 1, q.y), 1, 1e-9) << bulge;
      lowest = bulge > 0 ? std::min(lowest, q.y) : std::max(lowest, q.y);
    }
    EXPECT_NEAR(lowest, -bulge, 1e-3);
    EXPECT_EQ(pts.back(), (Point{2, 0, 0}));
  }
  // Knots that do not fit the control points give a clamped curve from
  // the first control point to the last.
  std::vector<Point> control{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};
  std::vector<Point> s = picture::spline_points(3, control, {0, 1}, {});
  EXPECT_NEAR(s.front().x, 0, 1e-12);
  EXPECT_NEAR(s.back().x, 4, 1e-12);
  EXPECT_NEAR(s[s.size() / 2].x, 2, 1e-9);
  EXPECT_NEAR(s[s.size() / 2].y, 1.5, 1e-9);
  // Too few control points for the degree: the control polygon.
  EXPECT_EQ(picture::spline_points(3, {{0, 0, 0}, {1, 1, 0}}, {}, {}).size(), 2u);
  // A closed fit curve comes back to its first point.
  std::vector<Point> f = picture::fit_curve_points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
  EXPECT_EQ(f.back(), (Point{0, 0, 0}));
}

std::string scratch_path(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/picture-test-" + std::to_string(getpid()) + "-" + name;
}

std::uint32_t big_endian(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

TEST(PicturePng, WritesAPngOfThePictureOrSaysWhyNot) {
  Drawing d = Drawing::new_drawing();
  line(d, {0, 0, 0}, {30, 10, 0}, {Group::integer(62, 1)});
  Picture p = Picture::of(d, 200);
  std::string path = scratch_path("out.png");
  p.write_png(path);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  ASSERT_GT(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian(bytes, 16), 200u);
  EXPECT_EQ(big_endian(bytes, 20), static_cast<std::uint32_t>(p.height()));

  std::string nowhere = scratch_path("no/such/dir.png");
  try {
    p.write_png(nowhere);
    ADD_FAILURE() << "wrote into a missing directory";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), nowhere + ": cannot write: No such file or directory");
  }
}

}  // namespace
