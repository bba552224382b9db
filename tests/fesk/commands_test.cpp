// fesk's command engine driven as a program drives it: items sent one
// ads_cmd call at a time, the entities made read back from the drawing.
#include <cmath>
#include <cstdio>
#include <deque>

#include "host/commands/engine.h"
#include "host/dwg/entities.h"
#include "host/commands/journal.h"
#include "host/input.h"
#include "host/sysvars.h"
#include "tests/fesk/drawing_fixture.h"

namespace fesk_test {
namespace {

using P = dwg::Point;

// A number as the summaries show it: six significant digits, no "-0".
std::string num(double v) {
  if (std::fabs(v) < 1e-9) v = 0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// One entity as "TYPE code=value ...", without its handle, owner and
// subclass markers.
std::string summary(dwg::RecordId id) {
  const dwg::Drawing& d = fesk::drawing();
  std::vector<dwg::Group> groups = dwg::groups_of(d.record(id).tags);
  std::string s = d.record(id).type();
  for (std::size_t i = 1; i < groups.size(); ++i) {
    const dwg::Group& g = groups[i];
    if (g.code == 5 || g.code == 330 || g.code == 100 || g.code == 102 || g.code == 360) continue;
    s += " " + std::to_string(g.code) + "=";
    if (auto* t = std::get_if<std::string>(&g.value)) s += *t;
    else if (auto* r = std::get_if<double>(&g.value)) s += num(*r);
    else if (auto* n = std::get_if<std::int64_t>(&g.value)) s += std::to_string(*n);
    else if (auto* p = std::get_if<P>(&g.value)) s += num(p->x) + "," + num(p->y) + "," + num(p->z);
  }
  return s;
}

// Every live entity of model space, sub-entities included, in order.
std::vector<std::string> entities() {
  const dwg::Drawing& d = fesk::drawing();
  std::vector<std::string> out;
  for (dwg::RecordId id = d.first_entity(); id != dwg::NO_RECORD; id = d.next_entity(id)) out.push_back(summary(id));
  return out;
}

// Lines of input for pauses: a script of its own.
class Lines : public fesk::InputSource {
 public:
  explicit Lines(std::vector<std::string> lines) : lines_(lines.begin(), lines.end()) {}
  fesk::LineRead read_line(const std::string&, std::string& line) override {
    if (lines_.empty()) return fesk::LineRead::End;
    line = lines_.front();
    lines_.pop_front();
    return fesk::LineRead::Line;
  }
  std::size_t left() const { return lines_.size(); }

 private:
  std::deque<std::string> lines_;
};

class CommandTest : public DrawingTest {
 protected:
  void TearDown() override {
    fesk::cmd::cancel_active(true);
    fesk::cmd::journal::clear();
    fesk::reset_session_sysvars();
    DrawingTest::TearDown();
  }

  // Each item in an ads_cmd call of its own, as the module sends them; the
  // status of the first that is not RTNORM, else RTNORM.
  int send(const std::vector<Item>& items) {
    for (const Item& i : items) {
      Chain one = chain({i});
      int status = ads_cmd(one.get());
      if (status != RTNORM) return status;
    }
    return RTNORM;
  }

  // As the command line runs an entry: one group of the undo journal.
  int entry(const std::vector<Item>& items) {
    fesk::cmd::journal::GroupScope group;
    return send(items);
  }
};

Item s(const char* text) { return {RT_STR, text}; }
Item pt(double x, double y) { return {RT_POINT, P{x, y, 0}}; }
Item pt3(double x, double y, double z) { return {RT_3DPOINT, P{x, y, z}}; }
Item real(double v) { return {RT_REAL, v}; }
Item integer(int v) { return {RT_SHORT, v}; }

// ---- what each command makes -------------------------------------------------

TEST_F(CommandTest, DrawingCommandsMakeTheirEntities) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<std::string> made;
  } cases[] = {
      {"LINE of two segments ended by Enter",
       {s("LINE"), pt(0, 0), pt(1, 0), pt(1, 1), s("")},
       {"LINE 8=0 10=0,0,0 11=1,0,0", "LINE 8=0 10=1,0,0 11=1,1,0"}},
      {"LINE closed, the keyword in its global form", {s("_LINE"), pt(0, 0), pt(4, 0), pt(4, 3), s("_close")},
       {"LINE 8=0 10=0,0,0 11=4,0,0", "LINE 8=0 10=4,0,0 11=4,3,0", "LINE 8=0 10=4,3,0 11=0,0,0"}},
      {"LINE with a segment undone", {s("LINE"), pt(0, 0), pt(1, 0), pt(5, 5), s("U"), pt(0, 1), s("")},
       {"LINE 8=0 10=0,0,0 11=1,0,0", "LINE 8=0 10=1,0,0 11=0,1,0"}},
      {"LINE from typed points, relative and polar", {s("LINE"), s("1,1"), s("@2,0"), s("@1<90"), s("")},
       {"LINE 8=0 10=1,1,0 11=3,1,0", "LINE 8=0 10=3,1,0 11=3,2,0"}},
      {"LINE with a 3D point", {s("_.line"), pt3(0, 0, 1), pt3(1, 1, 2), s("")}, {"LINE 8=0 10=0,0,1 11=1,1,2"}},
      {"LINE from the last point", {s("POINT"), pt(2, 2), s("LINE"), s(""), pt(3, 2), s("")},
       {"POINT 8=0 10=2,2,0", "LINE 8=0 10=2,2,0 11=3,2,0"}},
      {"CIRCLE by radius", {s("CIRCLE"), pt(1, 2), real(3)}, {"CIRCLE 8=0 10=1,2,0 40=3"}},
      {"CIRCLE by a point on it", {s("CIRCLE"), pt(0, 0), pt(3, 4)}, {"CIRCLE 8=0 10=0,0,0 40=5"}},
      {"CIRCLE by diameter", {s("CIRCLE"), pt(0, 0), s("D"), integer(4)}, {"CIRCLE 8=0 10=0,0,0 40=2"}},
      {"CIRCLE 2P", {s("CIRCLE"), s("2P"), pt(0, 0), pt(4, 0)}, {"CIRCLE 8=0 10=2,0,0 40=2"}},
      {"CIRCLE 3P", {s("CIRCLE"), s("3p"), pt(1, 0), pt(0, 1), pt(-1, 0)}, {"CIRCLE 8=0 10=0,0,0 40=1"}},
      {"ARC through three points", {s("ARC"), pt(1, 0), pt(0, 1), pt(-1, 0)}, {"ARC 8=0 10=0,0,0 40=1 50=0 51=180"}},
      {"ARC through three points clockwise", {s("ARC"), pt(-1, 0), pt(0, 1), pt(1, 0)},
       {"ARC 8=0 10=0,0,0 40=1 50=0 51=180"}},
      {"ARC start, center, end", {s("ARC"), pt(2, 0), s("C"), pt(0, 0), pt(0, 5)}, {"ARC 8=0 10=0,0,0 40=2 50=0 51=90"}},
      {"ARC center, start, angle", {s("ARC"), s("C"), pt(0, 0), pt(0, 1), s("A"), real(-90)},
       {"ARC 8=0 10=0,0,0 40=1 50=0 51=90"}},
      {"POINT", {s("POINT"), pt3(1, 2, 3)}, {"POINT 8=0 10=1,2,3"}},
      {"TEXT with height and rotation", {s("TEXT"), pt(1, 1), real(2), real(90), s("Hello world")},
       {"TEXT 8=0 10=1,1,0 40=2 1=Hello world 50=90"}},
      {"TEXT centred", {s("TEXT"), s("J"), s("C"), pt(5, 0), real(1), s(""), s("Mid")},
       {"TEXT 8=0 10=5,0,0 40=1 1=Mid 72=1 11=5,0,0"}},
      {"TEXT aligned between two points", {s("TEXT"), s("J"), s("A"), pt(0, 0), pt(4, 4), s("ab")},
       {"TEXT 8=0 10=0,0,0 40=2.5 1=ab 50=45 72=3 11=4,4,0"}},
      {"PLINE open", {s("PLINE"), pt(0, 0), pt(2, 0), pt(2, 2), s("")},
       {"LWPOLYLINE 8=0 70=0 90=3 10=0,0,0 10=2,0,0 10=2,2,0"}},
      {"PLINE closed with a width", {s("PLINE"), pt(0, 0), s("W"), real(0.5), s(""), pt(2, 0), pt(2, 2), s("CL")},
       {"LWPOLYLINE 8=0 70=1 43=0.5 90=3 10=0,0,0 10=2,0,0 10=2,2,0"}},
      {"PLINE with an arc", {s("PLINE"), pt(0, 0), pt(2, 0), s("A"), pt(2, 2), s("L"), pt(0, 2), s("")},
       {"LWPOLYLINE 8=0 70=0 90=4 10=0,0,0 10=2,0,0 42=1 10=2,2,0 10=0,2,0"}},
      {"ZOOM and REGEN make nothing", {s("ZOOM"), s("E"), s("REGEN"), s("REDRAW"), s("ZOOM"), s("W"), pt(0, 0), pt(1, 1)},
       {}},
  };
  for (const Case& c : cases) {
    fesk::new_drawing();
    EXPECT_EQ(send(c.items), RTNORM) << c.what;
    EXPECT_FALSE(fesk::cmd::command_active()) << c.what;
    EXPECT_EQ(entities(), c.made) << c.what;
  }
}

TEST_F(CommandTest, InsertAsksForTheAttributesOfItsBlock) {
  ASSERT_EQ(ads_entmake(chain({{0, "BLOCK"}, {2, "TAG"}, {10, P{1, 0, 0}}, {70, 2}}).get()), RTNORM);
  ASSERT_EQ(ads_entmake(chain({{0, "LINE"}, {10, P{1, 0, 0}}, {11, P{2, 0, 0}}}).get()), RTNORM);
  ASSERT_EQ(ads_entmake(chain({{0, "ATTDEF"}, {10, P{1, 1, 0}}, {40, 1.0}, {1, "none"}, {3, "Part number"},
                               {2, "PART"}, {70, 0}}).get()),
            RTNORM);
  ASSERT_EQ(ads_entmake(chain({{0, "ENDBLK"}}).get()), RTNORM);

  ASSERT_EQ(send({s("INSERT"), s("tag"), pt(10, 10), real(2), s(""), real(90), s("A-7")}), RTNORM);
  std::vector<std::string> made = entities();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made[0], "INSERT 8=0 66=1 2=tag 10=10,10,0 41=2 42=2 43=2 50=90");
  EXPECT_NE(made[1].find("ATTRIB"), std::string::npos);
  EXPECT_NE(made[1].find("10=8,10,0"), std::string::npos) << made[1] << ": (1,1) of the block, turned and doubled";
  EXPECT_NE(made[1].find("40=2"), std::string::npos) << made[1];
  EXPECT_NE(made[1].find("1=A-7"), std::string::npos) << made[1];
  EXPECT_EQ(made[2], "SEQEND 8=0");

  // MOVE carries the attributes with their insertion.
  ASSERT_EQ(send({s("MOVE"), s("L"), s(""), pt(0, 0), pt(1, 0)}), RTNORM);
  made = entities();
  ASSERT_EQ(made.size(), 3u);
  EXPECT_NE(made[0].find("10=11,10,0"), std::string::npos) << made[0];
  EXPECT_NE(made[1].find("10=9,10,0"), std::string::npos) << made[1];

  // EXPLODE gives the block's line back where the insertion puts it.
  ASSERT_EQ(send({s("EXPLODE"), s("L"), s("")}), RTNORM);
  made = entities();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0], "LINE 8=0 10=11,10,0 11=11,12,0");
  EXPECT_NE(made[1].find("ATTDEF"), std::string::npos) << made[1];

  EXPECT_EQ(send({s("INSERT"), s("NOSUCH")}), RTERROR) << "a missing block";
  EXPECT_FALSE(fesk::cmd::command_active());
}

// ---- changing what is selected -----------------------------------------------

TEST_F(CommandTest, ModifyingCommandsCarryTheSelection) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<std::string> after;
  } cases[] = {
      {"ERASE the last", {s("ERASE"), s("L"), s("")}, {"LINE 8=0 10=0,0,0 11=2,0,0"}},
      {"MOVE by two points", {s("MOVE"), s("ALL"), s(""), pt(0, 0), pt(1, 1)},
       {"LINE 8=0 10=1,1,0 11=3,1,0", "CIRCLE 8=0 10=6,1,0 40=1"}},
      {"MOVE by a displacement", {s("MOVE"), s("L"), s(""), s("D"), pt(0, 3)},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,3,0 40=1"}},
      {"COPY twice then exit", {s("COPY"), s("L"), s(""), pt(0, 0), pt(0, 5), pt(0, 10), s("")},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,0,0 40=1", "CIRCLE 8=0 10=5,5,0 40=1",
        "CIRCLE 8=0 10=5,10,0 40=1"}},
      {"ROTATE a quarter turn", {s("ROTATE"), s("ALL"), s(""), pt(0, 0), real(90)},
       {"LINE 8=0 10=0,0,0 11=0,2,0", "CIRCLE 8=0 10=0,5,0 40=1"}},
      {"ROTATE a copy", {s("ROTATE"), s("L"), s(""), pt(0, 0), s("C"), real(180)},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,0,0 40=1", "CIRCLE 8=0 10=-5,0,0 40=1"}},
      {"SCALE", {s("SCALE"), s("ALL"), s(""), pt(0, 0), real(2)},
       {"LINE 8=0 10=0,0,0 11=4,0,0", "CIRCLE 8=0 10=10,0,0 40=2"}},
      {"SCALE by a reference length", {s("SCALE"), s("ALL"), s(""), pt(0, 0), s("R"), real(2), real(1)},
       {"LINE 8=0 10=0,0,0 11=1,0,0", "CIRCLE 8=0 10=2.5,0,0 40=0.5"}},
      {"ROTATE by a reference angle", {s("ROTATE"), s("L"), s(""), pt(0, 0), s("R"), real(90), real(180)},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=0,5,0 40=1"}},
      {"MIRROR keeping the source", {s("MIRROR"), s("L"), s(""), pt(0, 0), pt(0, 1), s("")},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,0,0 40=1", "CIRCLE 8=0 10=-5,0,0 40=1"}},
      {"MIRROR erasing the source", {s("MIRROR"), s("ALL"), s(""), pt(0, 0), pt(1, 0), s("Y")},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,0,0 40=1"}},
      {"OFFSET a line to a side", {s("OFFSET"), real(1), s("1,0"), pt(1, -3), s("")},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,0,0 40=1", "LINE 8=0 10=0,-1,0 11=2,-1,0"}},
      {"OFFSET a circle inwards and outwards", {s("OFFSET"), real(0.5), s("5,1"), pt(5, 0.1), s("5,1"), pt(9, 9), s("")},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,0,0 40=1", "CIRCLE 8=0 10=5,0,0 40=0.5",
        "CIRCLE 8=0 10=5,0,0 40=1.5"}},
      {"OFFSET through a point", {s("OFFSET"), s("T"), s("1,0"), pt(1, 4), s("")},
       {"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,0,0 40=1", "LINE 8=0 10=0,4,0 11=2,4,0"}},
      {"a window selects what lies inside", {s("ERASE"), s("W"), pt(-1, -1), pt(3, 1), s("")},
       {"CIRCLE 8=0 10=5,0,0 40=1"}},
      {"a picked point, then removing it again", {s("ERASE"), pt(1, 0), s("L"), s("R"), pt(1, 0), s("")},
       {"LINE 8=0 10=0,0,0 11=2,0,0"}},
  };
  for (const Case& c : cases) {
    fesk::new_drawing();
    make_line({0, 0, 0}, {2, 0, 0});
    make_circle({5, 0, 0}, 1);
    EXPECT_EQ(send(c.items), RTNORM) << c.what;
    EXPECT_FALSE(fesk::cmd::command_active()) << c.what;
    EXPECT_EQ(entities(), c.after) << c.what;
  }
}

TEST_F(CommandTest, SelectionTakesNamesSetsAndThePreviousSelection) {
  Name line = make_line({0, 0, 0}, {2, 0, 0});
  Name circle = make_circle({5, 0, 0}, 1);
  Name set;
  ASSERT_EQ(ads_ssadd(circle, nullptr, set), RTNORM);
  ASSERT_EQ(send({s("MOVE"), {RT_SELSET, set}, s(""), pt(0, 0), pt(0, 1)}), RTNORM);
  ASSERT_EQ(send({s("MOVE"), s("P"), s(""), pt(0, 0), pt(0, 1)}), RTNORM) << "P is what MOVE selected";
  EXPECT_EQ(entities(), (std::vector<std::string>{"LINE 8=0 10=0,0,0 11=2,0,0", "CIRCLE 8=0 10=5,2,0 40=1"}));
  ASSERT_EQ(send({s("ERASE"), {RT_ENTITY, line}, s("")}), RTNORM);
  EXPECT_EQ(entities(), (std::vector<std::string>{"CIRCLE 8=0 10=5,2,0 40=1"}));
  ads_ssfree(set);

  // ALL leaves out what lies on a frozen layer.
  make_line({0, 0, 0}, {1, 1, 0}, "COLD");
  ASSERT_EQ(send({s("LAYER"), s("F"), s("COLD"), s("")}), RTNORM);
  ASSERT_EQ(send({s("ERASE"), s("_all"), s("")}), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"LINE 8=COLD 10=0,0,0 11=1,1,0"});
}

TEST_F(CommandTest, ExplodeBreaksAPolylineIntoLinesAndArcs) {
  ASSERT_EQ(send({s("PLINE"), pt(0, 0), pt(2, 0), s("A"), pt(2, 2), s("")}), RTNORM);
  ASSERT_EQ(send({s("EXPLODE"), s("L"), s("")}), RTNORM);
  EXPECT_EQ(entities(), (std::vector<std::string>{"LINE 8=0 10=0,0,0 11=2,0,0", "ARC 8=0 10=2,1,0 40=1 50=270 51=90"}));
}

TEST_F(CommandTest, PolylinesOfAnR12DrawingAreVertexChains) {
  // An R12 drawing has no LWPOLYLINE: PLINE makes a POLYLINE, its
  // VERTEXes and SEQEND, and EXPLODE reads them back.
  fesk::drawing() = dwg::Drawing::parse(
      "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n"
      "  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n",
      "r12.dxf");
  ASSERT_TRUE(fesk::drawing().is_r12());
  ASSERT_EQ(send({s("PLINE"), pt(0, 0), pt(2, 0), s("A"), pt(2, 2), s("")}), RTNORM);
  std::vector<std::string> made = entities();
  ASSERT_EQ(made.size(), 5u);
  EXPECT_EQ(made[0].substr(0, 8), "POLYLINE");
  EXPECT_NE(made[1].find("VERTEX 8=0 10=0,0,0"), std::string::npos) << made[1];
  EXPECT_NE(made[2].find("10=2,0,0 42=1"), std::string::npos) << made[2] << ": the arc's bulge";
  EXPECT_NE(made[3].find("VERTEX 8=0 10=2,2,0"), std::string::npos) << made[3];
  EXPECT_EQ(made[4], "SEQEND 8=0");
  ASSERT_EQ(send({s("EXPLODE"), s("L"), s("")}), RTNORM);
  EXPECT_EQ(entities(), (std::vector<std::string>{"LINE 8=0 10=0,0,0 11=2,0,0", "ARC 8=0 10=2,1,0 40=1 50=270 51=90"}));
}

// ---- commands over several calls, pauses, cancels ---------------------------------

TEST_F(CommandTest, ACommandWaitsForItsNextCall) {
  ASSERT_EQ(send({s("LINE")}), RTNORM);
  EXPECT_EQ(fesk::cmd::active_command(), "LINE");
  ASSERT_EQ(send({pt(0, 0)}), RTNORM);
  EXPECT_TRUE(entities().empty());
  ASSERT_EQ(send({pt(1, 1)}), RTNORM);
  EXPECT_EQ(entities().size(), 1u) << "each segment is there as soon as its end is given";
  ASSERT_EQ(send({s("")}), RTNORM);
  EXPECT_FALSE(fesk::cmd::command_active());
  EXPECT_EQ(entities(), std::vector<std::string>{"LINE 8=0 10=0,0,0 11=1,1,0"});
}

TEST_F(CommandTest, APauseTakesOneAnswerFromTheInput) {
  Lines typed({"bad point", "3,0", "9,9"});
  fesk::InputScope scope(typed);
  ASSERT_EQ(send({s("LINE"), pt(0, 0), s("\\"), s("")}), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"LINE 8=0 10=0,0,0 11=3,0,0"}) << "bad text is asked again";
  EXPECT_EQ(typed.left(), 1u) << "the pause took one answer";

  // At "Select objects: " a pause takes the whole selection.
  Lines selecting({"L", "", "0,0", "1,1"});
  fesk::InputScope inner(selecting);
  ASSERT_EQ(send({s("MOVE"), s("\\"), s("\\"), s("\\")}), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"LINE 8=0 10=1,1,0 11=4,1,0"});

  // An answer at a pause that the command then fails on is refused.
  Lines in_line({"2,0"});
  fesk::InputScope collinear(in_line);
  EXPECT_EQ(send({s("CIRCLE"), s("3P"), pt(0, 0), pt(1, 0), s("\\")}), RTERROR);
  EXPECT_EQ(entities().size(), 1u);

  // The input ending at a pause cancels the command.
  Lines none({});
  fesk::InputScope empty(none);
  EXPECT_EQ(send({s("CIRCLE"), pt(0, 0), s("\\")}), RTCAN);
  EXPECT_FALSE(fesk::cmd::command_active());
  EXPECT_EQ(entities().size(), 1u);
}

TEST_F(CommandTest, CancelledOrRefusedCommandsLeaveTheDrawingAsItWas) {
  make_circle({5, 0, 0}, 1);
  const std::vector<std::string> before = entities();
  struct Case {
    const char* what;
    std::vector<Item> items;
    int status;  // of the last item
  } cases[] = {
      {"LINE cancelled after two segments", {s("LINE"), pt(0, 0), pt(1, 0), pt(1, 1), {RT_NONE}}, RTNORM},
      {"a word where a radius goes", {s("CIRCLE"), pt(0, 0), s("big")}, RTERROR},
      {"a zero radius", {s("CIRCLE"), pt(0, 0), real(0)}, RTERROR},
      {"a point where a text height goes, from text", {s("TEXT"), pt(0, 0), s("x")}, RTERROR},
      {"MOVE cancelled at its second point", {s("MOVE"), s("ALL"), s(""), pt(0, 0), {RT_NONE}}, RTNORM},
      {"COPY cancelled after a copy", {s("COPY"), s("ALL"), s(""), pt(0, 0), pt(1, 1), {RT_NONE}}, RTNORM},
      {"an entity where a point goes", {s("LINE"), {RT_SELSET, Name{{1, 1}}}}, RTERROR},
      {"LAYER making a layer, cancelled", {s("-LAYER"), s("M"), s("NEW1"), {RT_NONE}}, RTNORM},
      {"ERASE refusing a number", {s("ERASE"), s("ALL"), real(3)}, RTERROR},
      {"an unknown command", {s("NOSUCH")}, RTERROR},
      {"an answer with no command", {pt(1, 1)}, RTREJ},
  };
  for (const Case& c : cases) {
    std::vector<Item> all = c.items;
    Item last = all.back();
    all.pop_back();
    EXPECT_EQ(send(all), RTNORM) << c.what;
    if (last.type == RT_NONE) EXPECT_EQ(ads_command(RT_NONE), c.status) << c.what;
    else EXPECT_EQ(send({last}), c.status) << c.what;
    EXPECT_FALSE(fesk::cmd::command_active()) << c.what;
    EXPECT_EQ(entities(), before) << c.what;
    EXPECT_EQ(fesk::drawing().table_entry("LAYER", "NEW1"), dwg::NO_RECORD) << c.what;
  }
}

TEST_F(CommandTest, PrefixesAndTheVariadicCall) {
  double a[3] = {0, 0, 0}, b[3] = {1, 2, 3};
  ASSERT_EQ(ads_command(RT_STR, "._LINE", RT_POINT, a, RT_3DPOINT, b, RT_STR, "", RT_NONE), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"LINE 8=0 10=0,0,0 11=1,2,3"});
  EXPECT_EQ(ads_command(RT_STR, "-NOSUCH", RT_NONE), RTERROR);
  EXPECT_TRUE(fesk::cmd::is_command("_-layer"));
  EXPECT_FALSE(fesk::cmd::is_command("-CIRCLE"));
}

TEST_F(CommandTest, TypedLinesAnswerAtEveryBlank) {
  // The answers on the command's own line, then on the lines after it.
  Lines after({"3,0", "bad", "3,3 ", "POINT 1,1"});
  EXPECT_EQ(fesk::cmd::run_typed("line", "0,0 1,0", after), "");
  EXPECT_EQ(after.left(), 1u);
  EXPECT_EQ(entities(), (std::vector<std::string>{"LINE 8=0 10=0,0,0 11=1,0,0", "LINE 8=0 10=1,0,0 11=3,0,0",
                                                   "LINE 8=0 10=3,0,0 11=3,3,0"}));
  // What is left on the line once the command has ended is given back.
  Lines none({});
  EXPECT_EQ(fesk::cmd::run_typed("CIRCLE", "0,0 2 POINT 1,1", none), "POINT 1,1");
  // A text answer takes the rest of its line, blanks and all.
  EXPECT_EQ(fesk::cmd::run_typed("TEXT", "0,0 1 0 two words here", none), "");
  EXPECT_EQ(entities().back(), "TEXT 8=0 10=0,0,0 40=1 1=two words here");
  // A command a program left waiting goes on with the user's lines.
  ASSERT_EQ(send({s("LINE"), pt(9, 9)}), RTNORM);
  Lines user({"8,8", ""});
  EXPECT_EQ(fesk::cmd::finish_from(user), "");
  EXPECT_FALSE(fesk::cmd::command_active());
  EXPECT_EQ(entities().back(), "LINE 8=0 10=9,9,0 11=8,8,0");
}

TEST_F(CommandTest, NewEntitiesTakeTheCurrentProperties) {
  ASSERT_EQ(send({s("-LAYER"), s("M"), s("WALLS"), s("")}), RTNORM);
  EXPECT_EQ(fesk::sysvar_string("CLAYER"), "WALLS");
  ASSERT_TRUE(fesk::set_sysvar_string("CECOLOR", "3"));
  ASSERT_TRUE(fesk::set_sysvar_real("THICKNESS", 2));
  ASSERT_TRUE(fesk::set_sysvar_real("ELEVATION", 5));
  ASSERT_EQ(send({s("CIRCLE"), s("1,1"), real(1)}), RTNORM);
  EXPECT_EQ(entities().back(), "CIRCLE 8=WALLS 62=3 39=2 10=1,1,5 40=1") << "a typed 2D point is at the elevation";
  ASSERT_EQ(send({s("LAYER"), s("S"), s("0"), s("")}), RTNORM);
  EXPECT_EQ(fesk::sysvar_string("CLAYER"), "0");
  EXPECT_EQ(send({s("LAYER"), s("S"), s("NOSUCH"), s("")}), RTNORM) << "a missing layer is said, not set";
  EXPECT_EQ(fesk::sysvar_string("CLAYER"), "0");
  // The current point is what "@" starts from.
  ASSERT_EQ(send({s("POINT"), pt(7, 7)}), RTNORM);
  ASSERT_EQ(send({s("LINE"), s("@"), s("@1,0"), s("")}), RTNORM);
  EXPECT_EQ(entities().back(), "LINE 8=0 62=3 39=2 10=7,7,0 11=8,7,0");
}

TEST_F(CommandTest, CmdactiveIsSetWhileACommandWaits) {
  EXPECT_EQ(fesk::sysvar_int("CMDACTIVE"), 0);
  ASSERT_EQ(send({s("LINE"), pt(0, 0)}), RTNORM);
  EXPECT_EQ(fesk::sysvar_int("CMDACTIVE"), 1);
  ASSERT_EQ(send({s("")}), RTNORM);
  EXPECT_EQ(fesk::sysvar_int("CMDACTIVE"), 0);
}

TEST_F(CommandTest, DistancesTypedAsTwoPoints) {
  // With no base point, a point typed for a distance asks for a second.
  ASSERT_EQ(send({s("OFFSET"), s("0,0"), s("0,3"), s("E")}), RTNORM);
  make_line({0, 0, 0}, {4, 0, 0});
  ASSERT_EQ(send({s("OFFSET"), s("0,0"), s("0,2"), s("2,0"), pt(2, 5), s("")}), RTNORM);
  EXPECT_EQ(entities().back(), "LINE 8=0 10=0,2,0 11=4,2,0");
  EXPECT_EQ(send({s("OFFSET"), s("1,1"), s("1,1")}), RTERROR) << "two points with no distance between them";
}

// ---- undo ----------------------------------------------------------------------

TEST_F(CommandTest, UndoTakesBackWholeEntries) {
  {
    // An entry whose program made an entity itself, with no command.
    fesk::cmd::journal::GroupScope group;
    make_line({0, 0, 0}, {1, 0, 0});
  }
  // One entry of the command line that runs two commands.
  {
    fesk::cmd::journal::GroupScope group;
    ASSERT_EQ(send({s("CIRCLE"), pt(0, 0), real(1)}), RTNORM);
    ASSERT_EQ(send({s("MOVE"), s("ALL"), s(""), pt(0, 0), pt(5, 0)}), RTNORM);
  }
  ASSERT_EQ(entry({s("ERASE"), s("L"), s("")}), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"LINE 8=0 10=5,0,0 11=6,0,0"});
  ASSERT_EQ(entry({s("U")}), RTNORM);
  EXPECT_EQ(entities(), (std::vector<std::string>{"LINE 8=0 10=5,0,0 11=6,0,0", "CIRCLE 8=0 10=5,0,0 40=1"}));
  ASSERT_EQ(entry({s("U")}), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"LINE 8=0 10=0,0,0 11=1,0,0"}) << "the circle and the move together";
  ASSERT_EQ(entry({s("U")}), RTNORM) << "the line made by entmake";
  EXPECT_TRUE(entities().empty());
  ASSERT_EQ(entry({s("U")}), RTNORM) << "nothing left is no failure";
}

TEST_F(CommandTest, UndoAfterASaveLeavesWhatTheSaveDroppedGone) {
  make_line({0, 0, 0}, {1, 0, 0});
  make_circle({5, 0, 0}, 1);
  ASSERT_EQ(entry({s("MOVE"), s("L"), s(""), pt(0, 0), pt(0, 1)}), RTNORM);
  ASSERT_EQ(entry({s("ERASE"), pt(0.5, 0), s("")}), RTNORM);
  std::string path = ::testing::TempDir() + "fesk_commands_undo_after_save.dxf";
  std::string problem;
  ASSERT_TRUE(fesk::save_drawing(path, problem)) << problem;
  std::remove(path.c_str());
  ASSERT_EQ(entry({s("U")}), RTNORM);
  ASSERT_EQ(entry({s("U")}), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"CIRCLE 8=0 10=5,0,0 40=1"}) << "the move taken back, the line gone";
}

TEST_F(CommandTest, UndoMarkBackAndCount) {
  ASSERT_EQ(entry({s("POINT"), pt(1, 1)}), RTNORM);
  ASSERT_EQ(entry({s("UNDO"), s("M")}), RTNORM);
  for (int i = 2; i <= 4; ++i) ASSERT_EQ(entry({s("POINT"), pt(i, i)}), RTNORM);
  ASSERT_EQ(entry({s("UNDO"), integer(2)}), RTNORM);
  EXPECT_EQ(entities(), (std::vector<std::string>{"POINT 8=0 10=1,1,0", "POINT 8=0 10=2,2,0"}));
  ASSERT_EQ(entry({s("POINT"), pt(5, 5)}), RTNORM);
  ASSERT_EQ(entry({s("UNDO"), s("B")}), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"POINT 8=0 10=1,1,0"}) << "back to the mark";
  ASSERT_EQ(entry({s("UNDO"), s("Back")}), RTNORM);
  EXPECT_TRUE(entities().empty()) << "with no mark left, everything";
  EXPECT_EQ(fesk::cmd::journal::groups_held(), 0u);
}

TEST_F(CommandTest, UndoBeginAndEndMakeOneGroupOverSeveralEntries) {
  ASSERT_EQ(entry({s("POINT"), pt(1, 1)}), RTNORM);
  ASSERT_EQ(entry({s("UNDO"), s("BE")}), RTNORM);
  ASSERT_EQ(entry({s("POINT"), pt(2, 2)}), RTNORM);
  ASSERT_EQ(entry({s("POINT"), pt(3, 3)}), RTNORM);
  ASSERT_EQ(entry({s("UNDO"), s("E")}), RTNORM);
  ASSERT_EQ(entry({s("U")}), RTNORM);
  EXPECT_EQ(entities(), std::vector<std::string>{"POINT 8=0 10=1,1,0"}) << "both points of the group went together";
}

TEST_F(CommandTest, UndoOfLayerChangesAndTheCopyTheyKeep) {
  ASSERT_EQ(entry({s("-LAYER"), s("N"), s("WALLS,DOORS"), s("C"), integer(1), s("WALLS"), s("OFF"), s("DOORS"), s("")}),
            RTNORM);
  dwg::Drawing& d = fesk::drawing();
  dwg::RecordId walls = d.table_entry("LAYER", "WALLS");
  ASSERT_NE(walls, dwg::NO_RECORD);
  EXPECT_EQ(dwg::integer_group(d.record(walls), 62), 1);
  EXPECT_EQ(dwg::integer_group(d.record(d.table_entry("LAYER", "DOORS")), 62), -7);
  ASSERT_EQ(entry({s("LAYER"), s("M"), s("ROOF"), s("F"), s("WALLS"), s("")}), RTNORM);
  EXPECT_NE(fesk::drawing().table_entry("LAYER", "ROOF"), dwg::NO_RECORD);
  EXPECT_EQ(dwg::integer_group(fesk::drawing().record(walls), 70), 1);
  EXPECT_EQ(fesk::sysvar_string("CLAYER"), "ROOF");
  ASSERT_EQ(entry({s("U")}), RTNORM);
  EXPECT_EQ(dwg::integer_group(fesk::drawing().record(walls), 70), 0);
  EXPECT_EQ(fesk::drawing().table_entry("LAYER", "ROOF"), dwg::NO_RECORD);
  EXPECT_EQ(fesk::sysvar_string("CLAYER"), "0") << "the current layer set back";
  ASSERT_EQ(entry({s("U")}), RTNORM);
  EXPECT_EQ(fesk::drawing().table_entry("LAYER", "WALLS"), dwg::NO_RECORD);
}

}  // namespace
}  // namespace fesk_test
