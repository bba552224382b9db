// Picking entities at a point, the picks the module calls, and the
// selection the user makes at "Select objects: ", from scripted answers.
#include <cmath>

#include "host/dwg/entities.h"
#include "host/picks.h"
#include "host/selection.h"
#include "host/sysvars.h"
#include "tests/fesk/drawing_fixture.h"
#include "tests/fesk/input_fixture.h"

namespace fesk_test {
namespace {

using P = dwg::Point;
using dwg::Group;
using dwg::RecordId;

short errno_now() {
  resbuf rb{};
  ads_getvar("ERRNO", &rb);
  return rb.value.short_int;
}

RecordId id_of(const Name& n) { return fesk::named_record(n); }

// A layer with its colour (negative: off) and flags (1: frozen).
void add_layer(const char* name, int colour, int flags) {
  dwg::Drawing& d = fesk::drawing();
  dwg::Tags tags = d.new_entry_tags("LAYER", name);
  for (dwg::Tag& t : tags) {
    if (t.code == 62) t.value = std::to_string(colour);
    if (t.code == 70) t.value = std::to_string(flags);
  }
  d.add_table_entry("LAYER", tags);
}

// A line along the X axis, a circle beside it, lines on a layer that is
// off and on a frozen one, and a block "B" holding a line from (0, 0) to
// (4, 0) inserted at (100, 0) turned a quarter, so that its line runs from
// (100, 0) to (100, 4).
class PickTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    add_layer("HIDDEN", -7, 0);
    add_layer("ICE", 3, 1);
    line = make_line({0, 0, 0}, {10, 0, 0});
    circle = make_circle({20, 0, 0}, 2);
    hidden = make_line({0, 5, 0}, {10, 5, 0}, "HIDDEN");
    frozen = make_line({0, 6, 0}, {10, 6, 0}, "ICE");
    dwg::Drawing& d = fesk::drawing();
    d.add_block("B", {0, 0, 0});
    inner = dwg::make_entity(d, {Group::text(0, "LINE"), Group::text(8, "0"), Group::point(10, {0, 0, 0}),
                                 Group::point(11, {4, 0, 0})},
                             "B");
    Chain c = chain({{0, "INSERT"}, {2, "B"}, {10, P{100, 0, 0}}, {50, 90.0}});
    EXPECT_EQ(ads_entmakex(c.get(), insert), RTNORM);
  }
  Name line, circle, hidden, frozen, insert;
  RecordId inner = dwg::NO_RECORD;
};

TEST_F(PickTest, TheNearestEntityWithinThePickBox) {
  double box = fesk::pick_aperture();
  ASSERT_GT(box, 0);
  const struct {
    const char* what;
    double x, y;
    RecordId expected;
  } cases[] = {
      {"on the line", 5, 0, id_of(line)},
      {"inside the pick box", 5, box * 0.9, id_of(line)},
      {"outside it", 5, box * 1.1, dwg::NO_RECORD},
      {"on the circle", 22, 0, id_of(circle)},
      {"at the circle's centre", 20, 0, dwg::NO_RECORD},
      {"a layer that is off", 5, 5, dwg::NO_RECORD},
      {"a frozen layer", 5, 6, dwg::NO_RECORD},
      {"the block's line where the reference put it", 100, 3, id_of(insert)},
      {"where the block's line would be unturned", 103, 0, dwg::NO_RECORD},
  };
  for (const auto& c : cases) {
    double p[3] = {c.x, c.y, 0};
    EXPECT_EQ(fesk::pick_entity(p), c.expected) << c.what;
  }
}

TEST_F(PickTest, NearestOfTwoAndErasedOnesAreLeftOut) {
  double box = fesk::pick_aperture();
  Name above = make_line({0, box / 2, 0}, {10, box / 2, 0});
  double p[3] = {5, box * 0.4, 0};
  EXPECT_EQ(fesk::pick_entity(p), id_of(above));
  ASSERT_EQ(ads_entdel(above), RTNORM);
  EXPECT_EQ(fesk::pick_entity(p), id_of(line));
}

TEST_F(PickTest, NestedPickGivesTheBlocksEntityAndItsTransformation) {
  double p[3] = {100, 3, 0};
  fesk::NestedPick pick = fesk::pick_nested(p);
  EXPECT_EQ(pick.entity, inner);
  EXPECT_EQ(pick.containers, std::vector<RecordId>{id_of(insert)});
  // The block's (4, 0) lands at (100, 4).
  const double b[4] = {4, 0, 0, 1};
  double w[3];
  for (int i = 0; i < 3; ++i) w[i] = pick.matrix[i][0] * b[0] + pick.matrix[i][1] * b[1] + pick.matrix[i][2] * b[2] + pick.matrix[i][3];
  EXPECT_NEAR(w[0], 100, 1e-12);
  EXPECT_NEAR(w[1], 4, 1e-12);
  double q[3] = {5, 0, 0};
  pick = fesk::pick_nested(q);
  EXPECT_EQ(pick.entity, id_of(line));
  EXPECT_TRUE(pick.containers.empty());
}

TEST_F(PickTest, ANestedPickOfAPolylineAnswersTheVertexOfTheSegment) {
  // A polyline of vertices (30,0) (40,0) (40,10), made as entmake makes it.
  Chain head = chain({{0, "POLYLINE"}, {66, 1}, {10, P{0, 0, 0}}});
  ASSERT_EQ(ads_entmake(head.get()), RTNORM);
  for (P p : {P{30, 0, 0}, P{40, 0, 0}, P{40, 10, 0}}) {
    Chain v = chain({{0, "VERTEX"}, {10, p}});
    ASSERT_EQ(ads_entmake(v.get()), RTNORM);
  }
  Chain end = chain({{0, "SEQEND"}});
  ASSERT_EQ(ads_entmake(end.get()), RTNORM);
  Name polyline;
  ASSERT_EQ(ads_entlast(polyline), RTNORM);
  std::vector<RecordId> vertices = fesk::drawing().followers(id_of(polyline));
  ASSERT_EQ(vertices.size(), 4u);  // three vertices and the SEQEND
  double on_second[3] = {40, 5, 0};
  EXPECT_EQ(fesk::pick_entity(on_second), id_of(polyline));
  fesk::NestedPick pick = fesk::pick_nested(on_second);
  EXPECT_EQ(pick.entity, vertices[1]);
  EXPECT_TRUE(pick.containers.empty());
}

TEST_F(PickTest, EntselFromAScript) {
  Scripted script({"5,0", "50,50", "", "u"});
  Name picked;
  double point[3];
  EXPECT_EQ(ads_entsel(nullptr, picked, point), RTNORM);
  EXPECT_EQ(picked, line);
  EXPECT_EQ(point[0], 5);
  EXPECT_EQ(ads_entsel("Pick: ", picked, point), RTERROR);  // nothing there: the program decides
  EXPECT_EQ(errno_now(), 7);
  EXPECT_EQ(ads_entsel(nullptr, picked, point), fesk::RTNONE);
  EXPECT_EQ(errno_now(), 52);
  ads_initget(0, "Undo");
  EXPECT_EQ(ads_entsel(nullptr, picked, point), RTKWORD);
  script.finish();
  EXPECT_EQ(script.source.prompts,
            (std::vector<std::string>{"Select object: ", "Pick: ", "Select object: ", "Select object: "}));
}

TEST_F(PickTest, PicksAreTypedInTheUcs) {
  // The UCS's origin on the top of the circle, its X axis the world's Y.
  ASSERT_TRUE(fesk::set_sysvar_point("UCSORG", {20, 2, 0}));
  ASSERT_TRUE(fesk::set_sysvar_point("UCSXDIR", {0, 1, 0}));
  ASSERT_TRUE(fesk::set_sysvar_point("UCSYDIR", {-1, 0, 0}));
  Scripted script({"0,0", "-2,10"});
  Name picked;
  double point[3];
  EXPECT_EQ(ads_entsel(nullptr, picked, point), RTNORM);
  EXPECT_EQ(picked, circle);
  EXPECT_EQ(point[0], 0);  // the point as typed, in the UCS
  EXPECT_EQ(ads_entsel(nullptr, picked, point), RTNORM);  // the world's (10, 0): the line's end
  EXPECT_EQ(picked, line);
}

TEST_F(PickTest, NentselAnswersTransformAndContainers) {
  Scripted script({"100,3", "5,0"});
  Name picked;
  double point[3];
  ads_point rows[4];
  resbuf* containers = nullptr;
  ASSERT_EQ(ads_nentsel(nullptr, picked, point, rows, &containers), RTNORM);
  EXPECT_EQ(id_of(picked), inner);
  ASSERT_NE(containers, nullptr);
  EXPECT_EQ(containers->type, RT_ENTITY);
  EXPECT_EQ(fesk::named_record(containers->value.name), id_of(insert));
  EXPECT_EQ(containers->next, nullptr);
  ads_relrb(containers);
  // Rows: the block's X axis is the world's Y, its origin (100, 0, 0).
  EXPECT_NEAR(rows[0][1], 1, 1e-12);
  EXPECT_NEAR(rows[3][0], 100, 1e-12);
  ASSERT_EQ(ads_nentsel(nullptr, picked, point, rows, &containers), RTNORM);
  EXPECT_EQ(picked, line);
  EXPECT_EQ(containers, nullptr);
  // A point given to nentselp picks there without asking.
  ads_matrix m;
  double given[3] = {22, 0, 0};
  ASSERT_EQ(ads_nentselp(nullptr, picked, given, 1, m, &containers), RTNORM);
  EXPECT_EQ(picked, circle);
  script.finish();
  EXPECT_EQ(script.source.prompts.size(), 2u);
}

TEST_F(PickTest, SelectObjectsByTheUser) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::vector<Name*> members;  // none: ssget finds nothing
  } cases[] = {
      {"two picks", {"5,0", "22,0", ""}, {&line, &circle}},
      {"a pick twice counts once", {"5,0", "5,0", ""}, {&line}},
      {"a window", {"w", "-1,-1", "11,1", ""}, {&line}},
      {"a crossing", {"c", "5,-1", "21,1", ""}, {&line, &circle}},
      {"all but the frozen layer's, then one removed", {"all", "r", "5,0", ""}, {&circle, &hidden, &insert}},
      {"removed, then added again", {"all", "r", "5,0", "a", "5,0", ""}, {&circle, &hidden, &insert, &line}},
      {"the last entity", {"l", ""}, {&insert}},
      {"a miss", {"50,50", ""}, {}},
  };
  for (const auto& c : cases) {
    Scripted script(c.lines);
    Name set;
    int status = ads_ssget(nullptr, nullptr, nullptr, nullptr, set);
    script.finish();
    if (c.members.empty()) {
      EXPECT_EQ(status, RTERROR) << c.what;
      continue;
    }
    ASSERT_EQ(status, RTNORM) << c.what << "\n" << script.out;
    std::int32_t n = 0;
    ads_sslength(set, &n);
    EXPECT_EQ(n, static_cast<std::int32_t>(c.members.size())) << c.what;
    for (Name* m : c.members) EXPECT_EQ(ads_ssmemb(*m, set), RTNORM) << c.what;
    EXPECT_EQ(script.source.unread(), 0u) << c.what;
    ads_ssfree(set);
  }
}

TEST_F(PickTest, SelectObjectsCancelsAtTheEndOfInput) {
  Scripted script({"5,0"});
  Name set;
  EXPECT_EQ(ads_ssget(nullptr, nullptr, nullptr, nullptr, set), RTCAN);
  script.finish();
  EXPECT_EQ(script.err, "fesk: no more input at the prompt \"Select objects: \"\n");
  EXPECT_EQ(fesk::selection_sets_held(), 0u);
}

}  // namespace
}  // namespace fesk_test
