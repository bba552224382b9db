// The host primitives: the link and status conventions, external-function
// declarations and answers, loading other applications, and the screen,
// dialog, file, environment and configuration services, each against the
// test host's scripted answers and its record of the calls it received.
#include <algorithm>
#include <string>
#include <vector>

#include "host/resbuf.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/entry.h"

namespace {

using Calls = std::vector<std::string>;

// Every test starts with a host that answers RTNORM and has seen nothing,
// no cancel hook and the link up; the hook and the link state are put back,
// and no result buffer may be left behind.
class AdsTest : public ::testing::Test {
 protected:
  VarScope hook_{sym_rtcan_hook, NIL};
  VarScope log_{intern("ads-log")};
  VarScope exit_var_{sym_exit_to_acad_var};
  int link_state_ = ads_link_state;
  std::int64_t live_ = fesk::live_resbufs();

  void SetUp() override {
    testhost::clear();
    ads_link_state = 1;
    eval_form_text("(setq ads-log nil)");
  }
  void TearDown() override {
    ads_link_state = link_state_;
    testhost::clear();
    EXPECT_EQ(fesk::live_resbufs(), live_) << "result buffers left behind";
  }

  static LispObject eval_text(const std::string& text) { return eval_form_text(text.c_str()); }
  static std::string value_of(const std::string& text) { return printed(eval_text(text)); }
  static std::string error_in(const std::string& text) {
    return error_of([&] { eval_text(text); });
  }
  // A cancel hook that logs its run and returns.
  static void install_returning_hook() {
    symbol_value(sym_rtcan_hook) = read_form_text("(lambda () (setq ads-log (cons (quote hook) ads-log)))");
  }
  static std::string log() { return value_of("ads-log"); }
};

// Forms of n characters.
std::string name_of(std::size_t n) { return std::string(n, 'A'); }

// ---- status value and status check -------------------------------------------------

TEST_F(AdsTest, DeclarationsAnswerTheStatusValue) {
  struct Case {
    int code;
    const char* status;
  } cases[] = {
      {RTNORM, "nil"},       {RTERROR, "nil"}, {RTCAN, ":ADS-CANCEL"}, {RTREJ, ":ADS-REJECT"},
      {RTFAIL, ":ADS-FAIL"}, {7, "7"},          {-1, "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    testhost::clear();
    testhost::answer("ads_defun", {c.code});
    testhost::answer("ads_undef", {c.code});
    EXPECT_EQ(value_of("(ads-defun \"C:HELLO\" 3)"), c.status);
    EXPECT_EQ(value_of("(ads-undef (quote hello) 3)"), c.status);
    EXPECT_EQ(testhost::calls(), (Calls{"ads_defun C:HELLO 3", "ads_undef hello 3"}));
  }
  EXPECT_EQ(log(), "nil");  // a status value never runs the cancel handling
}

TEST_F(AdsTest, StatusCheckSignalsHostFailures) {
  struct Case {
    int code;
    const char* error;
  } cases[] = {
      {RTNORM, ""},
      {RTERROR, "ADS request error"},
      {RTCAN, "Function cancelled"},
      {RTREJ, "ADS request rejected"},
      {RTFAIL, "ADS call failure"},
      {7, "unknown ADS call error: 7"},
      {RTKWORD, "unknown ADS call error: -5005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    for (const char* form : {"(GRAPHSCR)", "(TEXTSCR)", "(TEXTPAGE)", "(GRCLEAR)", "(as:alert \"x\")",
                             "(GRDRAW (quote (0 0)) (quote (1 1)) 1)"}) {
      SCOPED_TRACE(form);
      testhost::clear();
      for (const char* f : {"ads_graphscr", "ads_textscr", "ads_textpage", "ads_grclear", "ads_alert", "ads_grdraw"})
        testhost::answer(f, {c.code});
      EXPECT_EQ(error_in(form), c.error);
      EXPECT_EQ(testhost::calls().size(), 1u);
    }
  }
}

// A hook that returns lets the primitive finish as on success; the
// primitives with a rule of their own for a handled cancel answer nil.
TEST_F(AdsTest, HandledCancelFinishesThePrimitive) {
  install_returning_hook();
  struct Case {
    const char* function;
    const char* form;
    const char* value;
  } cases[] = {
      {"ads_grdraw", "(GRDRAW (quote (0 0)) (quote (1 1)) 1)", "nil"},
      {"ads_printf", "(ads-printf \"text\")", "\"text\""},
      {"ads_grtext", "(GRTEXT 1 \"text\")", "nil"},
      {"ads_regapp", "(REGAPP \"APP\")", "nil"},
      {"ads_vports", "(ads-vports)", "(2 (0.0 0.0) (1.0 0.5))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    eval_form_text("(setq ads-log nil)");
    testhost::answer(c.function, {RTCAN});
    EXPECT_EQ(error_in(std::string("(setq ads-value ") + c.form + ")"), "");
    EXPECT_EQ(value_of("ads-value"), c.value);
    EXPECT_EQ(log(), "(hook)");
  }
  eval_form_text("(setq ads-value nil)");
}

TEST_F(AdsTest, CancelHookThatSignalsEndsThePrimitive) {
  symbol_value(sym_rtcan_hook) = read_form_text("(lambda () (ads-test-undefined))");
  testhost::answer("ads_grdraw", {RTCAN});
  EXPECT_EQ(error_in("(GRDRAW (quote (0 0)) (quote (1 1)) 1)"), "no function definition: ads-test-undefined");
}

// ---- the input answer ------------------------------------------------------------

TEST_F(AdsTest, InputAnswerGivesTheTypedKeyword) {
  struct Case {
    int code;
    int getinput;  // what ads_getinput answers, 0 when it must not be asked
    const char* result;
  } cases[] = {
      {RTKWORD, RTNORM, "\"Yes\""}, {-RTKWORD, RTNORM, "\"Yes\""}, {RTKWORD, RTERROR, "nil"},
      {RTERROR, 0, "nil"},          {RTREJ, 0, "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    testhost::clear();
    testhost::set_text("ads_getinput", "Yes");
    if (c.getinput) testhost::answer("ads_getinput", {c.getinput});
    EXPECT_FALSE(lads_input_answer(c.code));
    EXPECT_EQ(printed(lads_input_result()), c.result);
    EXPECT_EQ(testhost::calls(), c.getinput ? Calls{"ads_getinput"} : Calls{});
  }
  EXPECT_TRUE(lads_input_answer(RTNORM));
  EXPECT_EQ(lads_input_result(), NIL);
}

TEST_F(AdsTest, CancelledInputRunsTheHookThenReadsTheText) {
  testhost::set_text("ads_getinput", "typed");
  EXPECT_EQ(error_of([] { lads_input_answer(RTCAN); }), "Function cancelled");
  EXPECT_EQ(testhost::calls(), Calls{});
  install_returning_hook();
  EXPECT_FALSE(lads_input_answer(RTCAN));
  EXPECT_EQ(printed(lads_input_result()), "\"typed\"");
  EXPECT_EQ(log(), "(hook)");
  collect_forced("test");  // the answer is a root until the next call
  EXPECT_EQ(printed(lads_input_result()), "\"typed\"");
  lads_input_answer(RTNORM);
}

// ---- the link ---------------------------------------------------------------------

TEST_F(AdsTest, BeforeTheFirstMessageHostCallsAreRefused) {
  ads_link_state = 0;
  EXPECT_EQ(value_of("(in-ads-check)"), "nil");
  EXPECT_EQ(value_of("(in-ads-check nil)"), "nil");
  EXPECT_EQ(error_in("(in-ads-check t)"), "ADS not initialized yet");
  for (const char* form : {"(ads-link)", "(GRAPHSCR)", "(ads-defun \"F\" 1)", "(ads-retnil)", "(REGAPP \"APP\")",
                           "(as:findfile \"x\")", "(ads-xload \"x\" nil)", "(GRTEXT)", "(ads-loaded)"}) {
    SCOPED_TRACE(form);
    EXPECT_EQ(error_in(form), "ADS not initialized yet");
  }
  EXPECT_EQ(testhost::calls(), Calls{});
  // Argument errors come first; and what needs no host still answers.
  EXPECT_EQ(error_in("(ads-defun \"F\" -1)"), "bad argument value: non-negative: -1");
  EXPECT_EQ(error_in("(REGAPP \"" + name_of(32) + "\")"), "application name too long: \"" + name_of(32) + "\"");
  EXPECT_EQ(error_in("(ads-setenv \"A\" \"B\")"), "SETENV not implemented yet, sorry");
  EXPECT_EQ(value_of("(list (lads-link-count) (acad-has-window-p) (acad-set-focus 1 2) (tiro-set-focus))"),
            "(1 T T T)");
}

TEST_F(AdsTest, LinkStepSetsTheExitVariable) {
  symbol_value(sym_exit_to_acad_var) = NIL;
  EXPECT_EQ(value_of("(list (in-ads-check) (in-ads-check t) (ads-link) (ads-link 0) (lads-link-count))"),
            "(T T 1 1 1)");
  EXPECT_EQ(symbol_value(sym_exit_to_acad_var), T);
  EXPECT_EQ(error_in("(ads-link 1 2)"), "too many arguments");
  EXPECT_EQ(error_in("(tiro-set-focus 1)"), "too many arguments");
  EXPECT_EQ(testhost::calls(), Calls{});
}

// ---- arguments ---------------------------------------------------------------------

TEST_F(AdsTest, ArgumentErrors) {
  struct Case {
    const char* form;
    const char* error;
  } cases[] = {
      {"(ads-defun 1.5 1)", "bad argument type: (or stringp symbolp): 1.5"},
      {"(ads-defun \"F\" -1)", "bad argument value: non-negative: -1"},
      {"(ads-defun \"F\" 1.0)", "bad argument type: fixnump: 1.0"},
      {"(ads-undef \"F\")", "too few arguments"},
      {"(ads-retstr 1)", "bad argument type: stringp 1"},
      {"(ads-retint \"1\")", "bad argument type: fixnump: \"1\""},
      {"(ads-retreal \"1\")", "bad argument type: numberp: \"1\""},
      {"(ads-retpoint (quote (1 2 3 4)))", "bad argument type: 2D/3D point: (1 2 3 4)"},
      {"(ads-retpoint (quote (1)))", "bad argument type: 2D/3D point: (1)"},
      {"(ads-retpoint (quote (1 2 . 3)))", "bad argument type: 2D/3D point: (1 2 . 3)"},
      {"(ads-retnil 1)", "too many arguments"},
      {"(ads-fail nil)", "bad argument type: stringp nil"},
      {"(ads-xload 1)", "bad argument type: stringp 1"},
      {"(ads-xload \"a\" nil nil)", "too many arguments"},
      {"(ads-arxload)", "too few arguments"},
      {"(REGAPP (quote ads-regapp-name))", "bad argument type: stringp ads-regapp-name"},
      {"(GRTEXT 1)", "too few arguments"},
      {"(GRTEXT \"1\" \"t\")", "bad argument type: fixnump: \"1\""},
      {"(GRTEXT 1 \"t\" 1 1)", "too many arguments"},
      {"(GRDRAW (quote (0 0)) (quote (1 1)))", "too few arguments"},
      {"(GRDRAW (quote (0 0)) 5 1)", "bad argument type: 2D/3D point: 5"},
      {"(GRDRAW (quote (0 0)) (quote (1 1)) 1.0)", "bad argument type: fixnump: 1.0"},
      {"(ads-setenv \"A\" 1)", "bad argument type: stringp 1"},
      {"(ads-setenv \"A\" \"B\")", "SETENV not implemented yet, sorry"},
      {"(ads-setcfg \"A\" nil)", "bad argument type: stringp nil"},
      {"(as:getfiled \"t\" \"\" \"lsp\" \"4\")", "bad argument type: fixnump: \"4\""},
      {"(as:getfiled \"t\" \"\" \"lsp\")", "too few arguments"},
      {"(as:getfiled \"t\" nil \"lsp\" 4)", "bad argument type: stringp nil"},
      {"(as:prompt 1)", "bad argument type: stringp 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_in(c.form), c.error) << c.form;
  EXPECT_EQ(testhost::calls(), Calls{});
}

// ---- answers ---------------------------------------------------------------------

TEST_F(AdsTest, AnswersReachTheHost) {
  struct Case {
    const char* form;
    const char* call;
  } cases[] = {
      {"(ads-retstr \"text\")", "ads_retstr text"},
      {"(ads-retint -70000)", "ads_retint -70000"},
      {"(ads-retreal 2)", "ads_retreal 2"},
      {"(ads-retreal 0.25)", "ads_retreal 0.25"},
      {"(ads-retpoint (quote (1 2)))", "ads_retpoint 1,2,0"},
      {"(ads-retpoint (quote (1.5 2 -3)))", "ads_retpoint 1.5,2,-3"},
      {"(ads-retnil)", "ads_retnil"},
      {"(ads-rett)", "ads_rett"},
      {"(ads-retvoid)", "ads_retvoid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    testhost::clear();
    EXPECT_EQ(value_of(c.form), "nil");
    EXPECT_EQ(testhost::calls(), Calls{c.call});
  }
  testhost::answer("ads_retint", {RTREJ});
  EXPECT_EQ(value_of("(ads-retint 1)"), ":ADS-REJECT");
}

TEST_F(AdsTest, FailureReportIgnoresTheHostsAnswer) {
  for (int code : {RTNORM, RTFAIL, RTCAN}) {
    SCOPED_TRACE(code);
    testhost::clear();
    testhost::answer("ads_fail", {code});
    EXPECT_EQ(value_of("(ads-fail \"went wrong\")"), "nil");
    EXPECT_EQ(testhost::fail_output(), "went wrong");
  }
  EXPECT_EQ(log(), "nil");
}

// ---- applications --------------------------------------------------------------------

TEST_F(AdsTest, LoadingHandsTheHostBackslashes) {
  struct Case {
    const char* lisp;
    const char* host;
    const char* message;
  } cases[] = {
      {"ads-xload", "ads_xload", "XLOAD failed:"},
      {"ads-xunload", "ads_xunload", "XUNLOAD failed:"},
      {"ads-arxload", "ads_arxload", "ARXLOAD failed:"},
      {"ads-arxunload", "ads_arxunload", "ARXUNLOAD failed:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lisp);
    std::string call = std::string("(") + c.lisp + " ads-file";
    VarScope file("ads-file", "\"apps/sub/app.arx\"");
    testhost::clear();
    // Success answers the caller's own string.
    EXPECT_EQ(eval_text(call + ")"), symbol_value(intern("ads-file")));
    const Calls& calls = testhost::calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::string(c.host) + " apps\\sub\\app.arx"), calls.end());
    // Failure: the second argument, nil too, else the error.
    for (const char* fail_value : {"nil", "(quote failed)"}) {
      testhost::answer(c.host, {RTERROR});
      EXPECT_EQ(value_of(call + " " + fail_value + ")"), fail_value == std::string("nil") ? "nil" : "failed");
    }
    testhost::answer(c.host, {RTFAIL});
    EXPECT_EQ(error_in(call + ")"), std::string(c.message) + " \"apps/sub/app.arx\"");
  }
}

TEST_F(AdsTest, LongFileNamesAreCut) {
  std::string name(300, 'n');
  name[5] = '/';
  VarScope file("ads-file", "\"" + name + "\"");
  EXPECT_EQ(value_of("(ads-xload ads-file nil)"), "\"" + name + "\"");
  std::string expected = name.substr(0, 259);
  expected[5] = '\\';
  EXPECT_EQ(testhost::calls(), Calls{"ads_xload " + expected});
  // 259 characters pass whole.
  testhost::clear();
  VarScope fits("ads-file", "\"" + std::string(259, 'm') + "\"");
  eval_form_text("(ads-xload ads-file nil)");
  EXPECT_EQ(testhost::calls(), Calls{"ads_xload " + std::string(259, 'm')});
}

// ERRNO is cleared before the request and read after it; only RTNORM with
// ERRNO 0 is success.
TEST_F(AdsTest, ArxRequestsFollowErrno) {
  struct Case {
    int code;
    short errno_type;
    int errno_value;
    int getvar;
    bool ok;
  } cases[] = {
      {RTNORM, RT_SHORT, 0, RTNORM, true},  {RTNORM, RT_SHORT, 5, RTNORM, false},
      {RTERROR, RT_SHORT, 0, RTNORM, false}, {RTNORM, RT_STR, 0, RTNORM, false},
      {RTNORM, RT_LONG, 0, RTNORM, false},  {RTNORM, RT_SHORT, 0, RTERROR, false},
  };
  for (const char* f : {"ads-arxload", "ads-arxunload"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(f) + " " + std::to_string(c.code) + " " + std::to_string(c.errno_type) + " " +
                   std::to_string(c.errno_value));
      testhost::clear();
      testhost::set_getvar(c.errno_type, c.errno_value);
      testhost::set_text("ads_getvar", "a string the module must release");
      testhost::answer(f == std::string("ads-arxload") ? "ads_arxload" : "ads_arxunload", {c.code});
      testhost::answer("ads_getvar", {c.getvar});
      testhost::answer("ads_setvar", {RTERROR});  // ignored
      EXPECT_EQ(value_of(std::string("(") + f + " \"a/b.arx\" (quote failed))"), c.ok ? "\"a/b.arx\"" : "failed");
      std::string host = f == std::string("ads-arxload") ? "ads_arxload" : "ads_arxunload";
      EXPECT_EQ(testhost::calls(), (Calls{"ads_setvar ERRNO 0", host + " a\\b.arx", "ads_getvar ERRNO"}));
    }
  }
}

TEST_F(AdsTest, RegisteredApplicationNames) {
  std::string longest = name_of(31);
  EXPECT_EQ(value_of("(REGAPP \"" + longest + "\")"), "\"" + longest + "\"");
  EXPECT_EQ(testhost::calls(), Calls{"ads_regapp " + longest});
  testhost::clear();
  EXPECT_EQ(error_in("(REGAPP \"" + name_of(32) + "\")"), "application name too long: \"" + name_of(32) + "\"");
  EXPECT_EQ(testhost::calls(), Calls{});
  testhost::answer("ads_regapp", {RTERROR, RTFAIL});
  EXPECT_EQ(value_of("(REGAPP \"APP\")"), "nil");
  EXPECT_EQ(error_in("(REGAPP \"APP\")"), "ADS call failure");
}

TEST_F(AdsTest, LoadedApplicationsComeBackAsStrings) {
  testhost::set_names("ads_loaded", {"/apps/one.exp", "two.exp"});
  testhost::set_names("ads_arxloaded", {"/apps/revazaz.arx"});
  EXPECT_EQ(value_of("(ads-loaded)"), "(\"/apps/one.exp\" \"two.exp\")");
  EXPECT_EQ(value_of("(ads-arxloaded)"), "(\"/apps/revazaz.arx\")");
  testhost::set_names("ads_loaded", {});
  EXPECT_EQ(value_of("(ads-loaded)"), "nil");
  // The chains went back to the host: the fixture's count checks it.
}

// ---- screen, dialogs, files ----------------------------------------------------------

TEST_F(AdsTest, GraphicsTextAndDrawing) {
  EXPECT_EQ(value_of("(GRTEXT)"), "nil");
  testhost::answer("ads_grtext", {RTFAIL});  // the restoring call's answer is ignored
  EXPECT_EQ(value_of("(GRTEXT)"), "nil");
  EXPECT_EQ(value_of("(GRTEXT 2 \"menu\")"), "\"menu\"");
  EXPECT_EQ(value_of("(GRTEXT -1 \"status\" 1)"), "\"status\"");
  testhost::answer("ads_grtext", {RTERROR, RTFAIL});
  EXPECT_EQ(value_of("(GRTEXT 2 \"menu\")"), "nil");
  EXPECT_EQ(error_in("(GRTEXT 2 \"menu\")"), "ADS call failure");
  EXPECT_EQ(value_of("(GRDRAW (quote (0 0)) (quote (1 2 3)) 1)"), "nil");
  EXPECT_EQ(value_of("(GRDRAW (quote (0.5 0)) (quote (1 2)) 7 1)"), "nil");
  EXPECT_EQ(testhost::calls(),
            (Calls{"ads_grtext -3 NULL 0", "ads_grtext -3 NULL 0", "ads_grtext 2 menu -1", "ads_grtext -1 status 1",
                   "ads_grtext 2 menu -1", "ads_grtext 2 menu -1", "ads_grdraw 0,0,0 1,2,3 1 0",
                   "ads_grdraw 0.5,0,0 1,2,0 7 1"}));
}

TEST_F(AdsTest, PromptFallsBackToPrintf) {
  EXPECT_EQ(value_of("(as:prompt \"first\")"), "nil");
  testhost::answer("ads_prompt", {RTERROR});
  testhost::answer("ads_printf", {RTFAIL});
  EXPECT_EQ(value_of("(as:prompt \"second\")"), "nil");
  EXPECT_EQ(testhost::prompt_output(), "firstsecond");
  EXPECT_EQ(testhost::printf_calls(), Calls{"second"});
  testhost::clear();
  EXPECT_EQ(value_of("(ads-printf \"50% done\")"), "\"50% done\"");
  EXPECT_EQ(testhost::printf_calls(), Calls{"50% done"});
}

TEST_F(AdsTest, StringAnswersThroughTheAnswerBuffer) {
  struct Case {
    const char* form;
    const char* host;
    const char* call;
  } cases[] = {
      {"(as:findfile \"lib/x.lsp\")", "ads_findfile", "ads_findfile lib/x.lsp"},
      {"(ads-getenv \"HOME\")", "ads_agetenv", "ads_agetenv HOME"},
      {"(ads-getcfg \"AppData/x\")", "ads_agetcfg", "ads_agetcfg AppData/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    testhost::clear();
    testhost::set_text(c.host, "/found/it");
    EXPECT_EQ(value_of(c.form), "\"/found/it\"");
    testhost::set_text(c.host, "");
    EXPECT_EQ(value_of(c.form), "\"\"");
    testhost::set_text(c.host, "stale");
    testhost::answer(c.host, {RTERROR, RTCAN});
    EXPECT_EQ(value_of(c.form), "nil");
    EXPECT_EQ(value_of(c.form), "nil");
    EXPECT_EQ(testhost::calls(), Calls(4, c.call));
  }
  // A host that answers RTNORM without writing leaves no stale text.
  testhost::clear();
  std::snprintf(host_answer, HOST_ANSWER_SIZE, "stale");
  EXPECT_EQ(value_of("(as:findfile \"x\")"), "\"\"");
  EXPECT_EQ(value_of("(ads-setcfg \"AppData/x\" \"v\")"), "\"v\"");
  testhost::answer("ads_asetcfg", {RTERROR});
  EXPECT_EQ(value_of("(ads-setcfg \"AppData/x\" \"v\")"), "nil");
}

TEST_F(AdsTest, FileDialogAnswers) {
  struct Case {
    int code;
    short type;
    const char* value;
  } cases[] = {
      {RTNORM, RT_STR, "\"/d/chosen.lsp\""}, {RTNORM, RT_SHORT, "1"}, {RTNORM, RT_NONE, "nil"},
      {RTCAN, RT_STR, "nil"},                {RTERROR, RT_STR, "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.type));
    testhost::clear();
    testhost::set_text("ads_getfiled", "/d/chosen.lsp");
    testhost::set_getfiled_type(c.type);
    testhost::answer("ads_getfiled", {c.code});
    EXPECT_EQ(value_of("(as:getfiled \"Open\" \"\" \"\" 4)"), c.value);
    EXPECT_EQ(testhost::calls(), Calls{"ads_getfiled Open NULL * 4"});
  }
  testhost::clear();
  eval_form_text("(as:getfiled \"Save\" \"old.lsp\" \"lsp\" 1)");
  EXPECT_EQ(testhost::calls(), Calls{"ads_getfiled Save old.lsp lsp 1"});
}

TEST_F(AdsTest, ViewportsAreConvertedAndReleased) {
  EXPECT_EQ(value_of("(ads-vports)"), "(2 (0.0 0.0) (1.0 0.5))");
  testhost::answer("ads_vports", {RTFAIL});
  EXPECT_EQ(error_in("(ads-vports)"), "ADS call failure");
}

// ---- the arguments of an invocation ------------------------------------------------------

TEST_F(AdsTest, InvocationArgumentsComeFromTheHostsChain) {
  EXPECT_EQ(value_of("(lads-getargs)"), "nil");
  resbuf* first = ads_newrb(RT_SHORT);
  first->value.short_int = 20;
  first->next = ads_newrb(RT_STR);
  first->next->value.string = acad__strdup("two");
  first->next->next = ads_newrb(RT_3DPOINT);
  first->next->next->value.point[2] = 1.5;
  testhost::set_args(first);
  ads_link_state = 0;  // the arguments need no link check
  EXPECT_EQ(value_of("(lads-getargs)"), "(20 \"two\" (0.0 0.0 1.5))");
  EXPECT_EQ(value_of("(lads-getargs)"), "(20 \"two\" (0.0 0.0 1.5))");  // still the host's
  testhost::set_args(nullptr);
  ads_relrb(first);
}

}  // namespace
