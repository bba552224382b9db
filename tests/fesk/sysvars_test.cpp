// fesk's system variables: types, ranges, read-only ones, and the drawing
// header that keeps some of them.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/sysvars.h"
#include "tests/fesk/drawing_fixture.h"

namespace fesk_test {
namespace {

class SysvarTest : public DrawingTest {
 protected:
  void TearDown() override {
    fesk::reset_session_sysvars();
    DrawingTest::TearDown();
  }
};

resbuf short_rb(int v) {
  resbuf rb{};
  rb.type = RT_SHORT;
  rb.value.short_int = static_cast<short>(v);
  return rb;
}

resbuf real_rb(double v) {
  resbuf rb{};
  rb.type = RT_REAL;
  rb.value.real = v;
  return rb;
}

resbuf point_rb(short type, double x, double y, double z = 0) {
  resbuf rb{};
  rb.type = type;
  rb.value.point[0] = x;
  rb.value.point[1] = y;
  rb.value.point[2] = z;
  return rb;
}

// A string record over a buffer of the test's own (ads_setvar only reads it).
struct StrRb {
  std::string text;
  resbuf rb{};
  explicit StrRb(std::string s) : text(std::move(s)) {
    rb.type = RT_STR;
    rb.value.string = text.data();
  }
};

// The variable as ads_getvar answers it, printed: "SHORT 2", "STR 0", ...
std::string getvar(const char* name) {
  resbuf rb{};
  if (ads_getvar(name, &rb) != RTNORM) return "<error>";
  std::ostringstream out;
  switch (rb.type) {
    case RT_SHORT: out << "SHORT " << rb.value.short_int; break;
    case RT_LONG: out << "LONG"; break;
    case RT_REAL: out << "REAL " << rb.value.real; break;
    case RT_STR:
      out << "STR " << rb.value.string;
      acad_free(rb.value.string);
      break;
    case RT_POINT: out << "POINT " << rb.value.point[0] << "," << rb.value.point[1]; break;
    case RT_3DPOINT:
      out << "3DPOINT " << rb.value.point[0] << "," << rb.value.point[1] << "," << rb.value.point[2];
      break;
    default: out << "type " << rb.type;
  }
  return out.str();
}

TEST_F(SysvarTest, VariablesAnswerTheirTypeAndDefault) {
  struct Case {
    const char* name;
    const char* answer;
  } cases[] = {
      {"LUNITS", "SHORT 2"},        {"luprec", "SHORT 4"},      {"AUnits", "SHORT 0"},
      {"DIMZIN", "SHORT 0"},        {"CLAYER", "STR 0"},        {"CECOLOR", "STR BYLAYER"},
      {"TEXTSTYLE", "STR Standard"}, {"TEXTSIZE", "REAL 2.5"},  {"ANGBASE", "REAL 0"},
      {"INSBASE", "3DPOINT 0,0,0"}, {"LIMMAX", "POINT 420,297"}, {"UCSXDIR", "3DPOINT 1,0,0"},
      {"VIEWDIR", "3DPOINT 0,0,1"}, {"CMDECHO", "SHORT 1"},     {"CMDACTIVE", "SHORT 0"},
      {"MILLISECS", "LONG"},        {"DWGNAME", "STR Drawing1.dwg"}, {"DWGTITLED", "SHORT 0"},
      {"USERS3", "STR "},           {"USERR1", "REAL 0"},       {"ERRNO", "SHORT 0"},
      {"WORLDUCS", "SHORT 1"},      {"ACADVER", "STR 15.0"},    {"CELTYPE", "STR BYLAYER"},
  };
  for (const Case& c : cases) EXPECT_EQ(getvar(c.name), c.answer) << c.name;
  EXPECT_EQ(getvar("NOSUCHVAR"), "<error>");
  resbuf rb{};
  EXPECT_EQ(ads_getvar(nullptr, &rb), RTERROR);
  EXPECT_EQ(ads_getvar("LUNITS", nullptr), RTERROR);
}

TEST_F(SysvarTest, DatesReadAsTheHostWritesThem) {
  resbuf cdate{}, date{};
  ASSERT_EQ(ads_getvar("CDATE", &cdate), RTNORM);
  ASSERT_EQ(ads_getvar("DATE", &date), RTNORM);
  // YYYYMMDD.HHMMSS: a year of this century, a month and a day in range.
  long day = static_cast<long>(cdate.value.real);
  EXPECT_GE(day / 10000, 2000);
  EXPECT_GE(day / 100 % 100, 1);
  EXPECT_LE(day / 100 % 100, 12);
  EXPECT_LE(day % 100, 31);
  // A Julian day: 2451545 was the first of January 2000.
  EXPECT_GT(date.value.real, 2451545.0);
  EXPECT_LT(date.value.real, 2451545.0 + 200 * 365.25);
}

TEST_F(SysvarTest, RefusedSettingsChangeNothing) {
  StrRb nosuch("NOSUCHLAYER"), two("2"), badcolour("256"), acadver("99.0"), noname("X");
  resbuf zero = short_rb(0), six = short_rb(6), nine = short_rb(9), big = short_rb(51), one = short_rb(1);
  resbuf wide{};
  wide.type = RT_LONG;
  wide.value.long_int = 3;
  resbuf no_size = real_rb(0.0), real_one = real_rb(1.0), pt = point_rb(RT_3DPOINT, 1, 2, 3);
  struct Case {
    const char* name;
    const resbuf* value;
    const char* before;
  } cases[] = {
      // read-only
      {"CMDACTIVE", &one, "SHORT 0"},
      {"DWGNAME", &noname.rb, "STR Drawing1.dwg"},
      {"EXTMIN", &pt, "3DPOINT 0,0,0"},
      {"UCSORG", &pt, "3DPOINT 0,0,0"},
      {"ACADVER", &acadver.rb, "STR 15.0"},
      {"DWGTITLED", &one, "SHORT 0"},
      // out of range
      {"LUNITS", &zero, "SHORT 2"},
      {"LUNITS", &six, "SHORT 2"},
      {"AUPREC", &nine, "SHORT 0"},
      {"PICKBOX", &big, "SHORT 3"},
      {"APERTURE", &zero, "SHORT 10"},
      {"TEXTSIZE", &no_size, "REAL 2.5"},
      {"CLAYER", &nosuch.rb, "STR 0"},
      {"CECOLOR", &badcolour.rb, "STR BYLAYER"},
      {"TEXTSTYLE", &nosuch.rb, "STR Standard"},
      // another type
      {"LUNITS", &two.rb, "SHORT 2"},
      {"LUNITS", &real_one, "SHORT 2"},
      {"CLAYER", &one, "STR 0"},
      {"INSBASE", &real_one, "3DPOINT 0,0,0"},
      {"USERS1", &one, "STR "},
      {"ERRNO", &wide, "SHORT 0"},  // a 32-bit record is beyond a 16-bit variable
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ads_setvar(c.name, c.value), RTERROR) << c.name;
    EXPECT_EQ(getvar(c.name), c.before) << c.name;
  }
  EXPECT_EQ(ads_setvar("NOSUCHVAR", &one), RTERROR);
  EXPECT_EQ(ads_setvar("LUNITS", nullptr), RTERROR);
}

TEST_F(SysvarTest, AcceptedSettingsTakeTheVariablesForm) {
  make_line({0, 0, 0}, {1, 0, 0}, "Walls");
  StrRb walls("walls"), red("red"), byblock("byblock"), user("some text");
  resbuf four = short_rb(4), two = short_rb(2), flat = point_rb(RT_POINT, 5, 6), pt = point_rb(RT_3DPOINT, 1, 2, 3);
  resbuf neg = short_rb(-3), angle = real_rb(1.5);
  struct Case {
    const char* name;
    const resbuf* value;
    const char* after;
  } cases[] = {
      {"lunits", &four, "SHORT 4"},
      {"FILLETRAD", &two, "REAL 2"},  // an integer for a real
      {"ANGBASE", &angle, "REAL 1.5"},
      {"CLAYER", &walls.rb, "STR Walls"},  // the layer as the table spells it
      {"CECOLOR", &red.rb, "STR 1"},
      {"CECOLOR", &byblock.rb, "STR BYBLOCK"},
      {"INSBASE", &flat, "3DPOINT 5,6,0"},  // a 2D point for a 3D variable
      {"LIMMIN", &pt, "POINT 1,2"},         // and the other way round
      {"LASTPOINT", &pt, "3DPOINT 1,2,3"},
      {"USERS2", &user.rb, "STR some text"},
      {"USERI1", &neg, "SHORT -3"},
      {"ERRNO", &four, "SHORT 4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ads_setvar(c.name, c.value), RTNORM) << c.name;
    EXPECT_EQ(getvar(c.name), c.after) << c.name;
  }
}

TEST_F(SysvarTest, TheHostSetsReadOnlyVariablesWithinTheirRange) {
  EXPECT_TRUE(fesk::set_sysvar_int("CMDACTIVE", 1));
  EXPECT_EQ(fesk::sysvar_int("cmdactive"), 1);
  EXPECT_FALSE(fesk::set_sysvar_int("LUNITS", 9));
  EXPECT_FALSE(fesk::set_sysvar_int("USERI1", 40000)) << "beyond 16 bits";
  EXPECT_FALSE(fesk::set_sysvar_int("DWGNAME", 1)) << "worked out, not kept";
  EXPECT_TRUE(fesk::set_sysvar_point("UCSXDIR", {0, 1, 0}));
  EXPECT_EQ(fesk::sysvar_int("WORLDUCS"), 0);
  EXPECT_EQ(fesk::sysvar_real("LUNITS"), 2.0) << "an integer reads as a real";
  EXPECT_EQ(fesk::sysvar_string("LUNITS"), "") << "but not as text";
  EXPECT_EQ(fesk::sysvar_int("NOSUCHVAR"), 0);
  EXPECT_EQ(fesk::sysvar_type("limmax"), fesk::SysvarType::Point2);
}

TEST_F(SysvarTest, SessionVariablesOutliveTheDrawingAndHeaderOnesGoWithIt) {
  EXPECT_TRUE(fesk::set_sysvar_int("CMDECHO", 0));
  EXPECT_TRUE(fesk::set_sysvar_int("LUNITS", 4));
  fesk::new_drawing();
  EXPECT_EQ(fesk::sysvar_int("CMDECHO"), 0);
  EXPECT_EQ(fesk::sysvar_int("LUNITS"), 2);
}

TEST_F(SysvarTest, StringAnswersAreNewHeapStrings) {
  resbuf a{}, b{};
  ASSERT_EQ(ads_getvar("TEXTSTYLE", &a), RTNORM);
  ASSERT_EQ(ads_getvar("TEXTSTYLE", &b), RTNORM);
  EXPECT_NE(a.value.string, b.value.string);
  EXPECT_GE(acad__msize(a.value.string), 9u);
  acad_free(a.value.string);
  acad_free(b.value.string);
}

// A drawing saved to a temporary file; the file's text.
class HeaderTest : public SysvarTest {
 protected:
  void SetUp() override {
    SysvarTest::SetUp();
    char tmpl[] = "/tmp/fesk-sysvars-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::system(("rm -rf " + dir_).c_str());
    SysvarTest::TearDown();
  }
  std::string save(const char* name) {
    std::string path = dir_ + "/" + name, problem;
    EXPECT_TRUE(fesk::save_drawing(path, problem)) << problem;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void open(const char* name) {
    std::string problem;
    ASSERT_TRUE(fesk::open_drawing(dir_ + "/" + name, problem)) << problem;
  }
  std::string dir_;
};

TEST_F(HeaderTest, ReadingEveryVariableAndSettingUnchangedValuesKeepsTheFile) {
  std::string first = save("a.dxf");
  open("a.dxf");
  for (const std::string& name : fesk::sysvar_names()) {
    resbuf rb{};
    ASSERT_EQ(ads_getvar(name.c_str(), &rb), RTNORM) << name;
    if (rb.type == RT_STR) acad_free(rb.value.string);
  }
  StrRb zero("0"), standard("Standard");
  resbuf size = real_rb(2.5), limmax = point_rb(RT_POINT, 420, 297);
  ASSERT_EQ(ads_setvar("CLAYER", &zero.rb), RTNORM);
  ASSERT_EQ(ads_setvar("TEXTSTYLE", &standard.rb), RTNORM);
  ASSERT_EQ(ads_setvar("TEXTSIZE", &size), RTNORM);
  ASSERT_EQ(ads_setvar("LIMMAX", &limmax), RTNORM);
  EXPECT_EQ(save("b.dxf"), first);
}

TEST_F(HeaderTest, SetVariablesAreSavedInTheHeaderAndLoadedBack) {
  make_line({0, 0, 0}, {1, 0, 0}, "WALLS");
  EXPECT_TRUE(fesk::set_sysvar_int("LUNITS", 4));
  EXPECT_TRUE(fesk::set_sysvar_int("DIMZIN", 8));
  EXPECT_TRUE(fesk::set_sysvar_string("CLAYER", "WALLS"));
  EXPECT_TRUE(fesk::set_sysvar_string("CECOLOR", "3"));
  EXPECT_TRUE(fesk::set_sysvar_real("ANGBASE", 0.25));
  EXPECT_TRUE(fesk::set_sysvar_point("LIMMAX", {12, 9, 0}));
  EXPECT_TRUE(fesk::set_sysvar_point("INSBASE", {1, 2, 3}));
  EXPECT_TRUE(fesk::set_sysvar_int("CMDECHO", 0));  // the session's
  std::string text = save("c.dxf");
  EXPECT_NE(text.find("$LUNITS\n 70\n4\n"), std::string::npos) << text.substr(0, 800);
  EXPECT_NE(text.find("$CECOLOR\n 62\n3\n"), std::string::npos);
  EXPECT_NE(text.find("$ANGBASE\n 50\n14.32394487827058\n"), std::string::npos) << "the header's angles are degrees";
  EXPECT_NE(text.find("$LIMMAX\n 10\n12.0\n 20\n9.0\n  9\n"), std::string::npos) << "a 2D point has no Z";
  EXPECT_EQ(text.find("$CMDECHO"), std::string::npos);
  fesk::new_drawing();
  EXPECT_EQ(fesk::sysvar_int("LUNITS"), 2);
  open("c.dxf");
  EXPECT_EQ(getvar("LUNITS"), "SHORT 4");
  EXPECT_EQ(getvar("DIMZIN"), "SHORT 8");
  EXPECT_EQ(getvar("CLAYER"), "STR WALLS");
  EXPECT_EQ(getvar("CECOLOR"), "STR 3");
  EXPECT_EQ(getvar("ANGBASE"), "REAL 0.25");
  EXPECT_EQ(getvar("LIMMAX"), "POINT 12,9");
  EXPECT_EQ(getvar("INSBASE"), "3DPOINT 1,2,3");
  EXPECT_EQ(getvar("DWGNAME"), "STR c.dxf");
  EXPECT_EQ(getvar("DWGPREFIX"), "STR " + dir_ + "/");
  EXPECT_EQ(getvar("DWGTITLED"), "SHORT 1");
}

}  // namespace
}  // namespace fesk_test
