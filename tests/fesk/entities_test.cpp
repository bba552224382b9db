// fesk's entity services over its drawing.
#include "host/dwg/entities.h"
#include "tests/fesk/drawing_fixture.h"

namespace fesk_test {
namespace {

using P = dwg::Point;

TEST_F(DrawingTest, EntmakeEntgetAndEntmodOfALine) {
  Name line = make_line({1, 2, 0}, {3, 4, 0}, "WALLS");
  Name last;
  ASSERT_EQ(ads_entlast(last), RTNORM);
  EXPECT_EQ(last, line);

  Chain data(ads_entget(line));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->type, -1) << "the name comes first";
  EXPECT_EQ((Name{{data->value.name[0], data->value.name[1]}}), line);
  EXPECT_EQ(text(data.get(), 0), "LINE");
  EXPECT_EQ(text(data.get(), 8), "WALLS");
  const resbuf* end = find(data.get(), 11);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->value.point[0], 3);
  EXPECT_EQ(end->value.point[1], 4);
  EXPECT_NE(fesk::drawing().table_entry("LAYER", "WALLS"), dwg::NO_RECORD) << "entmake makes a missing layer";

  // entmod with only the groups to change keeps the others.
  Chain change = chain({{-1, line}, {8, "DOORS"}, {62, 1}});
  ASSERT_EQ(ads_entmod(change.get()), RTNORM);
  Chain changed(ads_entget(line));
  EXPECT_EQ(text(changed.get(), 8), "DOORS");
  ASSERT_TRUE(find(changed.get(), 62));
  EXPECT_EQ(find(changed.get(), 62)->value.short_int, 1);
  ASSERT_TRUE(find(changed.get(), 10));
  EXPECT_EQ(find(changed.get(), 10)->value.point[0], 1);
  EXPECT_EQ(count(changed.get(), 10), 1);
  // The whole list, edited, goes back as well.
  const_cast<resbuf*>(find(changed.get(), 10))->value.point[0] = 9;
  ASSERT_EQ(ads_entmod(changed.get()), RTNORM);
  Chain again(ads_entget(line));
  EXPECT_EQ(find(again.get(), 10)->value.point[0], 9);
  EXPECT_EQ(text(again.get(), 5), text(data.get(), 5)) << "the handle stays";
}

// Angles are degrees in the drawing and radians in entity lists; an
// angle given back unchanged keeps the text the drawing had for it.
TEST_F(DrawingTest, AnglesAreRadiansInListsAndDegreesInTheDrawing) {
  Name arc;
  Chain made = chain({{0, "ARC"}, {10, P{0, 0, 0}}, {40, 2.0}, {50, 0.0}, {51, 1.5707963267948966}});
  ASSERT_EQ(ads_entmakex(made.get(), arc), RTNORM);
  auto stored = [&](int code) {
    for (const dwg::Tag& t : fesk::drawing().record(fesk::named_record(arc)).tags)
      if (t.code == code) return t.value;
    return std::string();
  };
  EXPECT_EQ(stored(51), "90.0");
  Chain data(ads_entget(arc));
  ASSERT_TRUE(find(data.get(), 51));
  EXPECT_DOUBLE_EQ(find(data.get(), 51)->value.real, 1.5707963267948966);
  // The list as it came, given back: nothing changes in the drawing.
  ASSERT_EQ(ads_entmod(data.get()), RTNORM);
  EXPECT_EQ(stored(51), "90.0");
  // A filter on an angle compares radians.
  Name set;
  Chain filter = chain({{0, "ARC"}, {-4, ">"}, {51, 1.5}});
  ASSERT_EQ(ads_ssget("X", nullptr, nullptr, filter.get(), set), RTNORM);
  std::int32_t length = 0;
  EXPECT_EQ(ads_sslength(set, &length), RTNORM);
  EXPECT_EQ(length, 1);
  ads_ssfree(set);
}

// Refused requests change nothing: the drawing holds as many records as
// before and the entity keeps its data.
TEST_F(DrawingTest, RefusedEntmakeAndEntmodChangeNothing) {
  Name line = make_line({0, 0, 0}, {1, 0, 0});
  std::size_t records = fesk::drawing().record_count();
  Name none;
  std::vector<std::vector<Item>> refused_makes = {
      {{0, "LINE"}, {10, P{0, 0, 0}}},                              // no end point
      {{0, "LINE"}, {6, "NOSUCH"}, {10, P{}}, {11, P{1, 1, 0}}},    // unknown linetype
      {{0, "INSERT"}, {2, "NOBLOCK"}, {10, P{}}},                   // unknown block
      {{8, "0"}, {10, P{}}},                                        // no type
      {{0, "LINE"}, {10, P{}}, {11, P{1, 1, 0}}, {1000, "x"}},      // extended data without its application
      {{0, "CIRCLE"}, {10, P{}}, {40, 1.0}, {1001, "NOAPP"}, {1000, "x"}},  // unregistered application
  };
  for (const auto& items : refused_makes) {
    Chain c = chain(items);
    EXPECT_EQ(ads_entmakex(c.get(), none), RTERROR) << items.size() << " groups";
    EXPECT_EQ(none, Name{});
  }
  EXPECT_EQ(fesk::drawing().record_count(), records);

  Chain before(ads_entget(line));
  std::vector<std::vector<Item>> refused_mods = {
      {{-1, line}, {0, "CIRCLE"}},      // the type cannot change
      {{-1, line}, {6, "NOSUCH"}},      // unknown linetype
      {{8, "ELSEWHERE"}},               // no entity named
      {{-1, Name{{999999, 1}}}, {8, "X"}},
  };
  for (const auto& items : refused_mods) {
    Chain c = chain(items);
    EXPECT_EQ(ads_entmod(c.get()), RTERROR);
  }
  Chain after(ads_entget(line));
  EXPECT_EQ(text(after.get(), 8), text(before.get(), 8));
  EXPECT_EQ(fesk::drawing().record_count(), records);
}

// The 10 groups of a chain as (x, y) pairs, and its 90 group.
std::vector<std::pair<double, double>> vertices(const resbuf* rb) {
  std::vector<std::pair<double, double>> out;
  for (; rb; rb = rb->next)
    if (rb->type == 10) out.emplace_back(rb->value.point[0], rb->value.point[1]);
  return out;
}

TEST_F(DrawingTest, EntmodGivesALightWeightPolylineTheVerticesGiven) {
  Name lw;
  Chain make = chain({{0, "LWPOLYLINE"}, {90, 3}, {10, P{0, 0, 0}}, {42, 0.5}, {10, P{1, 0, 0}}, {10, P{1, 1, 0}}});
  ASSERT_EQ(ads_entmakex(make.get(), lw), RTNORM);
  using V = std::vector<std::pair<double, double>>;
  // Fewer vertices than it had: the others go, and the count follows.
  Chain fewer = chain({{-1, lw}, {10, P{5, 5, 0}}, {10, P{6, 5, 0}}});
  ASSERT_EQ(ads_entmod(fewer.get()), RTNORM);
  Chain now(ads_entget(lw));
  EXPECT_EQ(vertices(now.get()), (V{{5, 5}, {6, 5}}));
  EXPECT_EQ(find(now.get(), 90)->value.long_int, 2);
  EXPECT_EQ(find(now.get(), 42), nullptr) << "the old bulge went with its vertex";
  // More vertices, with a count that does not match them.
  Chain more = chain({{-1, lw}, {90, 7}, {10, P{0, 0, 0}}, {10, P{1, 0, 0}}, {42, -1.0}, {10, P{1, 1, 0}}, {10, P{0, 1, 0}}});
  ASSERT_EQ(ads_entmod(more.get()), RTNORM);
  Chain after(ads_entget(lw));
  EXPECT_EQ(vertices(after.get()), (V{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(find(after.get(), 90)->value.long_int, 4);
  ASSERT_TRUE(find(after.get(), 42));
  EXPECT_EQ(find(after.get(), 42)->value.real, -1.0);
  // Groups other than vertices leave them alone.
  Chain layer = chain({{-1, lw}, {8, "WALLS"}});
  ASSERT_EQ(ads_entmod(layer.get()), RTNORM);
  Chain last(ads_entget(lw));
  EXPECT_EQ(vertices(last.get()).size(), 4u);
}

TEST_F(DrawingTest, EntmakeOfATableRecordMakesAnEntry) {
  Name before;
  ASSERT_EQ(ads_entlast(before), RTERROR) << "a new drawing has no entity";
  Chain layer = chain({{0, "LAYER"}, {2, "ICE"}, {70, 1}, {62, 4}});
  ASSERT_EQ(ads_entmake(layer.get()), RTNORM);
  dwg::Drawing& d = fesk::drawing();
  dwg::RecordId ice = d.table_entry("LAYER", "ICE");
  ASSERT_NE(ice, dwg::NO_RECORD);
  EXPECT_EQ(dwg::integer_group(d.record(ice), 62), 4);
  EXPECT_EQ(dwg::integer_group(d.record(ice), 70), 1);
  EXPECT_EQ(dwg::text_group(d.record(ice), 6), "Continuous") << "the standard entry's groups stay";
  Name none;
  EXPECT_EQ(ads_entlast(none), RTERROR) << "no entity was made";
  struct Case {
    const char* what;
    std::vector<Item> groups;
  } refused[] = {
      {"a name that is taken", {{0, "LAYER"}, {2, "ice"}}},
      {"no name", {{0, "APPID"}, {70, 0}}},
      {"an empty name", {{0, "STYLE"}, {2, ""}}},
  };
  for (const Case& c : refused) {
    Chain groups = chain(c.groups);
    EXPECT_EQ(ads_entmake(groups.get()), RTERROR) << c.what;
  }
  Chain app = chain({{0, "APPID"}, {2, "MADEAPP"}, {70, 0}});
  ASSERT_EQ(ads_entmake(app.get()), RTNORM);
  EXPECT_FALSE(d.register_application("MADEAPP")) << "registered by entmake";
}

TEST_F(DrawingTest, EntdelErasesAndBringsBackUntilSave) {
  Name first = make_line({0, 0, 0}, {1, 0, 0});
  Name second = make_line({0, 1, 0}, {1, 1, 0});
  Chain second_data(ads_entget(second));
  std::string handle = text(second_data.get(), 5);

  ASSERT_EQ(ads_entdel(second), RTNORM);
  EXPECT_EQ(ads_entget(second), nullptr);
  Name next, last;
  EXPECT_EQ(ads_entnext(first, next), RTERROR) << "an erased entity is skipped";
  ASSERT_EQ(ads_entlast(last), RTNORM);
  EXPECT_EQ(last, first);
  Name by_handle;
  ASSERT_EQ(ads_handent(handle.c_str(), by_handle), RTNORM) << "the handle still answers";
  EXPECT_EQ(by_handle, second);

  ASSERT_EQ(ads_entdel(second), RTNORM) << "erasing again brings it back";
  Chain back(ads_entget(second));
  EXPECT_TRUE(back);
  ASSERT_EQ(ads_entnext(first, next), RTNORM);
  EXPECT_EQ(next, second);

  // Saved while erased, it is gone for good.
  ASSERT_EQ(ads_entdel(second), RTNORM);
  std::string path = ::testing::TempDir() + "/entdel.dxf", problem;
  ASSERT_TRUE(fesk::save_drawing(path, problem)) << problem;
  EXPECT_EQ(ads_entdel(second), RTERROR);
  EXPECT_EQ(ads_handent(handle.c_str(), by_handle), RTERROR);
  std::remove(path.c_str());
}

TEST_F(DrawingTest, WalkingTheDrawingAndStaleNames) {
  Name none;
  EXPECT_EQ(ads_entnext(nullptr, none), RTERROR) << "a new drawing has no entity";
  EXPECT_EQ(ads_entlast(none), RTERROR);
  Name a = make_line({0, 0, 0}, {1, 0, 0}), b = make_circle({5, 5, 0}, 1);
  Name first, next;
  ASSERT_EQ(ads_entnext(nullptr, first), RTNORM);
  EXPECT_EQ(first, a);
  ASSERT_EQ(ads_entnext(a, next), RTNORM);
  EXPECT_EQ(next, b);
  EXPECT_EQ(ads_entnext(b, next), RTERROR);
  EXPECT_EQ(ads_entupd(a), RTNORM);
  EXPECT_EQ(ads_handent("ZZ", none), RTERROR);
  EXPECT_EQ(ads_handent("0", none), RTERROR);

  // A name of the drawing before names nothing in the next one, even
  // where the new drawing has a record at the same place.
  fesk::new_drawing();
  make_line({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(ads_entget(a), nullptr);
  EXPECT_EQ(ads_entdel(a), RTERROR);
  EXPECT_EQ(ads_entnext(a, next), RTERROR);
  Name zero;
  EXPECT_EQ(ads_entget(zero), nullptr);
}

TEST_F(DrawingTest, ComplexEntitiesAreMadeWholeOrNotAtAll) {
  std::size_t records = fesk::drawing().record_count();
  Name none;
  Chain vertex = chain({{0, "VERTEX"}, {10, P{1, 1, 0}}});
  EXPECT_EQ(ads_entmake(vertex.get()), RTREJ) << "a vertex needs its polyline";
  Chain seqend = chain({{0, "SEQEND"}});
  EXPECT_EQ(ads_entmake(seqend.get()), RTREJ);

  Chain head = chain({{0, "POLYLINE"}, {66, 1}, {70, 1}});
  ASSERT_EQ(ads_entmake(head.get()), RTNORM);
  ASSERT_EQ(ads_entmake(vertex.get()), RTNORM);
  EXPECT_EQ(fesk::drawing().record_count(), records) << "nothing is made before SEQEND";
  Chain v2 = chain({{0, "VERTEX"}, {10, P{2, 1, 0}}});
  ASSERT_EQ(ads_entmake(v2.get()), RTNORM);
  Name polyline;
  ASSERT_EQ(ads_entmakex(seqend.get(), polyline), RTNORM);
  Chain data(ads_entget(polyline));
  EXPECT_EQ(text(data.get(), 0), "POLYLINE");
  EXPECT_EQ(fesk::drawing().followers(fesk::named_record(polyline)).size(), 3u);
  Name last;
  ASSERT_EQ(ads_entlast(last), RTNORM);
  EXPECT_EQ(last, polyline) << "the last entity is the main one";

  // A part that is refused gives the whole entity up.
  records = fesk::drawing().record_count();
  ASSERT_EQ(ads_entmake(head.get()), RTNORM);
  Chain bad = chain({{0, "VERTEX"}, {6, "NOSUCH"}, {10, P{}}});
  EXPECT_EQ(ads_entmake(bad.get()), RTERROR) << "each part is checked when given";
  EXPECT_EQ(ads_entmake(seqend.get()), RTREJ);
  EXPECT_EQ(fesk::drawing().record_count(), records);
}

TEST_F(DrawingTest, BlockDefinitionsFromEntmake) {
  Chain block = chain({{0, "BLOCK"}, {2, "DOOR"}, {10, P{0, 0, 0}}, {70, 0}});
  Chain inside = chain({{0, "LINE"}, {10, P{0, 0, 0}}, {11, P{0, 2, 0}}});
  Chain bad = chain({{0, "LINE"}, {10, P{0, 0, 0}}});
  Chain end = chain({{0, "ENDBLK"}});
  EXPECT_EQ(ads_entmake(end.get()), RTREJ) << "ENDBLK without BLOCK";
  ASSERT_EQ(ads_entmake(block.get()), RTNORM);
  ASSERT_EQ(ads_entmake(inside.get()), RTNORM);
  EXPECT_EQ(ads_entmake(bad.get()), RTERROR) << "each entity of a block is checked when given";
  EXPECT_EQ(fesk::drawing().block("DOOR"), dwg::NO_RECORD) << "not defined before ENDBLK";
  Name none;
  EXPECT_EQ(ads_entlast(none), RTERROR) << "block entities are not in the drawing";
  ASSERT_EQ(ads_entmake(end.get()), RTNORM);
  ASSERT_NE(fesk::drawing().block("DOOR"), dwg::NO_RECORD);
  EXPECT_EQ(fesk::drawing().block_entities("DOOR").size(), 1u);
  EXPECT_EQ(ads_entmake(block.get()), RTERROR) << "the name is taken";

  Name insert;
  Chain use = chain({{0, "INSERT"}, {2, "DOOR"}, {10, P{5, 5, 0}}});
  EXPECT_EQ(ads_entmakex(use.get(), insert), RTNORM);
}

TEST_F(DrawingTest, ExtendedDataByApplication) {
  ASSERT_EQ(ads_regapp("FESK_A"), RTNORM);
  ASSERT_EQ(ads_regapp("FESK_B"), RTNORM);
  EXPECT_EQ(ads_regapp("fesk_a"), RTERROR) << "registered once, in any letter case";
  EXPECT_EQ(ads_regapp("BAD*NAME"), RTERROR);
  Name circle;
  Chain c = chain({{0, "CIRCLE"}, {10, P{}}, {40, 2.0}, {-3}, {1001, "FESK_A"}, {1000, "alpha"}, {1070, 7},
                   {1001, "FESK_B"}, {1040, 2.5}});
  ASSERT_EQ(ads_entmakex(c.get(), circle), RTNORM);

  Chain plain(ads_entget(circle));
  EXPECT_EQ(find(plain.get(), -3), nullptr) << "no extended data unless asked for";
  Chain apps = chain({{RT_STR, "FESK_A"}});
  Chain with_a(ads_entgetx(circle, apps.get()));
  ASSERT_TRUE(find(with_a.get(), -3));
  EXPECT_EQ(count(with_a.get(), 1001), 1);
  EXPECT_EQ(text(with_a.get(), 1000), "alpha");
  Chain all = chain({{RT_STR, "FESK_*"}});
  Chain with_all(ads_entgetx(circle, all.get()));
  EXPECT_EQ(count(with_all.get(), 1001), 2);

  std::int32_t room = -1, room_after = -1;
  ASSERT_EQ(ads_xdroom(circle, &room), RTNORM);
  EXPECT_LT(room, 16383);

  // entmod replaces the data of the applications it names and keeps the
  // others'; an application named alone loses its data.
  Chain mod = chain({{-1, circle}, {-3}, {1001, "FESK_A"}, {1000, "a much longer text than before"}});
  ASSERT_EQ(ads_entmod(mod.get()), RTNORM);
  Chain now(ads_entgetx(circle, all.get()));
  EXPECT_EQ(text(now.get(), 1000), "a much longer text than before");
  EXPECT_TRUE(find(now.get(), 1040)) << "FESK_B's data stays";
  ASSERT_EQ(ads_xdroom(circle, &room_after), RTNORM);
  EXPECT_LT(room_after, room);
  Chain remove = chain({{-1, circle}, {-3}, {1001, "FESK_B"}});
  ASSERT_EQ(ads_entmod(remove.get()), RTNORM);
  Chain removed(ads_entgetx(circle, all.get()));
  EXPECT_EQ(find(removed.get(), 1040), nullptr);
  EXPECT_TRUE(find(removed.get(), 1000));

  std::int32_t size = -1;
  Chain xd = chain({{1001, "FESK_A"}, {1000, "abc"}, {1070, 1}});
  ASSERT_EQ(ads_xdsize(xd.get(), &size), RTNORM);
  Chain longer = chain({{1001, "FESK_A"}, {1000, "abcdef"}, {1070, 1}});
  std::int32_t longer_size = -1;
  ASSERT_EQ(ads_xdsize(longer.get(), &longer_size), RTNORM);
  EXPECT_EQ(longer_size, size + 3);
  Chain not_xdata = chain({{8, "0"}});
  EXPECT_EQ(ads_xdsize(not_xdata.get(), &size), RTERROR);
}

}  // namespace
}  // namespace fesk_test
