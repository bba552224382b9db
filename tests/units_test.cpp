// The unit services: their argument and mode checks, what reaches the
// host and how its answers become values.
#include "tests/host_call_fixture.h"

namespace {

using UnitsTest = HostCallTest;

TEST_F(UnitsTest, ModesAndPrecisionsAreChecked) {
  struct Case {
    const char* form;
    const char* error;
  } cases[] = {
      {"(RTOS 1.0 6)", "bad argument value: rtos mode: 6"},
      {"(RTOS 1.0 0)", "bad argument value: rtos mode: 0"},
      {"(RTOS 1.0 2 -1)", "bad argument value: rtos prec: -1"},
      {"(RTOS 1.0 2.0)", "bad argument type: fixnump: 2.0"},
      {"(RTOS 1.0 nil)", "bad argument type: fixnump: nil"},
      {"(RTOS \"1\")", "bad argument type: numberp: \"1\""},
      {"(RTOS 1 2 3 4)", "too many arguments"},
      {"(ANGTOS 1.0 5)", "bad argument value: angtos mode: 5"},
      {"(ANGTOS 1.0 -1)", "bad argument value: angtos mode: -1"},
      {"(ANGTOS 1.0 0 -2)", "bad argument value: angtos prec: -2"},
      {"(DISTOF \"1\" 0)", "bad argument value: distof mode: 0"},
      {"(DISTOF \"1\" 6)", "bad argument value: distof mode: 6"},
      {"(DISTOF 1)", "bad argument type: stringp 1"},
      {"(ANGTOF \"1\" 5)", "bad argument value: angtof mode: 5"},
      {"(ANGTOF)", "too few arguments"},
      {"(CVUNIT \"1\" \"inch\" \"cm\")", "bad argument type: numberp: \"1\""},
      {"(CVUNIT (quote (1 2 3 4)) \"inch\" \"cm\")", "bad argument type: 2D/3D point: (1 2 3 4)"},
      {"(CVUNIT 1 \"inch\" nil)", "bad argument type: stringp nil"},
      {"(WCMATCH \"a\" 1)", "bad argument type: stringp 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_in(c.form), c.error) << c.form;
  EXPECT_EQ(testhost::calls(), Calls{});
}

// Absent modes and precisions are the drawing's (-1); ANGTOS accepts mode
// 0, which RTOS refuses.
TEST_F(UnitsTest, FormattingPassesModesAndPrecisions) {
  testhost::set_text("ads_rtos", "1.50");
  testhost::set_text("ads_angtos", "90d");
  EXPECT_EQ(value_of("(list (RTOS 1.5) (RTOS 3 2) (RTOS -2.5 5 4))"), "(\"1.50\" \"1.50\" \"1.50\")");
  EXPECT_EQ(value_of("(list (ANGTOS 1.5) (ANGTOS 2 0) (ANGTOS 0.5 4 0))"), "(\"90d\" \"90d\" \"90d\")");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_rtos 1.5 -1 -1", "ads_rtos 3 2 -1", "ads_rtos -2.5 5 4",
                                      "ads_angtos 1.5 -1 -1", "ads_angtos 2 0 -1", "ads_angtos 0.5 4 0"}));
}

// RTOS signals what the host refuses; ANGTOS, DISTOF and ANGTOF answer nil.
TEST_F(UnitsTest, RefusedConversions) {
  for (int code : {RTERROR, RTREJ, RTCAN}) {
    SCOPED_TRACE(code);
    for (const char* f : {"ads_rtos", "ads_angtos", "ads_distof", "ads_angtof", "ads_wcmatch"})
      testhost::answer(f, {code});
    EXPECT_EQ(error_in("(RTOS 1.0)"), "ads error, retcode: " + std::to_string(code));
    EXPECT_EQ(value_of("(list (ANGTOS 1.0) (DISTOF \"1\") (ANGTOF \"1\") (WCMATCH \"a\" \"*\"))"),
              "(nil nil nil nil)");
  }
  EXPECT_EQ(log(), "nil");
}

TEST_F(UnitsTest, TextToReals) {
  testhost::give_reals("ads_distof", {12.5, 3.0});
  testhost::give_reals("ads_angtof", {0.25});
  EXPECT_EQ(value_of("(list (DISTOF \"1'-0.5\\\"\") (DISTOF \"3\" 2) (ANGTOF \"45\" 0))"), "(12.5 3.0 0.25)");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_distof 1'-0.5\" -1", "ads_distof 3 2", "ads_angtof 45 0"}));
  testhost::clear();
  EXPECT_EQ(value_of("(list (WCMATCH \"ab\" \"a*\"))"), "(T)");
  EXPECT_EQ(testhost::calls(), Calls{"ads_wcmatch ab a*"});
}

// A point converts coordinate by coordinate, in order; the first one the
// host refuses ends the conversion with nil.
TEST_F(UnitsTest, UnitConversionOfNumbersAndPoints) {
  testhost::give_reals("ads_cvunit", {2.54, 5.08, 7.62, 1.0, 2.0});
  EXPECT_EQ(value_of("(list (CVUNIT 1 \"inch\" \"cm\") (CVUNIT (quote (2 3.0)) \"inch\" \"cm\"))"),
            "(2.54 (5.08 7.62))");
  EXPECT_EQ(value_of("(CVUNIT (quote (1 2 3)) \"inch\" \"cm\")"), "(1.0 2.0 0.0)");
  EXPECT_EQ(testhost::calls(),
            (Calls{"ads_cvunit 1 inch cm", "ads_cvunit 2 inch cm", "ads_cvunit 3 inch cm", "ads_cvunit 1 inch cm",
                   "ads_cvunit 2 inch cm", "ads_cvunit 3 inch cm"}));
  testhost::clear();
  testhost::answer("ads_cvunit", {RTNORM, RTERROR});
  EXPECT_EQ(value_of("(CVUNIT (quote (1 2 3)) \"inch\" \"cm\")"), "nil");
  EXPECT_EQ(testhost::calls().size(), 2u);
}

TEST_F(UnitsTest, BeforeTheLinkNothingReachesTheHost) {
  ads_link_state = 0;
  for (const char* form : {"(RTOS 1.0)", "(ANGTOS 1.0)", "(DISTOF \"1\")", "(ANGTOF \"1\")",
                           "(CVUNIT 1 \"a\" \"b\")", "(WCMATCH \"a\" \"b\")"})
    EXPECT_EQ(error_in(form), "ADS not initialized yet") << form;
  EXPECT_EQ(error_in("(RTOS 1.0 9)"), "bad argument value: rtos mode: 9");  // arguments first
  EXPECT_EQ(testhost::calls(), Calls{});
}

}  // namespace
