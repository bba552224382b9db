// fesk's geometry services: coordinate systems (a turned UCS, entities'
// object coordinate systems, displacements), intersections, object snaps
// on a small drawing, text boxes, distances and angles.
#include <cmath>
#include <numbers>

#include "host/geometry.h"
#include "host/sysvars.h"
#include "tests/fesk/drawing_fixture.h"

namespace fesk_test {
namespace {

using P = dwg::Point;
constexpr double PI = std::numbers::pi;

class GeometryTest : public DrawingTest {
 protected:
  void TearDown() override {
    fesk::reset_session_sysvars();
    DrawingTest::TearDown();
  }
  // The UCS at origin o with the axes x and y (in the drawing's header).
  static void set_ucs(P o, P x, P y) {
    ASSERT_TRUE(fesk::set_sysvar_point("UCSORG", o));
    ASSERT_TRUE(fesk::set_sysvar_point("UCSXDIR", x));
    ASSERT_TRUE(fesk::set_sysvar_point("UCSYDIR", y));
  }
};

resbuf system_rb(int n) {
  resbuf rb{};
  rb.type = RT_SHORT;
  rb.value.short_int = static_cast<short>(n);
  return rb;
}

resbuf direction_rb(P d) {
  resbuf rb{};
  rb.type = RT_3DPOINT;
  rb.value.point[0] = d.x;
  rb.value.point[1] = d.y;
  rb.value.point[2] = d.z;
  return rb;
}

resbuf entity_rb(const Name& n) {
  resbuf rb{};
  rb.type = RT_ENTITY;
  rb.value.name[0] = n.w[0];
  rb.value.name[1] = n.w[1];
  return rb;
}

void expect_point(const double* got, P want, const std::string& what) {
  EXPECT_NEAR(got[0], want.x, 1e-9) << what;
  EXPECT_NEAR(got[1], want.y, 1e-9) << what;
  EXPECT_NEAR(got[2], want.z, 1e-9) << what;
}

TEST_F(GeometryTest, TransBetweenTheWorldATurnedUcsAndTheDisplay) {
  // The UCS at (10,5,0) turned a quarter turn: its X is world Y.
  set_ucs({10, 5, 0}, {0, 1, 0}, {-1, 0, 0});
  resbuf wcs = system_rb(0), ucs = system_rb(1), dcs = system_rb(2), psdcs = system_rb(3);
  struct Case {
    P point;
    const resbuf* from;
    const resbuf* to;
    bool displacement;
    P want;
  } cases[] = {
      {{10, 6, 0}, &wcs, &ucs, false, {1, 0, 0}},
      {{1, 0, 0}, &ucs, &wcs, false, {10, 6, 0}},
      {{0, 0, 2}, &ucs, &wcs, false, {10, 5, 2}},
      {{1, 0, 0}, &ucs, &wcs, true, {0, 1, 0}},  // a vector: the origin left out
      {{0, 1, 0}, &wcs, &ucs, true, {1, 0, 0}},
      {{10, 6, 0}, &wcs, &dcs, false, {1, 0, 0}},  // the plan view of the UCS
      {{1, 0, 0}, &dcs, &ucs, false, {1, 0, 0}},
      {{1, 0, 0}, &psdcs, &wcs, false, {10, 6, 0}},
      {{3, 4, 5}, &wcs, &wcs, false, {3, 4, 5}},
  };
  for (const Case& c : cases) {
    double in[3] = {c.point.x, c.point.y, c.point.z}, out[3];
    ASSERT_EQ(ads_trans(in, c.from, c.to, c.displacement, out), RTNORM);
    expect_point(out, c.want, "from " + std::to_string(c.from->value.short_int) + " to " +
                                  std::to_string(c.to->value.short_int));
  }
  double in[3] = {1, 2, 3}, out[3];
  resbuf bad = system_rb(4), zero = direction_rb({0, 0, 0});
  EXPECT_EQ(ads_trans(in, &bad, &wcs, 0, out), RTERROR);
  EXPECT_EQ(ads_trans(in, &wcs, &zero, 0, out), RTERROR) << "no direction";
  EXPECT_EQ(ads_trans(in, nullptr, &wcs, 0, out), RTERROR);
}

TEST_F(GeometryTest, ObjectCoordinateSystemsFollowTheArbitraryAxisRule) {
  // Tilted about X: N = (1,0,0) takes X = world Z x N = world Y and Y = N x X = world Z.
  Name circle;
  Chain c = chain({{0, "CIRCLE"}, {10, P{1, 2, 3}}, {40, 1.0}, {210, P{1, 0, 0}}});
  ASSERT_EQ(ads_entmakex(c.get(), circle), RTNORM);
  resbuf entity = entity_rb(circle), wcs = system_rb(0), tilted = direction_rb({1, 0, 0});
  double centre[3] = {1, 2, 3}, out[3];
  ASSERT_EQ(ads_trans(centre, &entity, &wcs, 0, out), RTNORM);
  expect_point(out, {3, 1, 2}, "the circle's centre in the world");
  double back[3];
  ASSERT_EQ(ads_trans(out, &wcs, &tilted, 0, back), RTNORM);
  expect_point(back, {1, 2, 3}, "and back through its extrusion direction");

  // Every frame is right-handed with unit axes and Z along the normal; near
  // world Z the X axis comes from world Y, else from world Z.
  const P normals[] = {{0, 0, 1}, {0, 0, -1}, {0.01, 0, 1}, {0, 0.015, 1}, {0.02, 0, 1}, {1, 1, 1}, {0, -3, 0}};
  for (const P& n : normals) {
    std::optional<fesk::Frame> f = fesk::ocs_frame(n);
    ASSERT_TRUE(f);
    std::string what = std::to_string(n.x) + "," + std::to_string(n.y) + "," + std::to_string(n.z);
    P unit_n = *fesk::unit(n);
    EXPECT_NEAR(fesk::distance(f->z, unit_n), 0, 1e-12) << what;
    EXPECT_NEAR(fesk::length(f->x), 1, 1e-12) << what;
    EXPECT_NEAR(fesk::dot(f->x, f->y), 0, 1e-12) << what;
    EXPECT_NEAR(fesk::distance(fesk::cross(f->x, f->y), f->z), 0, 1e-12) << what;
    bool near_z = std::fabs(unit_n.x) < 1.0 / 64 && std::fabs(unit_n.y) < 1.0 / 64;
    P seed = near_z ? P{0, 1, 0} : P{0, 0, 1};
    EXPECT_NEAR(fesk::distance(f->x, *fesk::unit(fesk::cross(seed, unit_n))), 0, 1e-12) << what;
  }
  // World Z itself: the OCS is the world.
  double p[3] = {4, 5, 6};
  resbuf up = direction_rb({0, 0, 7});
  ASSERT_EQ(ads_trans(p, &up, &wcs, 0, out), RTNORM);
  expect_point(out, {4, 5, 6}, "extrusion along world Z");
  resbuf down = direction_rb({0, 0, -1});
  ASSERT_EQ(ads_trans(p, &down, &wcs, 0, out), RTNORM);
  expect_point(out, {-4, 5, -6}, "extrusion against world Z");
}

TEST(FeskGeometry, IntersectionsOfLinesAndSegments) {
  struct Case {
    P a1, a2, b1, b2;
    int on_segments;
    std::optional<P> want;
  } cases[] = {
      {{0, 0, 0}, {2, 2, 0}, {0, 2, 0}, {2, 0, 0}, 1, P{1, 1, 0}},
      {{0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, 0, P{3, 0, 0}},  // beyond the first segment
      {{0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, 1, std::nullopt},
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, 0, std::nullopt},  // parallel
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, 0, std::nullopt},  // on one line
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, -1, 1}, 0, std::nullopt},  // skew
      {{0, 0, 0}, {2, 2, 2}, {2, 0, 0}, {0, 2, 2}, 1, P{1, 1, 1}},  // meeting in space
      {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0, std::nullopt},  // no line
      {{0, 0, 0}, {4, 0, 0}, {4, 0, 0}, {4, 3, 0}, 1, P{4, 0, 0}},  // at the ends
  };
  for (const Case& c : cases) {
    double a1[3] = {c.a1.x, c.a1.y, c.a1.z}, a2[3] = {c.a2.x, c.a2.y, c.a2.z};
    double b1[3] = {c.b1.x, c.b1.y, c.b1.z}, b2[3] = {c.b2.x, c.b2.y, c.b2.z}, out[3];
    int code = ads_inters(a1, a2, b1, b2, c.on_segments, out);
    std::string what = "case " + std::to_string(&c - cases);
    if (!c.want) {
      EXPECT_EQ(code, RTERROR) << what;
      continue;
    }
    ASSERT_EQ(code, RTNORM) << what;
    expect_point(out, *c.want, what);
  }
}

TEST(FeskGeometry, DistancesAnglesAndPolarPoints) {
  double o[3] = {0, 0, 0}, up[3] = {0, 1, 0}, down[3] = {0, -1, 0}, far[3] = {3, 4, 12};
  EXPECT_DOUBLE_EQ(ads_distance(o, far), 13);
  EXPECT_DOUBLE_EQ(ads_angle(o, up), PI / 2);
  EXPECT_DOUBLE_EQ(ads_angle(o, down), 3 * PI / 2) << "within one turn";
  EXPECT_DOUBLE_EQ(ads_angle(o, o), 0);
  EXPECT_NEAR(ads_angle(o, far), std::atan2(4, 3), 1e-15) << "in the XY plane";
  double from[3] = {1, 1, 5}, out[3];
  ads_polar(from, PI, 2, out);
  expect_point(out, {-1, 1, 5}, "polar keeps Z");
}

// The drawing of the snap tests: two crossing lines, a circle, a point and
// a text.  The aperture of 10 pixels reaches 10 * 297 / 600 = 4.95 units.
class OsnapTest : public GeometryTest {
 protected:
  void SetUp() override {
    GeometryTest::SetUp();
    make_line({0, 0, 0}, {10, 0, 0});
    make_line({5, -5, 0}, {5, 5, 0});
    make_circle({20, 0, 0}, 5);
    Name n;
    Chain point = chain({{0, "POINT"}, {10, P{30, 0, 0}}});
    ASSERT_EQ(ads_entmakex(point.get(), n), RTNORM);
    Chain text = chain({{0, "TEXT"}, {10, P{40, 0, 0}}, {40, 2.0}, {1, "hello"}});
    ASSERT_EQ(ads_entmakex(text.get(), n), RTNORM);
    // A polyline above them: a half circle below its chord from (0,50) to
    // (10,50), then straight up to (10,60).
    Chain poly = chain({{0, "LWPOLYLINE"}, {90, 3}, {70, 0}, {10, P{0, 50, 0}}, {42, 1.0}, {10, P{10, 50, 0}},
                        {10, P{10, 60, 0}}});
    ASSERT_EQ(ads_entmakex(poly.get(), n), RTNORM);
  }
};

TEST_F(OsnapTest, EachModeFindsTheNearestPointWithinTheAperture) {
  const double s = std::sqrt(3.0) / 2;
  struct Case {
    const char* modes;
    P pick;
    std::optional<P> want;
    P last = {0, 0, 0};
  } cases[] = {
      {"end", {0.5, 0.3, 0}, P{0, 0, 0}},
      {"_endp", {0.5, 0.3, 0}, P{0, 0, 0}},
      {"endpoint", {9, -0.5, 0}, P{10, 0, 0}},
      {"mid", {5.5, 0.5, 0}, P{5, 0, 0}},
      {"int", {5.2, 0.2, 0}, P{5, 0, 0}},
      {"int", {15.5, 0.5, 0}, std::nullopt},  // nothing crosses the circle
      {"cen", {16, 0, 0}, P{20, 0, 0}},
      {"qua", {20.5, 5.2, 0}, P{20, 5, 0}},
      {"nea", {20, 5.5, 0}, P{20, 5, 0}},
      {"nea", {2, 0.5, 0}, P{2, 0, 0}},
      {"per", {3.2, 0.3, 0}, P{3, 0, 0}, {3, 4, 0}},
      {"tan", {24, 2.8, 0}, P{20 + 5 * s, 2.5, 0}, {20, 10, 0}},
      {"nod", {30.5, 0.5, 0}, P{30, 0, 0}},
      {"ins", {40.3, 0.2, 0}, P{40, 0, 0}},
      {"end,int", {4.8, 0.1, 0}, P{5, 0, 0}},
      {"END, Mid", {9.5, 0.1, 0}, P{10, 0, 0}},
      {"end", {100, 100, 0}, std::nullopt},
      {"non", {1.25, 2.5, 0}, P{1.25, 2.5, 0}},
      {"xyz", {0, 0, 0}, std::nullopt},
      {"", {0, 0, 0}, std::nullopt},
      // the polyline's arc and straight segments
      {"mid", {5, 45.3, 0}, P{5, 45, 0}},
      {"mid", {10.4, 55.2, 0}, P{10, 55, 0}},
      {"cen", {5, 46, 0}, P{5, 50, 0}},
      {"end", {10.3, 59.5, 0}, P{10, 60, 0}},
      {"qua", {0.5, 49, 0}, P{0, 50, 0}},
      {"nea", {5, 44, 0}, P{5, 45, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(fesk::set_sysvar_point("LASTPOINT", c.last));
    double pick[3] = {c.pick.x, c.pick.y, c.pick.z}, out[3];
    int code = ads_osnap(pick, c.modes, out);
    std::string what = std::string(c.modes) + " at " + std::to_string(c.pick.x) + "," + std::to_string(c.pick.y);
    if (!c.want) {
      EXPECT_EQ(code, RTERROR) << what;
      continue;
    }
    ASSERT_EQ(code, RTNORM) << what;
    expect_point(out, *c.want, what);
  }
}

TEST_F(OsnapTest, PointsAreInTheUcsAndTheApertureIsItsVariable) {
  set_ucs({10, 0, 0}, {1, 0, 0}, {0, 1, 0});
  double pick[3] = {-9.5, 0.3, 0}, out[3];
  ASSERT_EQ(ads_osnap(pick, "end", out), RTNORM);
  expect_point(out, {-10, 0, 0}, "the world origin in the UCS");
  set_ucs({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  double off[3] = {2, 1.5, 0};  // 2 units from the end, 1.5 from the line
  ASSERT_EQ(ads_osnap(off, "end", out), RTNORM);
  ASSERT_TRUE(fesk::set_sysvar_int("APERTURE", 2));  // 0.99 units
  EXPECT_EQ(ads_osnap(off, "end", out), RTERROR);
  EXPECT_EQ(ads_osnap(off, "nea", out), RTERROR);
}

TEST_F(GeometryTest, TextBoxesFromTheTextsData) {
  struct Case {
    std::vector<Item> data;
    std::optional<std::pair<P, P>> want;
  } cases[] = {
      {{{0, "TEXT"}, {1, "abc"}, {40, 2.0}}, std::pair{P{0, 0, 0}, P{3.9, 2, 0}}},
      {{{0, "TEXT"}, {1, "gap"}, {40, 3.0}}, std::pair{P{0, -1, 0}, P{5.85, 3, 0}}},  // a descender
      {{{0, "TEXT"}, {1, "abc"}, {40, 2.0}, {41, 0.5}}, std::pair{P{0, 0, 0}, P{1.95, 2, 0}}},
      {{{0, "TEXT"}, {1, "ab"}}, std::pair{P{0, 0, 0}, P{3.25, 2.5, 0}}},  // TEXTSIZE when no height
      {{{0, "TEXT"}, {1, "ab"}, {40, 1.0}, {71, 2}}, std::pair{P{-1.3, 0, 0}, P{0, 1, 0}}},  // backwards
      {{{0, "TEXT"}, {40, 1.0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    Chain data = chain(c.data);
    double ll[3], ur[3];
    int code = ads_textbox(data.get(), ll, ur);
    std::string what = "case " + std::to_string(&c - cases);
    if (!c.want) {
      EXPECT_EQ(code, RTERROR) << what;
      continue;
    }
    ASSERT_EQ(code, RTNORM) << what;
    expect_point(ll, c.want->first, what + " lower left");
    expect_point(ur, c.want->second, what + " upper right");
  }
}

}  // namespace
}  // namespace fesk_test
