// What the start-up of message 1 leaves behind: features, version
// variables, *arglist*, and the bounded application name buffer.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/features.h"
#include "kern/fns/lcons.h"
#include "kern/src/hash.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/entry.h"

namespace {


std::vector<LispObject> elements(LispObject list) {
  std::vector<LispObject> out;
  for (; consp(list); list = cdr_ref(list)) out.push_back(car_ref(list));
  return out;
}

// The features start-up provides after the bridge's, newest first: the
// entry's two, then the priority-999 hook's six and its two products.
const char* const kStartupFeatures[] = {"REL13",   "ACRXAPP",      ":DOS386",      ":PRODUCTION",
                                        ":MSDOS",  "REVAZAZ",      ":Fesk-KERNEL", ":TIRO-KERNEL",
                                        "FESK",    "OXA-KERNEL"};

std::vector<LispObject> startup_feature_symbols() {
  std::vector<LispObject> out;
  for (const char* name : kStartupFeatures) out.push_back(find_oxa(name));
  return out;
}

}  // namespace

TEST(EntryStartup, FeaturesStandNewestFirstInStartupOrder) {
  std::vector<LispObject> expected = startup_feature_symbols();
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_TRUE(symbolp(expected[i])) << kStartupFeatures[i];
  std::vector<LispObject> features = elements(feature_list());
  ASSERT_GE(features.size(), expected.size());
  EXPECT_EQ(std::vector<LispObject>(features.begin(), features.begin() + expected.size()), expected);
  // The bridge's feature came earlier (priority 1), so it stands further back.
  LispObject bridge = find_oxa("zizezo");
  ASSERT_TRUE(symbolp(bridge));
  EXPECT_NE(std::find(features.begin() + expected.size(), features.end(), bridge), features.end());
}

TEST(EntryStartup, FeatureListSurvivesCollection) {
  std::vector<LispObject> before = elements(feature_list());
  collect_forced("test");
  // Reuse whatever the collection freed, so that a freed list would show.
  for (int i = 0; i < 2000; ++i) cons(make_shortnum(i), NIL);
  EXPECT_EQ(elements(feature_list()), before);
}

TEST(EntryStartup, FeatureHolderIsPrivateAndProtected) {
  LispObject holder = feature_list_symbol();
  ASSERT_TRUE(symbolp(holder));
  EXPECT_TRUE(symbol_protected(holder));
  EXPECT_EQ(symbol_flags(holder) & SYM_INTERNED, 0);
  EXPECT_NE(find_oxa(symbol_name_chars(holder)), holder);
}

TEST(EntryStartup, ProvideAddsOnlyWhatIsMissing) {
  LispObject saved = feature_list();
  GcProtect gp(saved);
  // Present already, under any case: the list stays the same object.
  provide_feature("rel13");
  provide_feature("ACRXAPP");
  EXPECT_EQ(feature_list(), saved);
  LispObject added = provide_feature("ENTRY-TEST-FEATURE");
  EXPECT_EQ(added, find_oxa("ENTRY-TEST-FEATURE"));
  ASSERT_TRUE(consp(feature_list()));
  EXPECT_EQ(car_ref(feature_list()), added);
  EXPECT_EQ(cdr_ref(feature_list()), saved);
  EXPECT_EQ(provide_symbol(added), added);
  EXPECT_EQ(cdr_ref(feature_list()), saved);
  symbol_value(feature_list_symbol()) = saved;
}

TEST(EntryStartup, VersionVariablesAreProtectedStrings) {
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"*OXA-KERNEL-VERSION*", "Fesk RTS v.2.0 (production)"},
      {"*OXA-KERNEL-VERSION-DATE*", "Sep  6 1996"},
      {"*FESK-VERSION*", "RTS v.2.0"},
      {"*FESK-VERSION-DATE*", "Sep  6 1996"},
      {"*oxaads-VERSION*", "v.2.0"},
      {"*oxaads-VERSION-DATE*", "Sep  6 1996"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LispObject sym = find_oxa(c.name);
    ASSERT_TRUE(symbolp(sym));
    EXPECT_TRUE(symbol_protected(sym));
    ASSERT_TRUE(stringp(symbol_value(sym)));
    EXPECT_EQ(text_of(symbol_value(sym)), c.value);
  }
  // The bridge's variables are named after "oxaads", not after its feature.
  EXPECT_EQ(find_oxa("*zizezo-VERSION*"), NIL);
}

TEST(EntryStartup, ArglistHoldsTheApplicationName) {
  LispObject arglist = symbol_value(sym_arglist);
  EXPECT_TRUE(symbol_protected(sym_arglist));
  ASSERT_TRUE(consp(arglist));
  EXPECT_EQ(cdr_ref(arglist), NIL);
  ASSERT_TRUE(stringp(car_ref(arglist)));
  EXPECT_EQ(text_of(car_ref(arglist)), "/tmp/revazaz.arx");
  EXPECT_STREQ(application_name(), "/tmp/revazaz.arx");
  EXPECT_EQ(symbol_value(sym_ubrk_allowed), NIL);
}

TEST(EntryPoints, AnswerTheInterfaceVersionAndAlwaysZero) {
  VarScope exit_var(sym_exit_to_acad_var);  // set by the request loop's link step
  EXPECT_EQ(acrxGetApiVersion(), 0x000D0004u);
  _SetacrxPtp();
  // Messages that post nothing, including numbers the host never sends.
  for (int message : {int{kUnloadAppMsg}, int{kCfgMsg}, 0, -1, 1000}) {
    SCOPED_TRACE(message);
    EXPECT_EQ(acrxEntryPoint(message, nullptr), 0);
  }
}

TEST(EntryPoints, ApplicationNameIsCutToTheBuffer) {
  const std::string saved = application_name();
  struct Case {
    std::size_t length, kept;
  } cases[] = {
      {1, 1},
      {APPNAME_SIZE - 1, APPNAME_SIZE - 1},
      {APPNAME_SIZE, APPNAME_SIZE - 1},
      {3 * APPNAME_SIZE, APPNAME_SIZE - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string name = "/" + std::string(c.length - 1, 'p');
    testhost::set_appname(name.c_str());
    set_application_name(ads_getappname());
    EXPECT_EQ(std::strlen(application_name()), c.kept);
    EXPECT_EQ(std::string(application_name()), name.substr(0, c.kept));
  }
  // A host that answers no name leaves the buffer as it was.
  testhost::set_appname("");
  set_application_name(ads_getappname());
  EXPECT_EQ(std::strlen(application_name()), APPNAME_SIZE - 1);
  testhost::set_appname(saved.c_str());
  set_application_name(saved.c_str());
}
