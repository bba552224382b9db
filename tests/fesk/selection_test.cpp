// fesk's selection sets and ssget's modes and filters.
#include "host/selection.h"
#include "host/wildcard.h"
#include "tests/fesk/drawing_fixture.h"
#include "tests/fesk/input_fixture.h"

namespace fesk_test {
namespace {

using P = dwg::Point;

std::int32_t length(const Name& set) {
  std::int32_t n = -1;
  EXPECT_EQ(ads_sslength(set, &n), RTNORM);
  return n;
}

short errno_now() {
  resbuf rb{};
  ads_getvar("ERRNO", &rb);
  return rb.value.short_int;
}

// A small drawing: two lines on WALLS, a red circle, a blue circle on
// DOORS with extended data of FESK_APP.
class SelectionTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    wall1 = make_line({0, 0, 0}, {10, 0, 0}, "WALLS");
    wall2 = make_line({0, 5, 0}, {10, 5, 0}, "WALLS");
    red = make_circle({20, 20, 0}, 1, 1);
    ads_regapp("FESK_APP");
    Chain c = chain({{0, "CIRCLE"}, {8, "DOORS"}, {10, P{30, 0, 0}}, {40, 2.0}, {62, 5}, {-3}, {1001, "FESK_APP"},
                     {1000, "tag"}});
    EXPECT_EQ(ads_entmakex(c.get(), blue), RTNORM);
  }

  // The members of a selection with a filter, ads_ssget's status aside.
  int select(const char* mode, const std::vector<Item>& filter, Name& set, const double* p1 = nullptr,
             const double* p2 = nullptr) {
    Chain f = chain(filter);
    return ads_ssget(mode, p1, p2, f.get(), set);
  }

  Name wall1, wall2, red, blue;
};

TEST_F(SelectionTest, FilterListsOfAllEntities) {
  struct Case {
    const char* what;
    std::vector<Item> filter;
    int selected;  // 0: ads_ssget finds nothing
  } cases[] = {
      {"everything", {}, 4},
      {"a type", {{0, "CIRCLE"}}, 2},
      {"types by wildcard", {{0, "LINE,CIRC*"}}, 4},
      {"a negated pattern", {{0, "~LINE"}}, 2},
      {"a layer, any case", {{8, "walls"}}, 2},
      {"the default colour of a line", {{0, "LINE"}, {62, 256}}, 2},
      {"two tests together", {{0, "CIRCLE"}, {8, "DOORS"}}, 1},
      {"nothing matches", {{8, "NOSUCH"}}, 0},
      {"relational on a real", {{-4, ">"}, {40, 1.5}}, 1},
      {"relational on a colour", {{-4, "<="}, {62, 5}}, 2},
      {"bitwise and", {{-4, "&"}, {62, 4}}, 1},
      {"not equal", {{-4, "!="}, {8, "WALLS"}}, 2},
      {"a point by coordinates", {{0, "LINE"}, {-4, "*,>,*"}, {10, P{0, 1, 0}}}, 1},
      {"<OR", {{-4, "<OR"}, {8, "DOORS"}, {62, 1}, {-4, "OR>"}}, 2},
      {"<NOT", {{-4, "<NOT"}, {0, "LINE"}, {-4, "NOT>"}}, 2},
      {"<XOR", {{-4, "<XOR"}, {0, "CIRCLE"}, {62, 5}, {-4, "XOR>"}}, 1},
      {"<AND inside <OR",
       {{-4, "<OR"}, {-4, "<AND"}, {0, "LINE"}, {-4, "*,<,*"}, {10, P{0, 1, 0}}, {-4, "AND>"}, {62, 5}, {-4, "OR>"}},
       2},
      {"an application's extended data", {{-3}, {1001, "FESK_APP"}}, 1},
      {"applications by wildcard", {{-3}, {1001, "FESK*"}}, 1},
      {"an application nobody used", {{-3}, {1001, "OTHER"}}, 0},
  };
  for (const Case& c : cases) {
    Name set;
    int status = select("X", c.filter, set);
    if (c.selected == 0) {
      EXPECT_EQ(status, RTERROR) << c.what;
      continue;
    }
    ASSERT_EQ(status, RTNORM) << c.what;
    EXPECT_EQ(length(set), c.selected) << c.what;
    ads_ssfree(set);
  }
  EXPECT_EQ(fesk::selection_sets_held(), 0u);
}

TEST_F(SelectionTest, BadFilterListsAreRefused) {
  std::vector<std::vector<Item>> bad = {
      {{-4, "<OR"}, {0, "LINE"}},                                  // never closed
      {{0, "LINE"}, {-4, "OR>"}},                                  // closed, never opened
      {{-4, "<AND"}, {0, "LINE"}, {-4, "OR>"}},                    // closed by another word
      {{-4, "<XOR"}, {0, "LINE"}, {8, "0"}, {62, 1}, {-4, "XOR>"}},  // XOR of three
      {{-4, "<NOT"}, {0, "LINE"}, {8, "0"}, {-4, "NOT>"}},         // NOT of two
      {{-4, "<OR"}, {-4, "OR>"}},                                  // empty
      {{-4, "~~"}, {62, 1}},                                       // no such operator
      {{-4, ">"}},                                                 // operator without a test
      {{-4, "&"}, {8, "0"}},                                       // bitwise test of a text
  };
  for (const auto& filter : bad) {
    Name set;
    EXPECT_EQ(select("X", filter, set), RTERROR) << filter.size() << " groups";
  }
  EXPECT_EQ(fesk::selection_sets_held(), 0u);
}

TEST_F(SelectionTest, WindowsPreviousLastAndImplied) {
  const double a[3] = {-1, -1, 0}, b[3] = {11, 6, 0}, c[3] = {5, 3, 0}, far[3] = {100, 100, 0};
  Name window, crossing, none;
  ASSERT_EQ(ads_ssget("W", a, b, nullptr, window), RTNORM);
  EXPECT_EQ(length(window), 2) << "both walls lie inside";
  EXPECT_EQ(ads_ssmemb(wall1, window), RTNORM);
  EXPECT_EQ(ads_ssmemb(red, window), RTERROR);
  ASSERT_EQ(ads_ssget("_c", a, c, nullptr, crossing), RTNORM);
  EXPECT_EQ(length(crossing), 1) << "the window meets the first wall only";
  EXPECT_EQ(ads_ssget("W", a, c, nullptr, none), RTERROR) << "no wall lies inside the half window";
  EXPECT_EQ(ads_ssget("W", far, far, nullptr, none), RTERROR);
  EXPECT_EQ(ads_ssget("W", a, nullptr, nullptr, none), RTERROR) << "a window needs two corners";

  Name previous;
  ASSERT_EQ(ads_ssget("P", nullptr, nullptr, nullptr, previous), RTNORM);
  EXPECT_EQ(length(previous), 1) << "the last selection made";
  Name last;
  ASSERT_EQ(ads_ssget("L", nullptr, nullptr, nullptr, last), RTNORM);
  Name named;
  ASSERT_EQ(ads_ssname(last, 0, named), RTNORM);
  EXPECT_EQ(named, blue);

  // No mode and a point: the topmost entity whose extents hold it.
  const double on_red[3] = {20.5, 20, 0};
  Name picked;
  ASSERT_EQ(ads_ssget(nullptr, on_red, nullptr, nullptr, picked), RTNORM);
  ASSERT_EQ(ads_ssname(picked, 0, named), RTNORM);
  EXPECT_EQ(named, red);
  {
    Scripted no_answers({});
    EXPECT_EQ(ads_ssget(nullptr, nullptr, nullptr, nullptr, none), RTCAN) << "no input to select with";
  }

  // The implied selection is what sssetfirst made it.
  Name implied;
  EXPECT_EQ(ads_ssget("I", nullptr, nullptr, nullptr, implied), RTERROR);
  ASSERT_EQ(ads_sssetfirst(nullptr, window), RTNORM);
  ASSERT_EQ(ads_ssget("I", nullptr, nullptr, nullptr, implied), RTNORM);
  EXPECT_EQ(length(implied), 2);
  resbuf *gripped = nullptr, *first = nullptr;
  ASSERT_EQ(ads_ssgetfirst(&gripped, &first), RTNORM);
  EXPECT_EQ(gripped, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, RT_SELSET);
  EXPECT_EQ(length(Name{{first->value.name[0], first->value.name[1]}}), 2);
  ads_ssfree(first->value.name);
  ads_relrb(first);
  ASSERT_EQ(ads_sssetfirst(nullptr, nullptr), RTNORM);
  EXPECT_EQ(ads_ssget("I", nullptr, nullptr, nullptr, implied), RTERROR);

  // Erased members are not selected again by "P".
  ASSERT_EQ(ads_entdel(wall1), RTNORM);
  Name survivors;
  ASSERT_EQ(ads_ssget("P", nullptr, nullptr, nullptr, survivors), RTNORM);
  EXPECT_EQ(length(survivors), 1);
  ASSERT_EQ(ads_entdel(wall2), RTNORM);
  EXPECT_EQ(ads_ssget("P", nullptr, nullptr, nullptr, none), RTERROR);
}

TEST_F(SelectionTest, SetsAreEditedAndTellHowMembersCame) {
  Name set;
  ASSERT_EQ(ads_ssadd(nullptr, nullptr, set), RTNORM);
  EXPECT_EQ(length(set), 0);
  Name same;
  ASSERT_EQ(ads_ssadd(wall1, set, same), RTNORM);
  EXPECT_EQ(same, set);
  ASSERT_EQ(ads_ssadd(wall1, set, same), RTNORM);
  ASSERT_EQ(ads_ssadd(red, set, same), RTNORM);
  EXPECT_EQ(length(set), 2) << "a member is added once";
  Name second;
  ASSERT_EQ(ads_ssname(set, 1, second), RTNORM);
  EXPECT_EQ(second, red);
  EXPECT_EQ(ads_ssname(set, 2, second), RTERROR);
  EXPECT_EQ(ads_ssname(set, -1, second), RTERROR);
  ASSERT_EQ(ads_ssdel(wall1, set), RTNORM);
  EXPECT_EQ(ads_ssdel(wall1, set), RTERROR) << "no member any more";
  EXPECT_EQ(ads_ssmemb(wall1, set), RTERROR);
  EXPECT_EQ(length(set), 1);
  Name bogus{{999999, 1}};
  EXPECT_EQ(ads_ssadd(bogus, set, same), RTERROR);

  Name with_one;
  ASSERT_EQ(ads_ssadd(blue, nullptr, with_one), RTNORM);
  EXPECT_EQ(length(with_one), 1);

  resbuf* how = nullptr;
  ASSERT_EQ(ads_ssnamex(&how, set, -1), RTNORM);
  Chain kept(how);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->type, RT_LB);
  EXPECT_EQ(kept->next->value.short_int, 0);
  EXPECT_EQ(kept->next->next->type, RT_ENTITY);
  EXPECT_EQ(count(kept.get(), RT_LB), 1);
  const double a[3] = {-1, -1, 0}, b[3] = {11, 6, 0};
  Name window;
  ASSERT_EQ(ads_ssget("W", a, b, nullptr, window), RTNORM);
  ASSERT_EQ(ads_ssnamex(&how, window, 1), RTNORM);
  Chain by_window(how);
  EXPECT_EQ(count(by_window.get(), RT_LB), 1);
  EXPECT_EQ(by_window->next->value.short_int, 2) << "selected by window";
  EXPECT_EQ(ads_ssnamex(&how, window, 5), RTERROR);

  // A set given back names nothing, and its slot is taken again under
  // another name.
  ASSERT_EQ(ads_ssfree(set), RTNORM);
  EXPECT_EQ(ads_ssfree(set), RTERROR);
  std::int32_t n;
  EXPECT_EQ(ads_sslength(set, &n), RTERROR);
  Name next;
  ASSERT_EQ(ads_ssadd(nullptr, nullptr, next), RTNORM);
  EXPECT_FALSE(next == set);
  EXPECT_EQ(ads_ssmemb(red, set), RTERROR);
}

TEST_F(SelectionTest, TheNumberOfSetsIsLimited) {
  std::vector<Name> held;
  Name set;
  while (ads_ssadd(nullptr, nullptr, set) == RTNORM) {
    held.push_back(set);
    ASSERT_LE(held.size(), fesk::MAX_SELECTION_SETS);
  }
  EXPECT_EQ(held.size(), fesk::MAX_SELECTION_SETS);
  EXPECT_EQ(errno_now(), 3) << "no set is left";
  EXPECT_EQ(set, Name{});
  EXPECT_EQ(ads_ssget("X", nullptr, nullptr, nullptr, set), RTERROR);
  ASSERT_EQ(ads_ssfree(held.back()), RTNORM);
  held.pop_back();
  EXPECT_EQ(ads_ssget("X", nullptr, nullptr, nullptr, set), RTNORM);
  held.push_back(set);
  for (const Name& s : held) EXPECT_EQ(ads_ssfree(s), RTNORM);
  EXPECT_EQ(fesk::selection_sets_held(), 0u);
  resbuf rb{};
  rb.type = RT_SHORT;
  ads_setvar("ERRNO", &rb);
}

TEST_F(SelectionTest, SetsOfAnEarlierDrawingNameNothing) {
  Name set;
  ASSERT_EQ(ads_ssget("X", nullptr, nullptr, nullptr, set), RTNORM);
  fesk::new_drawing();
  std::int32_t n;
  EXPECT_EQ(ads_sslength(set, &n), RTERROR);
  EXPECT_EQ(fesk::selection_sets_held(), 0u);
  EXPECT_EQ(ads_ssget("P", nullptr, nullptr, nullptr, set), RTERROR) << "no previous selection in this drawing";
}

// Shapes whose extents say otherwise than their outlines: a diagonal line,
// a circle, a quarter arc, a light-weight polyline bowed by a bulge into a
// half circle below its chord, and a text (tested by its extents).
class PathSelectionTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    names = {{"diagonal", make_line({0, 0, 0}, {10, 10, 0})}, {"circle", make_circle({20, 0, 0}, 2)}};
    add("arc", {{0, "ARC"}, {10, P{40, 0, 0}}, {40, 2.0}, {50, 0.0}, {51, 90.0}});
    add("bowed", {{0, "LWPOLYLINE"}, {90, 2}, {10, P{50, 0, 0}}, {42, 1.0}, {10, P{54, 0, 0}}});
    add("text", {{0, "TEXT"}, {10, P{60, 0, 0}}, {40, 1.0}, {1, "AB"}});
  }

  void add(const char* what, const std::vector<Item>& groups) {
    Name n;
    Chain c = chain(groups);
    ASSERT_EQ(ads_entmakex(c.get(), n), RTNORM) << what;
    names.emplace_back(what, n);
  }

  // What a selection by mode through the points holds, by the names of
  // the shapes, in drawing order ("" when ads_ssget finds nothing).
  std::string selected(const char* mode, const std::vector<P>& points) {
    std::vector<Item> items;
    for (const P& p : points) items.push_back({RT_POINT, p});
    Chain path = chain(items);
    Name set;
    if (ads_ssget(mode, path.get(), nullptr, nullptr, set) != RTNORM) return "";
    std::string out;
    for (const auto& [what, name] : names)
      if (ads_ssmemb(name, set) == RTNORM) out += (out.empty() ? "" : " ") + what;
    ads_ssfree(set);
    return out;
  }

  std::vector<std::pair<std::string, Name>> names;
};

TEST_F(PathSelectionTest, FencesCrossTheRealGeometry) {
  struct Case {
    const char* what;
    std::vector<P> fence;
    const char* selected;
  } cases[] = {
      {"across the diagonal", {{0, 10, 0}, {10, 0, 0}}, "diagonal"},
      {"through the diagonal's extents only", {{1, 9, 0}, {1, 11, 0}}, ""},
      {"into the circle", {{17, 0, 0}, {19, 0, 0}}, "circle"},
      {"inside the circle", {{19.5, 0, 0}, {20.5, 0, 0}}, ""},
      {"through a corner of the circle's extents", {{21.8, 1.8, 0}, {23, 3, 0}}, ""},
      {"across the arc", {{41, 1, 0}, {43, 1, 0}}, "arc"},
      {"across the arc's missing part", {{37, 1, 0}, {39, 1, 0}}, ""},
      {"touching the arc's end", {{42, -1, 0}, {42, 0, 0}}, "arc"},
      {"across the bulge", {{52, -3, 0}, {52, -1, 0}}, "bowed"},
      {"across the chord the bulge replaces", {{52, -0.5, 0}, {52, 0.5, 0}}, ""},
      {"across the text's extents", {{60.5, -1, 0}, {60.5, 2, 0}}, "text"},
      {"a path of three points", {{5, 4, 0}, {5, 6, 0}, {18.5, 0, 0}}, "diagonal circle"},
      {"one point is no fence", {{5, 5, 0}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(selected("F", c.fence), c.selected) << c.what;
  EXPECT_EQ(fesk::selection_sets_held(), 0u);
}

TEST_F(PathSelectionTest, PolygonsHoldOrMeetTheRealGeometry) {
  // A diamond about the circle that holds it but not its extents.
  const std::vector<P> diamond = {{20, -3, 0}, {23, 0, 0}, {20, 3, 0}, {17, 0, 0}};
  const std::vector<P> tight = {{20, -2.5, 0}, {22.5, 0, 0}, {20, 2.5, 0}, {17.5, 0, 0}};
  struct Case {
    const char* what;
    const char* mode;
    std::vector<P> polygon;
    const char* selected;
  } cases[] = {
      {"a diamond holding the circle", "WP", diamond, "circle"},
      {"a diamond the circle crosses", "WP", tight, ""},
      {"a diamond the circle crosses, crossing", "CP", tight, "circle"},
      {"the diamond, crossing", "CP", diamond, "circle"},
      {"a triangle in the diagonal's extents only", "CP", {{1, 8, 0}, {3, 8, 0}, {1, 10, 0}}, ""},
      {"a triangle inside the circle", "CP", {{19.5, -0.5, 0}, {20.5, -0.5, 0}, {20, 0.5, 0}}, ""},
      {"a triangle across the diagonal's end", "CP", {{9, 9.5, 0}, {11, 9.5, 0}, {10, 11, 0}}, "diagonal"},
      {"a box holding the bulge", "WP", {{49, -2.5, 0}, {55, -2.5, 0}, {55, 0.5, 0}, {49, 0.5, 0}}, "bowed"},
      {"a box holding the chord only", "WP", {{49, -1, 0}, {55, -1, 0}, {55, 0.5, 0}, {49, 0.5, 0}}, ""},
      {"a quarter arc inside a triangle", "WP", {{39, -1, 0}, {45, -1, 0}, {39, 5, 0}}, "arc"},
      {"everything", "WP", {{-1, -3, 0}, {70, -3, 0}, {70, 11, 0}, {-1, 11, 0}}, "diagonal circle arc bowed text"},
      {"an L around the text, the diagonal in its notch", "WP",
       {{-1, -3, 0}, {70, -3, 0}, {70, 5, 0}, {5, 5, 0}, {5, 11, 0}, {-1, 11, 0}}, "circle arc bowed text"},
      {"two points are no polygon", "CP", {{0, 0, 0}, {100, 100, 0}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(selected(c.mode, c.polygon), c.selected) << c.what;
}

TEST_F(PathSelectionTest, ClosedAndOldStylePolylines) {
  // A closed triangle, whose closing edge runs from (74,3) back to (70,0),
  // and a POLYLINE whose first vertex bows into a half circle above
  // (80,0)-(84,0).
  add("triangle", {{0, "LWPOLYLINE"}, {90, 3}, {70, 1}, {10, P{70, 0, 0}}, {10, P{74, 0, 0}}, {10, P{74, 3, 0}}});
  Chain head = chain({{0, "POLYLINE"}, {66, 1}, {70, 0}});
  Chain first = chain({{0, "VERTEX"}, {10, P{80, 0, 0}}, {42, -1.0}});
  Chain second = chain({{0, "VERTEX"}, {10, P{84, 0, 0}}});
  Chain end = chain({{0, "SEQEND"}});
  for (const Chain* part : {&head, &first, &second, &end}) ASSERT_EQ(ads_entmake(part->get()), RTNORM);
  Name pline;
  ASSERT_EQ(ads_entlast(pline), RTNORM);
  names.emplace_back("polyline", pline);
  struct Case {
    const char* what;
    const char* mode;
    std::vector<P> points;
    const char* selected;
  } cases[] = {
      {"across the closing edge only", "F", {{71, 2, 0}, {73, 0.5, 0}}, "triangle"},
      {"across the vertex's bulge", "F", {{82, 1, 0}, {82, 3, 0}}, "polyline"},
      {"below the chord the bulge replaces", "F", {{82, -1, 0}, {82, 0.5, 0}}, ""},
      {"a box holding the bulge", "WP", {{79, -0.5, 0}, {85, -0.5, 0}, {85, 2.5, 0}, {79, 2.5, 0}}, "polyline"},
  };
  for (const Case& c : cases) EXPECT_EQ(selected(c.mode, c.points), c.selected) << c.what;
}

TEST_F(PathSelectionTest, HowMembersCameAndWhatPathsAreRefused) {
  std::vector<Item> fence = {{RT_POINT, P{0, 10, 0}}, {RT_3DPOINT, P{10, 0, 5}}};
  Chain path = chain(fence);
  Name set;
  ASSERT_EQ(ads_ssget("_F", path.get(), nullptr, nullptr, set), RTNORM) << "3D points and the untranslated mode";
  resbuf* how = nullptr;
  ASSERT_EQ(ads_ssnamex(&how, set, 0), RTNORM);
  Chain kept(how);
  EXPECT_EQ(kept->next->value.short_int, 4) << "selected by fence";
  ads_ssfree(set);
  Chain bad = chain({{RT_POINT, P{0, 0, 0}}, {RT_SHORT, 1}, {RT_POINT, P{1, 1, 0}}});
  EXPECT_EQ(ads_ssget("F", bad.get(), nullptr, nullptr, set), RTERROR) << "a record that is no point";
  EXPECT_EQ(ads_ssget("WP", nullptr, nullptr, nullptr, set), RTERROR) << "no points";
  // A filter narrows a polygon's selection.
  Chain box = chain({{RT_POINT, P{-1, -3, 0}}, {RT_POINT, P{70, -3, 0}}, {RT_POINT, P{70, 11, 0}}, {RT_POINT, P{-1, 11, 0}}});
  Chain circles = chain({{0, "CIRCLE,ARC"}});
  ASSERT_EQ(ads_ssget("CP", box.get(), nullptr, circles.get(), set), RTNORM);
  EXPECT_EQ(length(set), 2);
  ads_ssfree(set);
}

TEST_F(PathSelectionTest, AllTakesModelSpaceOnLayersNotFrozen) {
  Chain ice = chain({{0, "LAYER"}, {2, "ICE"}, {70, 1}});
  Name made;
  ASSERT_EQ(ads_entmake(ice.get()), RTNORM);
  Name frozen = make_line({0, 0, 0}, {1, 1, 0}, "ICE");
  Chain paper = chain({{0, "LINE"}, {67, 1}, {10, P{0, 0, 0}}, {11, P{1, 0, 0}}});
  Name on_paper;
  ASSERT_EQ(ads_entmakex(paper.get(), on_paper), RTNORM);
  Name all, every;
  ASSERT_EQ(ads_ssget("A", nullptr, nullptr, nullptr, all), RTNORM);
  ASSERT_EQ(ads_ssget("X", nullptr, nullptr, nullptr, every), RTNORM);
  EXPECT_EQ(length(all), 5);
  EXPECT_EQ(length(every), 7);
  EXPECT_EQ(ads_ssmemb(frozen, all), RTERROR);
  EXPECT_EQ(ads_ssmemb(on_paper, all), RTERROR);
  EXPECT_EQ(ads_ssmemb(frozen, every), RTNORM);
  ASSERT_EQ(ads_entdel(names[0].second), RTNORM);
  Name after;
  ASSERT_EQ(ads_ssget("A", nullptr, nullptr, nullptr, after), RTNORM);
  EXPECT_EQ(length(after), 4) << "an erased entity is not selected";
  Chain lines = chain({{0, "LINE"}});
  EXPECT_EQ(ads_ssget("A", nullptr, nullptr, lines.get(), after), RTERROR) << "the only line left is frozen";
  for (const Name* s : {&all, &every}) ads_ssfree(*s);
  ads_ssfree(after);
}

TEST(FeskWildcards, Patterns) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"LINE", "LINE", true},     {"line", "LINE", true},     {"LINE", "LIN", false},    {"LINE", "L*", true},
      {"LINE", "*E", true},       {"LINE", "L??E", true},     {"LINE", "L?E", false},    {"A1", "A#", true},
      {"AB", "A#", false},        {"A1", "@#", true},         {"A-", "A.", true},        {"AB", "A.", false},
      {"LINE", "ARC,LINE", true}, {"LINE", "~LINE", false},   {"ARC", "~LINE", true},    {"B", "[ABC]", true},
      {"D", "[ABC]", false},      {"D", "[~ABC]", true},      {"Q", "[A-Z]", true},      {"*", "`*", true},
      {"X", "`*", false},         {"A,B", "A`,B", true},      {"", "*", true},           {"", "?", false},
      {"WALL2", "WALL[0-9]", true},
  };
  for (const Case& c : cases) EXPECT_EQ(fesk::wildcard_match(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

}  // namespace
}  // namespace fesk_test
