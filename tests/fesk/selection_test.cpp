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
  EXPECT_EQ(ads_ssget("WP", a, nullptr, nullptr, none), RTERROR);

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
