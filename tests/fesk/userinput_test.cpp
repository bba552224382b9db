// The GET functions and INITGET from scripted answers: values, INITGET's
// bits, keywords, re-prompts with their messages, point forms and the end
// of the input.
#include <cmath>

#include "host/document.h"
#include "host/inputvars.h"
#include "host/sysvars.h"
#include "tests/fesk/input_fixture.h"

namespace fesk_test {
namespace {

using fesk::InputKind;

// An answer asked for with the lines given; the transcript in script.
fesk::InputAnswer ask(Scripted& script, InputKind kind, int bits = 0, const char* keywords = "",
                      const double* base = nullptr) {
  fesk::InputRequest r;
  r.kind = kind;
  r.bits = bits;
  r.keywords = keywords;
  if (base) {
    r.has_base = true;
    for (int i = 0; i < 3; ++i) r.base[i] = base[i];
  }
  fesk::InputAnswer a = fesk::ask_input(r);
  script.finish();
  return a;
}

// Prints an answer as one comparable text.
std::string shown(const fesk::InputAnswer& a, InputKind kind) {
  char buf[128];
  switch (a.status) {
    case RTNORM: break;
    case RTKWORD: return "keyword " + a.text;
    case fesk::RTNONE: return "none";
    case RTCAN: return "cancelled";
    default: return "status " + std::to_string(a.status);
  }
  switch (kind) {
    case InputKind::Integer: return std::to_string(a.integer);
    case InputKind::Point: case InputKind::Corner:
      std::snprintf(buf, sizeof buf, "(%g %g %g)", a.point[0], a.point[1], a.point[2]);
      return buf;
    case InputKind::String: return "\"" + a.text + "\"";
    default: std::snprintf(buf, sizeof buf, "%.6g", a.real); return buf;
  }
}

struct Case {
  const char* what;
  InputKind kind;
  int bits;
  const char* keywords;
  std::vector<std::string> lines;
  std::string answer;
  std::string messages;  // the lines other than prompts shown, in order, joined by "|"
};

// What standard output shows besides the prompt lines.
std::string messages_of(const std::string& out, const std::string& prompt) {
  std::string joined, line;
  for (char c : out) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.rfind(prompt, 0) != 0) joined += (joined.empty() ? "" : "|") + line;
    line.clear();
  }
  return joined;
}

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Scripted script(c.lines);
    fesk::InputAnswer a = ask(script, c.kind, c.bits, c.keywords);
    EXPECT_EQ(shown(a, c.kind), c.answer) << c.what;
    EXPECT_EQ(messages_of(script.out, fesk::default_prompt(c.kind)), c.messages) << c.what << "\n" << script.out;
    EXPECT_EQ(script.source.unread(), 0u) << c.what;
  }
}

TEST(UserInput, NumbersAndTheirChecks) {
  const char* NOT_INT = "Requires an integer value.";
  run_cases({
      {"an integer", InputKind::Integer, 0, "", {"12"}, "12", ""},
      {"a leading blank is Enter", InputKind::Integer, 0, "", {" -3"}, "none", ""},
      {"a fraction is no integer", InputKind::Integer, 0, "", {"1.5", "7"}, "7", NOT_INT},
      {"beyond 32 bits", InputKind::Integer, 0, "", {"99999999999", "-2147483648"}, "-2147483648", NOT_INT},
      {"Enter", InputKind::Integer, 0, "", {""}, "none", ""},
      {"no null: Enter asks again without a message", InputKind::Integer, 1, "", {"", "4"}, "4", ""},
      {"no zero", InputKind::Integer, 2, "", {"0", "3"}, "3", "Value must be nonzero."},
      {"no negative, zero allowed", InputKind::Integer, 4, "", {"-1", "0"}, "0", "Value must not be negative."},
      {"both", InputKind::Real, 6, "", {"0", "-2.5", "2.5"}, "2.5", "Value must be positive and nonzero.|Value must be positive and nonzero."},
      {"a real", InputKind::Real, 0, "", {"1e3"}, "1000", ""},
      {"no number", InputKind::Real, 0, "", {"abc", "inf", "0x10", ".5"}, "0.5",
       "Requires numeric value.|Requires numeric value.|Requires numeric value."},
      {"arbitrary input answers text as a keyword", InputKind::Integer, 128, "", {"hello"}, "keyword hello", ""},
      {"arbitrary input still takes the value", InputKind::Integer, 128, "", {"5"}, "5", ""},
  });
}

TEST(UserInput, Keywords) {
  run_cases({
      {"capital letter", InputKind::Keyword, 0, "Width Height eXit", {"w"}, "keyword Width", ""},
      {"capital inside the word", InputKind::Keyword, 0, "Width Height eXit", {"x"}, "keyword eXit", ""},
      {"prefix holding the capital", InputKind::Keyword, 0, "Width Height eXit", {"EX"}, "keyword eXit", ""},
      {"prefix short of the capital", InputKind::Keyword, 0, "Width Height eXit", {"e", "exit"}, "keyword eXit",
       "Invalid option keyword."},
      {"longer prefix", InputKind::Keyword, 0, "Width Height eXit", {"heig"}, "keyword Height", ""},
      {"no such keyword", InputKind::Keyword, 0, "Width Height", {"wx", "h"}, "keyword Height",
       "Invalid option keyword."},
      {"two capitals", InputKind::Keyword, 0, "Line LType", {"lt"}, "keyword LType", ""},
      {"one capital of two", InputKind::Keyword, 0, "Line LType", {"l"}, "keyword Line", ""},
      {"ambiguous", InputKind::Keyword, 0, "Left Last", {"l", "la"}, "keyword Last",
       "Ambiguous response, please clarify."},
      {"the whole name wins", InputKind::Keyword, 0, "Left LEFTY", {"left"}, "keyword Left", ""},
      {"abbreviation after a comma", InputKind::Keyword, 0, "LTYPE,LT Color", {"l", "lty"}, "keyword LTYPE",
       "Invalid option keyword."},
      {"one case throughout: only the whole word", InputKind::Keyword, 0, "ALL none", {"a", "non", "ALL"},
       "keyword ALL", "Invalid option keyword.|Invalid option keyword."},
      {"local name gives the global one", InputKind::Keyword, 0, "Yes No _Y N", {"no"}, "keyword N", ""},
      {"global name after an underscore", InputKind::Keyword, 0, "Oui Non _Yes No", {"_y"}, "keyword Yes", ""},
      {"a global name without underscore is not local", InputKind::Keyword, 0, "Oui Non _Yes No", {"yes", "o"},
       "keyword Yes", "Invalid option keyword."},
      {"an underscore before a keyword without global names", InputKind::Keyword, 0, "Yes No", {"_n"}, "keyword No",
       ""},
      {"Enter", InputKind::Keyword, 0, "Yes No", {""}, "none", ""},
      {"keyword at a number", InputKind::Integer, 0, "All", {"a"}, "keyword All", ""},
      {"not a keyword at a number", InputKind::Integer, 0, "All", {"b", "3"}, "3", "Requires an integer value."},
      {"keyword at a point", InputKind::Point, 0, "Undo", {"u"}, "keyword Undo", ""},
  });
}

TEST(UserInput, PointForms) {
  run_cases({
      {"x,y", InputKind::Point, 0, "", {"1,2"}, "(1 2 0)", ""},
      {"x,y,z", InputKind::Point, 0, "", {"1,2,3"}, "(1 2 3)", ""},
      {"polar from the origin", InputKind::Point, 0, "", {"2<90"}, "(1.22465e-16 2 0)", ""},
      {"bad points", InputKind::Point, 0, "", {"1", "1,2,3,4", "a,b", "1,,2", "<5", "1,2"}, "(1 2 0)",
       "Point or option keyword required.|Point or option keyword required.|Point or option keyword required.|"
       "Point or option keyword required.|Point or option keyword required."},
  });
  // Relative forms start from the last point, which each answer moves.
  const struct {
    const char* typed;
    double x, y, z;
  } relative[] = {
      {"@", 1, 2, 0}, {"@1,1", 2, 3, 0}, {"@0,0,4", 2, 3, 4}, {"@3<0", 5, 3, 4}, {"@2<180", 3, 3, 4},
  };
  double start[3] = {1, 2, 0};
  std::vector<std::string> lines;
  for (const auto& c : relative) lines.push_back(c.typed);
  Scripted script(lines);
  fesk::set_last_point(start);
  fesk::InputRequest point;
  for (const auto& c : relative) {
    fesk::InputAnswer a = fesk::ask_input(point);
    ASSERT_EQ(a.status, RTNORM) << c.typed;
    EXPECT_NEAR(a.point[0], c.x, 1e-12) << c.typed;
    EXPECT_NEAR(a.point[1], c.y, 1e-12) << c.typed;
    EXPECT_NEAR(a.point[2], c.z, 1e-12) << c.typed;
  }
}

TEST(UserInput, DistancesAndAngles) {
  const double origin[3] = {0, 0, 0};
  const struct {
    const char* what;
    InputKind kind;
    int bits;
    const double* base;
    std::vector<std::string> lines;
    double value;
  } cases[] = {
      {"a number", InputKind::Distance, 0, nullptr, {"3.5"}, 3.5},
      {"a point from the base", InputKind::Distance, 0, origin, {"3,4"}, 5},
      {"in 3D", InputKind::Distance, 0, origin, {"3,4,12"}, 13},
      {"flat", InputKind::Distance, 64, origin, {"3,4,12"}, 5},
      {"two points without a base", InputKind::Distance, 0, nullptr, {"1,1", "4,5"}, 5},
      {"two points, no zero", InputKind::Distance, 2, nullptr, {"1,1", "1,1", "1,1", "1,2"}, 1},
      {"an angle in degrees", InputKind::Angle, 0, nullptr, {"90"}, M_PI / 2},
      {"a negative angle", InputKind::Angle, 0, nullptr, {"-90"}, 3 * M_PI / 2},
      {"an angle by a point", InputKind::Angle, 0, origin, {"-1,0"}, M_PI},
      {"an orientation by two points", InputKind::Orientation, 0, nullptr, {"1,1", "1,3"}, M_PI / 2},
  };
  for (const auto& c : cases) {
    Scripted script(c.lines);
    fesk::InputAnswer a = ask(script, c.kind, c.bits, "", c.base);
    ASSERT_EQ(a.status, RTNORM) << c.what << "\n" << script.out;
    EXPECT_NEAR(a.real, c.value, 1e-12) << c.what;
    EXPECT_EQ(script.source.unread(), 0u) << c.what;
  }
}

// The drawing's units and angle settings, set for one test; the drawing
// (which keeps them) is made new again afterwards.
class DrawingUnits : public ::testing::Test {
 protected:
  void TearDown() override { fesk::new_drawing(); }
};

TEST_F(DrawingUnits, AnglesAreTypedFromAngbaseInTheDirectionOfAngdir) {
  ASSERT_TRUE(fesk::set_sysvar_real("ANGBASE", M_PI / 2));
  ASSERT_TRUE(fesk::set_sysvar_int("ANGDIR", 1));
  const struct {
    const char* typed;
    double angle, orientation;  // the answers of GETANGLE and GETORIENT
  } cases[] = {
      {"0", 0, M_PI / 2}, {"-90", M_PI / 2, M_PI}, {"180", M_PI, 3 * M_PI / 2}, {"90", 3 * M_PI / 2, 0},
  };
  for (const auto& c : cases) {
    Scripted script({c.typed, c.typed});
    double angle = -1, orientation = -1;
    EXPECT_EQ(ads_getangle(nullptr, nullptr, &angle), RTNORM);
    EXPECT_EQ(ads_getorient(nullptr, nullptr, &orientation), RTNORM);
    EXPECT_NEAR(angle, c.angle, 1e-12) << c.typed;
    EXPECT_NEAR(orientation, c.orientation, 1e-12) << c.typed;
  }
  // A polar point's angle is typed the same way: 0 is north here, 90 east
  // (clockwise from north).
  Scripted script({"2<0", "2<90", "1,0"});
  fesk::InputRequest point;
  fesk::InputAnswer north = fesk::ask_input(point), east = fesk::ask_input(point);
  EXPECT_NEAR(north.point[0], 0, 1e-12);
  EXPECT_NEAR(north.point[1], 2, 1e-12);
  EXPECT_NEAR(east.point[0], 2, 1e-12);
  EXPECT_NEAR(east.point[1], 0, 1e-12);
  // An angle shown by points is measured from ANGBASE counterclockwise.
  double origin[3] = {0, 0, 0}, angle = -1;
  EXPECT_EQ(ads_getangle(origin, nullptr, &angle), RTNORM);
  EXPECT_NEAR(angle, 3 * M_PI / 2, 1e-12);
}

TEST_F(DrawingUnits, DistancesAndAnglesInTheDrawingsUnits) {
  ASSERT_TRUE(fesk::set_sysvar_int("LUNITS", 4));
  ASSERT_TRUE(fesk::set_sysvar_int("AUNITS", 3));
  Scripted script({"1'6\"", "2'", "1'", "1.5708"});
  double d = 0, p[3] = {0, 0, 0}, a = 0;
  EXPECT_EQ(ads_getdist(nullptr, nullptr, &d), RTNORM);
  EXPECT_EQ(d, 18);
  fesk::type_ahead("2',1'");
  EXPECT_EQ(ads_getpoint(nullptr, nullptr, p), RTNORM);
  EXPECT_EQ(p[0], 24);
  EXPECT_EQ(p[1], 12);
  fesk::take_type_ahead();
  script.source.prompts.clear();
  EXPECT_EQ(ads_getangle(nullptr, nullptr, &a), RTNORM);  // radians now
  EXPECT_NEAR(a, 1.5708, 1e-12);
}

TEST_F(DrawingUnits, LimitsHoldPointsWhenLimcheckIsOn) {
  ASSERT_TRUE(fesk::set_sysvar_int("LIMCHECK", 1));
  ASSERT_TRUE(fesk::set_sysvar_point("LIMMIN", {0, 0, 0}));
  ASSERT_TRUE(fesk::set_sysvar_point("LIMMAX", {10, 10, 0}));
  const struct {
    const char* what;
    int bits;
    std::vector<std::string> lines;
    double x;
    const char* messages;
  } cases[] = {
      {"inside", 0, {"10,10"}, 10, ""},
      {"outside, asked again", 0, {"11,5", "-1,5", "3,3"}, 3, "**Outside limits|**Outside limits"},
      {"no limits check", 8, {"11,5"}, 11, ""},
  };
  for (const auto& c : cases) {
    Scripted script(c.lines);
    fesk::InputAnswer a = ask(script, InputKind::Point, c.bits);
    EXPECT_EQ(a.status, RTNORM) << c.what;
    EXPECT_EQ(a.point[0], c.x) << c.what;
    EXPECT_EQ(messages_of(script.out, "Specify a point: "), c.messages) << c.what;
  }
}

TEST(UserInput, SecondPointIsAskedAfterTheFirst) {
  Scripted script({"0,0", "bad", "0,2"});
  fesk::InputAnswer a = ask(script, InputKind::Distance);
  EXPECT_EQ(a.status, RTNORM);
  EXPECT_EQ(a.real, 2);
  EXPECT_EQ(script.source.prompts, (std::vector<std::string>{"Specify distance: ", "Specify second point: ",
                                                              "Specify second point: "}));
  EXPECT_NE(script.out.find("Point or option keyword required.\n"), std::string::npos);
}

TEST(UserInput, ASpaceEndsAnAnswerAndTheRestIsTheNext) {
  Scripted script({"1,2 3,4", "x y"});
  fesk::InputRequest point;
  fesk::InputAnswer first = fesk::ask_input(point);
  fesk::InputAnswer second = fesk::ask_input(point);
  fesk::InputRequest text;
  text.kind = InputKind::String;
  fesk::InputAnswer word = fesk::ask_input(text);
  text.allow_spaces = true;
  fesk::InputAnswer rest = fesk::ask_input(text);
  script.finish();
  EXPECT_EQ(shown(first, InputKind::Point), "(1 2 0)");
  EXPECT_EQ(shown(second, InputKind::Point), "(3 4 0)");
  EXPECT_EQ(word.text, "x");
  EXPECT_EQ(rest.text, "y");  // what the space left, read whole
  EXPECT_EQ(script.source.prompts.size(), 2u);
}

TEST(UserInput, EndOfInputCancelsWithTheirPrompt) {
  Scripted script({"abc"});
  fesk::InputRequest r;
  r.kind = InputKind::Integer;
  r.prompt = "\nHow many: ";
  fesk::InputAnswer a = fesk::ask_input(r);
  script.finish();
  EXPECT_EQ(a.status, RTCAN);
  EXPECT_EQ(script.err, "fesk: no more input at the prompt \"How many: \"\n");
  EXPECT_EQ(script.source.prompts, (std::vector<std::string>{"How many: ", "How many: "}));
}

TEST(UserInput, PointsAndNumbersSentAsValues) {
  const double origin[3] = {0, 0, 0};
  const struct {
    const char* what;
    InputKind kind;
    resbuf value;
    fesk::Parsed parsed;
    double real;
  } cases[] = {
      {"a distance as a real", InputKind::Distance, [] { resbuf r{}; r.type = RT_REAL; r.value.real = 2.5; return r; }(),
       fesk::Parsed::Answer, 2.5},
      {"an angle as a number is in degrees", InputKind::Angle,
       [] { resbuf r{}; r.type = RT_SHORT; r.value.short_int = 90; return r; }(), fesk::Parsed::Answer, M_PI / 2},
      {"a distance as a point", InputKind::Distance,
       [] { resbuf r{}; r.type = RT_POINT; r.value.point[0] = 3; r.value.point[1] = 4; return r; }(),
       fesk::Parsed::Answer, 5},
      {"an integer as a fraction", InputKind::Integer,
       [] { resbuf r{}; r.type = RT_REAL; r.value.real = 2.5; return r; }(), fesk::Parsed::Invalid, 0},
      {"a point for an integer", InputKind::Integer, [] { resbuf r{}; r.type = RT_3DPOINT; return r; }(),
       fesk::Parsed::Invalid, 0},
  };
  for (const auto& c : cases) {
    fesk::InputRequest r;
    r.kind = c.kind;
    r.has_base = true;
    for (int i = 0; i < 3; ++i) r.base[i] = origin[i];
    fesk::InputAnswer a;
    std::string message;
    EXPECT_EQ(fesk::parse_input_value(r, c.value, a, message), c.parsed) << c.what;
    if (c.parsed == fesk::Parsed::Answer) EXPECT_NEAR(a.real, c.real, 1e-12) << c.what;
    else EXPECT_FALSE(message.empty()) << c.what;
  }
}

// ---- the GET functions -------------------------------------------------------

TEST(GetFunctions, InitgetAppliesToTheNextCallOnly) {
  Scripted script({"", "5", ""});
  ads_initget(1, nullptr);
  int n = 0;
  EXPECT_EQ(ads_getint(nullptr, &n), RTNORM);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(ads_getint("Again: ", &n), fesk::RTNONE);
  script.finish();
  EXPECT_EQ(script.source.prompts, (std::vector<std::string>{"Enter an integer: ", "Enter an integer: ", "Again: "}));
}

TEST(GetFunctions, KeywordAnswersAreReadWithGetinput) {
  Scripted script({"n", "7", "y"});
  char typed[512];
  int n = 0;
  ads_initget(0, "Yes No");
  EXPECT_EQ(ads_getint(nullptr, &n), RTKWORD);
  EXPECT_EQ(ads_getinput(typed), RTNORM);
  EXPECT_STREQ(typed, "No");
  EXPECT_EQ(ads_getint(nullptr, &n), RTNORM);
  EXPECT_EQ(ads_getinput(typed), RTERROR);  // that answer was no keyword
  ads_initget(0, "Yes No");
  EXPECT_EQ(ads_getkword("Sure? ", typed), RTNORM);  // GETKWORD answers the keyword itself
  EXPECT_STREQ(typed, "Yes");
}

TEST(GetFunctions, EachFunctionAnswers) {
  Scripted script({"2.5", "hello there", "hello there", "3,4", "1,1", "3,4", "45", "90"});
  double real = 0, point[3] = {0, 0, 0}, base[3] = {0, 0, 0};
  char text[512];
  EXPECT_EQ(ads_getreal(nullptr, &real), RTNORM);
  EXPECT_EQ(real, 2.5);
  EXPECT_EQ(ads_getstring(1, nullptr, text), RTNORM);
  EXPECT_STREQ(text, "hello there");
  EXPECT_EQ(ads_getstring(0, nullptr, text), RTNORM);
  EXPECT_STREQ(text, "hello");
  fesk::take_type_ahead();  // "there"
  EXPECT_EQ(ads_getpoint(nullptr, nullptr, point), RTNORM);
  EXPECT_EQ(point[0], 3);
  EXPECT_EQ(ads_getcorner(nullptr, nullptr, point), RTERROR);  // a corner needs its base
  EXPECT_EQ(ads_getcorner(base, nullptr, point), RTNORM);
  EXPECT_EQ(point[1], 1);
  EXPECT_EQ(ads_getdist(base, nullptr, &real), RTNORM);
  EXPECT_EQ(real, 5);
  EXPECT_EQ(ads_getangle(nullptr, nullptr, &real), RTNORM);
  EXPECT_NEAR(real, M_PI / 4, 1e-12);
  EXPECT_EQ(ads_getorient(nullptr, nullptr, &real), RTNORM);
  EXPECT_NEAR(real, M_PI / 2, 1e-12);
  EXPECT_EQ(ads_menucmd("P0=*"), RTNORM);
  script.finish();
  double last[3];
  fesk::last_point(last);
  EXPECT_EQ(last[1], 1);  // the corner was the last point given
}

TEST(GetFunctions, EveryFunctionCancelsAtTheEndOfInput) {
  Scripted script({});
  double d, p[3], base[3] = {0, 0, 0};
  int n;
  char text[512];
  resbuf rb{};
  int kind = 0;
  const int answers[] = {
      ads_getint(nullptr, &n),           ads_getreal(nullptr, &d),         ads_getstring(0, nullptr, text),
      ads_getkword(nullptr, text),       ads_getpoint(nullptr, nullptr, p), ads_getcorner(base, nullptr, p),
      ads_getdist(nullptr, nullptr, &d), ads_getangle(base, nullptr, &d),  ads_getorient(nullptr, nullptr, &d),
      ads_grread(0, &kind, &rb),
  };
  script.finish();
  for (int a : answers) EXPECT_EQ(a, RTCAN);
  EXPECT_NE(script.err.find("fesk: no more input at the prompt \"Specify angle: \"\n"), std::string::npos);
  EXPECT_NE(script.err.find("fesk: no more input for GRREAD\n"), std::string::npos);
}

TEST(GetFunctions, GrreadAnswersPicksAndKeys) {
  Scripted script({"3,4", "q", ""});
  const struct {
    int kind;
    short type;
  } expected[] = {{3, RT_3DPOINT}, {2, RT_SHORT}, {2, RT_SHORT}};
  resbuf rb[3] = {};
  for (int i = 0; i < 3; ++i) {
    int kind = 0;
    ASSERT_EQ(ads_grread(0, &kind, &rb[i]), RTNORM);
    EXPECT_EQ(kind, expected[i].kind);
    EXPECT_EQ(rb[i].type, expected[i].type);
  }
  EXPECT_EQ(rb[0].value.point[1], 4);
  EXPECT_EQ(rb[1].value.short_int, 'q');
  EXPECT_EQ(rb[2].value.short_int, 13);
}

}  // namespace
}  // namespace fesk_test
