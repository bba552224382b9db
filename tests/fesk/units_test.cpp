// Distances and angles to text and back in every mode with the drawing's
// zero suppression, unit mode and angle base; CVUNIT; WCMATCH.
#include <cmath>
#include <numbers>

#include "host/sysvars.h"
#include "host/units.h"
#include "host/wildcard.h"
#include "tests/fesk/drawing_fixture.h"

namespace fesk_test {
namespace {

constexpr double PI = std::numbers::pi;

class UnitsTest : public DrawingTest {
 protected:
  void TearDown() override {
    fesk::reset_session_sysvars();
    DrawingTest::TearDown();
  }
};

struct DistanceCase {
  double value;
  int mode, precision, dimzin, unitmode;
  const char* text;
  double read_back;  // what DISTOF answers for the text in the same mode
};

TEST(FeskUnits, DistancesInEveryModeAndBack) {
  const DistanceCase cases[] = {
      // scientific
      {17.5, 1, 4, 0, 0, "1.7500E+01", 17.5},
      {17.5, 1, 4, 8, 0, "1.75E+01", 17.5},
      {0.00012, 1, 3, 0, 0, "1.200E-04", 0.00012},
      {9.9999, 1, 2, 0, 0, "1.00E+01", 10},
      // decimal, with leading and trailing zeros suppressed
      {17.5, 2, 2, 0, 0, "17.50", 17.5},
      {17.5, 2, 4, 8, 0, "17.5", 17.5},
      {17.0, 2, 4, 8, 0, "17", 17},
      {0.5, 2, 4, 4, 0, ".5000", 0.5},
      {0.5, 2, 4, 12, 0, ".5", 0.5},
      {0.0, 2, 4, 12, 0, "0", 0},
      {-2.25, 2, 1, 0, 0, "-2.3", -2.3},
      {-0.001, 2, 2, 0, 0, "0.00", 0},
      // engineering: DIMZIN's feet and inches bits
      {17.5, 3, 2, 0, 0, "1'-5.50\"", 17.5},
      {5.5, 3, 2, 0, 0, "5.50\"", 5.5},
      {12.0, 3, 2, 0, 0, "1'", 12},
      {5.5, 3, 2, 1, 0, "0'-5.50\"", 5.5},
      {12.0, 3, 2, 1, 0, "1'-0.00\"", 12},
      {12.0, 3, 2, 2, 0, "1'", 12},
      {5.5, 3, 2, 2, 0, "0'-5.50\"", 5.5},
      {12.0, 3, 2, 3, 0, "1'-0.00\"", 12},
      {5.5, 3, 2, 3, 0, "5.50\"", 5.5},
      {0.5, 3, 2, 4, 0, ".50\"", 0.5},
      {17.5, 3, 2, 8, 0, "1'-5.5\"", 17.5},
      {17.5, 3, 2, 0, 1, "1'5.50\"", 17.5},
      {-30.0, 3, 0, 0, 0, "-2'-6\"", -30},
      // architectural
      {17.5, 4, 2, 0, 0, "1'-5 1/2\"", 17.5},
      {17.5, 4, 2, 0, 1, "1'5-1/2\"", 17.5},
      {12.0, 4, 2, 1, 0, "1'-0\"", 12},
      {0.5, 4, 2, 1, 0, "0'-1/2\"", 0.5},
      {0.0, 4, 2, 0, 0, "0\"", 0},
      {13.0625, 4, 4, 0, 0, "1'-1 1/16\"", 13.0625},
      {143.9999, 4, 2, 0, 0, "12'", 144},
      {-17.5, 4, 2, 0, 0, "-1'-5 1/2\"", -17.5},
      // fractional
      {17.5, 5, 2, 0, 0, "17 1/2", 17.5},
      {17.5, 5, 2, 0, 1, "17-1/2", 17.5},
      {2.875, 5, 1, 0, 0, "3", 3},
      {-0.25, 5, 2, 0, 0, "-1/4", -0.25},
  };
  for (const DistanceCase& c : cases) {
    fesk::UnitSettings s{c.dimzin, c.unitmode};
    std::string where = std::to_string(c.value) + " mode " + std::to_string(c.mode) + " prec " +
                        std::to_string(c.precision) + " dimzin " + std::to_string(c.dimzin) + " unitmode " +
                        std::to_string(c.unitmode);
    EXPECT_EQ(fesk::distance_text(c.value, c.mode, c.precision, s).value_or("<none>"), c.text) << where;
    std::optional<double> back = fesk::distance_value(c.text, c.mode);
    ASSERT_TRUE(back) << c.text;
    EXPECT_NEAR(*back, c.read_back, 1e-9) << c.text;
  }
}

TEST(FeskUnits, DistancesThatDoNotRead) {
  struct Case {
    const char* text;
    int mode;
  } cases[] = {
      {"abc", 2}, {"17.5x", 2}, {"1/0", 5}, {"", 2}, {"1'-", 4}, {"1'5", 2}, {"17.5", 0}, {"17.5", 6}, {"--1", 2},
  };
  for (const Case& c : cases) EXPECT_FALSE(fesk::distance_value(c.text, c.mode)) << c.text << " mode " << c.mode;
  fesk::UnitSettings s;
  EXPECT_FALSE(fesk::distance_text(1, 0, 2, s));
  EXPECT_FALSE(fesk::distance_text(1, 6, 2, s));
  EXPECT_FALSE(fesk::distance_text(1, 2, -1, s));
  EXPECT_EQ(fesk::distance_text(INFINITY, 2, 2, s), "inf.0");
  EXPECT_EQ(fesk::distance_text(-INFINITY, 4, 2, s), "-inf.0");
}

struct AngleCase {
  double angle;
  int unit, precision;
  fesk::UnitSettings settings;
  const char* text;
  double read_back;
};

TEST(FeskUnits, AnglesInEveryUnitAndBack) {
  const fesk::UnitSettings plain{}, trailing{8, 0}, typed{0, 1}, north_base{0, 0, PI / 2, 0}, clockwise{0, 0, 0, 1};
  const AngleCase cases[] = {
      {PI / 4, 0, 4, plain, "45.0000", PI / 4},
      {-PI / 4, 0, 4, plain, "315.0000", 7 * PI / 4},
      {PI / 4, 0, 4, trailing, "45", PI / 4},
      {2 * PI, 0, 2, plain, "0.00", 0},
      {1.5, 1, 0, plain, "86d", 86 * PI / 180},
      {1.5, 1, 2, plain, "85d57'", (85 + 57 / 60.0) * PI / 180},
      {1.5, 1, 4, plain, "85d56'37\"", (85 + 56 / 60.0 + 37 / 3600.0) * PI / 180},
      {45.5 * PI / 180, 1, 6, plain, "45d30'0.00\"", 45.5 * PI / 180},
      {45.5 * PI / 180, 1, 6, trailing, "45d30'0\"", 45.5 * PI / 180},
      {PI, 2, 2, plain, "200.00g", PI},
      {PI, 3, 2, plain, "3.14r", 3.14},
      {PI / 4, 4, 0, plain, "N 45d E", PI / 4},
      {PI / 4, 4, 0, typed, "N45dE", PI / 4},
      {-PI / 4, 4, 0, plain, "S 45d E", 7 * PI / 4},
      {2.5, 4, 4, plain, "N 53d14'22\" W", (90 + 53 + 14 / 60.0 + 22 / 3600.0) * PI / 180},
      {PI / 2, 4, 0, plain, "N", PI / 2},
      {PI, 4, 0, plain, "W", PI},
      // shown from the base, and clockwise
      {PI, 0, 4, north_base, "90.0000", PI},
      {PI / 4, 0, 1, north_base, "315.0", PI / 4},
      {PI / 2, 0, 4, clockwise, "270.0000", PI / 2},
      {PI / 4, 1, 0, clockwise, "315d", PI / 4},
  };
  for (const AngleCase& c : cases) {
    EXPECT_EQ(fesk::angle_text(c.angle, c.unit, c.precision, c.settings).value_or("<none>"), c.text)
        << c.angle << " unit " << c.unit << " prec " << c.precision;
    std::optional<double> back = fesk::angle_value(c.text, c.unit, c.settings);
    ASSERT_TRUE(back) << c.text;
    EXPECT_NEAR(*back, c.read_back, 1e-4) << c.text;
  }
  EXPECT_FALSE(fesk::angle_text(1, 5, 0, plain));
  EXPECT_FALSE(fesk::angle_text(1, 0, -1, plain));
  EXPECT_FALSE(fesk::angle_text(NAN, 0, 2, plain));
  EXPECT_FALSE(fesk::angle_value("N 45d", 4, plain));
  EXPECT_FALSE(fesk::angle_value("x", 0, plain));
  EXPECT_FALSE(fesk::angle_value("45", 7, plain));
}

TEST_F(UnitsTest, MinusOneTakesTheDrawingsSettings) {
  char text[512];
  ASSERT_EQ(ads_rtos(17.5, -1, -1, text), RTNORM);
  EXPECT_STREQ(text, "17.5000");
  ASSERT_TRUE(fesk::set_sysvar_int("LUNITS", 4));
  ASSERT_TRUE(fesk::set_sysvar_int("LUPREC", 2));
  ASSERT_TRUE(fesk::set_sysvar_int("UNITMODE", 1));
  ASSERT_EQ(ads_rtos(17.5, -1, -1, text), RTNORM);
  EXPECT_STREQ(text, "1'5-1/2\"");
  ASSERT_EQ(ads_rtos(17.5, 2, -1, text), RTNORM);
  EXPECT_STREQ(text, "17.50");
  double value = 0;
  ASSERT_EQ(ads_distof("1'6\"", -1, &value), RTNORM);
  EXPECT_EQ(value, 18.0);
  EXPECT_EQ(ads_distof("1'6\"", 2, &value), RTERROR);

  ASSERT_TRUE(fesk::set_sysvar_int("AUNITS", 1));
  ASSERT_TRUE(fesk::set_sysvar_int("AUPREC", 2));
  ASSERT_TRUE(fesk::set_sysvar_int("DIMZIN", 8));
  ASSERT_EQ(ads_angtos(PI / 2, -1, -1, text), RTNORM);
  EXPECT_STREQ(text, "90d0'");
  ASSERT_TRUE(fesk::set_sysvar_real("ANGBASE", PI / 2));
  ASSERT_TRUE(fesk::set_sysvar_int("ANGDIR", 1));
  ASSERT_EQ(ads_angtos(0.0, 0, 2, text), RTNORM);
  EXPECT_STREQ(text, "90") << "east is a quarter turn clockwise from north";
  ASSERT_EQ(ads_angtof("90", 0, &value), RTNORM);
  EXPECT_NEAR(value, 0.0, 1e-12);
  EXPECT_EQ(ads_angtof("nonsense", -1, &value), RTERROR);
  EXPECT_EQ(ads_angtos(1.0, 7, 2, text), RTERROR);
}

TEST(FeskUnits, ConversionsBetweenNamedUnits) {
  struct Case {
    double value;
    const char* from;
    const char* to;
    double result;  // NAN: refused
  } cases[] = {
      {1, "minute", "second", 60},
      {1, "gallon", "furlong", NAN},  // a volume is no length
      {1, "liter", "cubic centimeter", 1000},
      {1, "acre", "sq yard", 4840},
      {1, "ft", "in", 12},
      {1, "Square Feet", "square inches", 144},
      {1, "m^3", "liters", 1000},
      {1, "mile", "feet", 5280},
      {2, "pounds", "ounces", 32},
      {1, "kilogram", "lb", 2.2046226218487757},
      {180, "degrees", "radians", PI},
      {1, "revolution", "grads", 400},
      {100, "celsius", "fahrenheit", 212},
      {32, "fahrenheit", "celsius", 0},
      {0, "kelvin", "celsius", -273.15},
      {491.67, "rankine", "fahrenheit", 32},
      {36, "km/h", "m/s", 10},
      {1, "knot", "km/h", 1.852},
      {1, "hour", "days", 1 / 24.0},
      {1, "sq celsius", "sq kelvin", NAN},
      {1, "inch", "kg", NAN},
      {1, "nosuch", "m", NAN},
      {1, "m", "", NAN},
  };
  for (const Case& c : cases) {
    std::optional<double> r = fesk::convert_units(c.value, c.from, c.to);
    if (std::isnan(c.result)) {
      EXPECT_FALSE(r) << c.from << " -> " << c.to;
    } else {
      ASSERT_TRUE(r) << c.from << " -> " << c.to;
      EXPECT_NEAR(*r, c.result, 1e-9 * std::max(1.0, std::fabs(c.result))) << c.from << " -> " << c.to;
    }
  }
  double out = 0;
  EXPECT_EQ(ads_cvunit(1, "inch", "mm", &out), RTNORM);
  EXPECT_NEAR(out, 25.4, 1e-12);
  EXPECT_EQ(ads_cvunit(1, "inch", "second", &out), RTERROR);
}

TEST(FeskUnits, WildcardRulesAndLetterCase) {
  struct Case {
    const char* text;
    const char* pattern;
    bool exact, folded;  // WCMATCH's answer, and the drawing services'
  } cases[] = {
      {"Name", "N*", true, true},
      {"name", "N*", false, true},
      {"ABC", "[a-c]BC", false, true},
      {",", "[],]", true, true},  // a "]" first is a member, the "," inside the set too
      {"]", "[],]", true, true},
      {"b", "[abc", true, true},  // a set left open runs to the end
      {"a", "a`", true, true},    // an escape at the end stands for nothing
      {"`", "[`]", true, true},   // inside a set the quote is itself
      {"~AB", "`~AB", true, true},
      {"AB", "x,~AB", false, false},
      {"abcabd", "*ab?", true, true},
      {"abcabe", "*ab?d", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ads_wcmatch(c.text, c.pattern) == RTNORM, c.exact) << c.text << " ~ " << c.pattern;
    EXPECT_EQ(fesk::wildcard_match(c.text, c.pattern), c.folded) << c.text << " ~ " << c.pattern;
  }
}

}  // namespace
}  // namespace fesk_test
