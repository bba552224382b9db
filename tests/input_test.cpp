// The user's input: INITGET's arguments, the GET functions' argument walks,
// the answers they give for values, keywords and cancels, menu commands and
// text boxes, against the test host's scripted answers.
#include "tests/host_call_fixture.h"

namespace {

using InputTest = HostCallTest;

TEST_F(InputTest, InitgetTakesBitsAndKeywordsInEitherOrder) {
  for (const char* form : {"(INITGET \"Yes No\" 1)", "(INITGET 1 \"Yes No\")", "(INITGET)", "(INITGET 70000)",
                           "(INITGET \"Yes\")"})
    EXPECT_EQ(value_of(form), "nil") << form;
  EXPECT_EQ(testhost::calls(), (Calls{"ads_initget 1 Yes No", "ads_initget 1 Yes No", "ads_initget 0 NULL",
                                      "ads_initget 70000 NULL", "ads_initget 0 Yes"}));
  testhost::clear();
  struct Case {
    const char* form;
    const char* error;
  } cases[] = {
      {"(INITGET 1 2)", "bad argument type: stringp: 2"},
      {"(INITGET nil)", "bad argument type: fixnump: nil"},
      {"(INITGET \"a\" \"b\")", "bad argument type: fixnump: \"b\""},
      {"(INITGET \"a\" 1.0)", "bad argument type: fixnump: 1.0"},
      {"(INITGET 1 nil)", "bad argument type: stringp: nil"},
      {"(INITGET 1 \"a\" 2)", "too many arguments"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_in(c.form), c.error) << c.form;
  EXPECT_EQ(testhost::calls(), Calls{});
  testhost::answer("ads_initget", {RTREJ});
  EXPECT_EQ(error_in("(INITGET 1)"), "ADS request rejected");
}

// A base point and a prompt in either order; the walk stops at the first
// argument that is neither, naming what it still wanted.
TEST_F(InputTest, BaseAndPromptWalk) {
  struct Case {
    const char* form;
    const char* call;
  } calls[] = {
      {"(GETPOINT)", "ads_getpoint NULL NULL"},
      {"(GETPOINT \"Point: \")", "ads_getpoint NULL Point: "},
      {"(GETPOINT (quote (1 2)) \"To: \")", "ads_getpoint 1,2,0 To: "},
      {"(GETPOINT \"To: \" (quote (1 2 3)))", "ads_getpoint 1,2,3 To: "},
      {"(GETCORNER (quote (1 2)))", "ads_getcorner 1,2,0 NULL"},
      {"(GETCORNER \"Other: \" (quote (1 2)))", "ads_getcorner 1,2,0 Other: "},
      {"(GETDIST (quote (1 2)))", "ads_getdist 1,2,0 NULL"},
      {"(GETANGLE \"Angle: \")", "ads_getangle NULL Angle: "},
      {"(GETORIENT (quote (0 0 5)) \"Angle: \")", "ads_getorient 0,0,5 Angle: "},
  };
  for (const Case& c : calls) {
    SCOPED_TRACE(c.form);
    testhost::clear();
    eval_text(c.form);
    EXPECT_EQ(testhost::calls(), Calls{c.call});
  }
  testhost::clear();
  struct Error {
    const char* args;
    const char* error;
  } errors[] = {
      {"nil", "bad argument type: point: nil"},
      {"\"a\" \"b\"", "bad argument type: point: \"b\""},
      {"5", "bad argument type: point: 5"},
      {"(quote (1 2)) (quote (3 4))", "bad argument type: stringp: (3 4)"},
      {"(quote (1 2)) nil", "bad argument type: stringp: nil"},
      {"\"a\" (quote (1 2)) \"c\"", "too many arguments"},
      {"(quote (a b))", "bad argument type: 2D/3D point: (a b)"},
  };
  for (const char* f : {"GETPOINT", "GETDIST", "GETANGLE", "GETORIENT", "GETCORNER"})
    for (const Error& e : errors) {
      std::string form = std::string("(") + f + " " + e.args + ")";
      EXPECT_EQ(error_in(form), e.error) << form;
    }
  EXPECT_EQ(error_in("(GETCORNER \"Other: \")"), "base point is required");
  EXPECT_EQ(error_in("(GETCORNER)"), "too few arguments");
  EXPECT_EQ(testhost::calls(), Calls{});
}

TEST_F(InputTest, PromptsAndTheAllowSpacesFlag) {
  for (const char* form : {"(GETSTRING t \"Name: \")", "(GETSTRING \"Name: \")", "(GETSTRING \"a\" \"b\")",
                           "(GETSTRING)", "(GETSTRING nil \"p\")", "(GETSTRING 1)", "(GETINT)", "(GETINT \"n\")",
                           "(GETREAL \"r\")", "(GETKWORD \"k\")"})
    eval_text(form);
  EXPECT_EQ(testhost::calls(), (Calls{"ads_getstring 1 Name: ", "ads_getstring 0 Name: ", "ads_getstring 1 a",
                                      "ads_getstring 0 NULL", "ads_getstring 0 p", "ads_getstring 1 NULL",
                                      "ads_getint NULL", "ads_getint n", "ads_getreal r", "ads_getkword k"}));
  testhost::clear();
  for (const char* f : {"GETINT", "GETREAL", "GETKWORD"}) {
    EXPECT_EQ(error_in(std::string("(") + f + " nil)"), "bad argument type: stringp nil") << f;
    EXPECT_EQ(error_in(std::string("(") + f + " \"a\" \"b\")"), "too many arguments") << f;
  }
  EXPECT_EQ(testhost::calls(), Calls{});
}

TEST_F(InputTest, ValuesOfTheAnswers) {
  testhost::set_count("ads_getint", 70000);
  testhost::give_reals("ads_getreal", {2.5});
  testhost::give_reals("ads_getdist", {3.0});
  testhost::give_reals("ads_getangle", {0.5});
  testhost::give_reals("ads_getorient", {1.5});
  testhost::give_points("ads_getpoint", {{{1.0, 2.0, 3.0}}});
  testhost::give_points("ads_getcorner", {{{4.0, 5.0, 0.0}}});
  testhost::set_text("ads_getstring", "two words");
  testhost::set_text("ads_getkword", "Yes");
  EXPECT_EQ(value_of("(list (GETINT) (GETREAL) (GETDIST) (GETANGLE) (GETORIENT) (GETPOINT)"
                     " (GETCORNER (quote (0 0))) (GETSTRING t) (GETKWORD))"),
            "(70000 2.5 3.0 0.5 1.5 (1.0 2.0 3.0) (4.0 5.0 0.0) \"two words\" \"Yes\")");
}

// A keyword typed (either keyword code) is the answer; a refusal is nil.
TEST_F(InputTest, KeywordAnswers) {
  testhost::set_text("ads_getinput", "Undo");
  struct Case {
    int code;
    int getinput;
    const char* value;
  } cases[] = {
      {RTKWORD, RTNORM, "\"Undo\""}, {-RTKWORD, RTNORM, "\"Undo\""}, {RTKWORD, RTERROR, "nil"},
      {RTERROR, RTNORM, "nil"},      {RTREJ, RTNORM, "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (const char* f : {"ads_getint", "ads_getpoint", "ads_getkword", "ads_getstring"}) {
      testhost::answer(f, {c.code});
      testhost::answer("ads_getinput", {c.getinput});
    }
    eval_text("(INITGET \"Undo\")");
    EXPECT_EQ(value_of("(GETINT)"), c.value);
    EXPECT_EQ(value_of("(GETPOINT)"), c.value);
    EXPECT_EQ(value_of("(GETKWORD)"), c.value);
    EXPECT_EQ(value_of("(GETSTRING)"), c.value);
    testhost::clear();
    testhost::set_text("ads_getinput", "Undo");
  }
}

TEST_F(InputTest, CancelledInputRunsTheHook) {
  testhost::answer("ads_getreal", {RTCAN});
  EXPECT_EQ(error_in("(GETREAL)"), "Function cancelled");
  EXPECT_EQ(testhost::calls(), Calls{"ads_getreal NULL"});
  install_returning_hook();
  testhost::set_text("ads_getinput", "typed");
  testhost::answer("ads_getreal", {RTCAN, RTCAN});
  testhost::answer("ads_getinput", {RTNORM, RTERROR});
  EXPECT_EQ(value_of("(GETREAL)"), "\"typed\"");
  EXPECT_EQ(value_of("(GETREAL)"), "nil");
  EXPECT_EQ(log(), "(hook hook)");
}

TEST_F(InputTest, MenuCommands) {
  testhost::set_text("ads_getinput", "typed");
  EXPECT_EQ(value_of("(ads-menucmd \"P1=+\")"), "nil");
  testhost::answer("ads_menucmd", {RTKWORD, RTKWORD, RTERROR, RTCAN});
  testhost::answer("ads_getinput", {RTNORM, RTERROR});
  EXPECT_EQ(value_of("(list (ads-menucmd \"a\") (ads-menucmd \"b\") (ads-menucmd \"c\") (ads-menucmd \"d\"))"),
            "(\"typed\" nil nil nil)");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_menucmd P1=+", "ads_menucmd a", "ads_getinput", "ads_menucmd b",
                                      "ads_getinput", "ads_menucmd c", "ads_menucmd d"}));
  EXPECT_EQ(error_in("(ads-menucmd)"), "too few arguments");
  EXPECT_EQ(error_in("(ads-menucmd nil)"), "bad argument type: stringp nil");
}

TEST_F(InputTest, TextBoxes) {
  testhost::give_points("ads_textbox", {{{0.0, -0.5, 0.0}}, {{4.0, 1.0, 0.0}}});
  EXPECT_EQ(value_of("(ads-textbox (entlist->lresb (quote ((1 . \"abc\") (40 . 1.0)))))"),
            "((0.0 -0.5 0.0) (4.0 1.0 0.0))");
  EXPECT_EQ(testhost::calls(), Calls{"ads_textbox 1 40"});
  testhost::answer("ads_textbox", {RTERROR, RTREJ, RTCAN});
  EXPECT_EQ(value_of("(ads-textbox (resval->lresb \"a\"))"), "nil");
  EXPECT_EQ(error_in("(ads-textbox (resval->lresb \"a\"))"), "ADS request rejected");
  install_returning_hook();
  EXPECT_EQ(value_of("(ads-textbox (resval->lresb \"a\"))"), "nil");
  EXPECT_EQ(error_in("(ads-textbox \"a\")"), "bad argument type: lresbp \"a\"");
}

TEST_F(InputTest, BeforeTheLinkNothingReachesTheHost) {
  ads_link_state = 0;
  for (const char* form : {"(INITGET 1)", "(GETINT)", "(GETSTRING)", "(GETPOINT)", "(GETCORNER (quote (0 0)))",
                           "(ads-menucmd \"x\")", "(ads-textbox (resval->lresb \"a\"))"})
    EXPECT_EQ(error_in(form), "ADS not initialized yet") << form;
  EXPECT_EQ(error_in("(GETCORNER \"p\")"), "base point is required");  // arguments first
  EXPECT_EQ(testhost::calls(), Calls{});
}

}  // namespace
