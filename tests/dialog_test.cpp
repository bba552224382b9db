// The dialog primitives and their callbacks, against the test host's dialog
// stub, which calls the callbacks from inside its ads_start_dialog as a host
// does while a dialog runs.
#include <string>
#include <vector>

#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/ldcl.h"

namespace {

using Calls = std::vector<std::string>;

// A callback manager that logs each packet with its tile flag and the
// dialog handle it was given.
constexpr const char* LOGGING_MANAGER =
    "(lambda (packet tile) (setq dlg-log (cons (list packet tile _%ads-dlg-handle%) dlg-log)))";

// Every test starts with no dialog open, the link up, no manager and a host
// that answers RTNORM and has seen nothing; all of it is put back.
class DialogTest : public ::testing::Test {
 protected:
  VarScope info_{sym_dlg_info, NIL};
  VarScope hook_{sym_dlg_cb_hook, NIL};
  VarScope handle_{sym_dlg_handle, NIL};
  VarScope log_{intern("dlg-log"), NIL};
  int link_state_ = ads_link_state;

  void SetUp() override {
    testhost::clear();
    testhost::clear_dialogs();
    ads_link_state = 1;
  }
  void TearDown() override {
    ads_link_state = link_state_;
    testhost::clear();
    testhost::clear_dialogs();
  }

  static std::string value_of(const std::string& text) { return printed(eval_form_text(text.c_str())); }
  static std::string error_in(const std::string& text) {
    return error_of([&] { eval_form_text(text.c_str()); });
  }
  void manager(const char* lambda) { hook_.set(read_form_text(lambda)); }
  static std::string info() { return printed(symbol_value(sym_dlg_info)); }
  static std::string log() { return value_of("(reverse dlg-log)"); }
  // A dialog opened (handle 4096, held as 2048) and the host's record cleared.
  static void open_dialog(const char* form = "(NEW_DIALOG \"main\" 3)") {
    ASSERT_EQ(value_of(form), "T");
    testhost::clear();
  }
};

std::string assertion(int line, const std::string& expression) {
  return "Assert failed in file ZIZEZO\\OXA\\LDCL, line " + std::to_string(line) + ":\r\n" + expression + "\r\n";
}

// ---- DCL files and new dialogs ------------------------------------------------------

TEST_F(DialogTest, LoadDialogAnswersTheIdentifierOrMinusOne) {
  testhost::set_count("ads_load_dialog", 7);
  EXPECT_EQ(value_of("(LOAD_DIALOG \"box.dcl\")"), "7");
  testhost::answer("ads_load_dialog", {RTERROR});
  EXPECT_EQ(value_of("(LOAD_DIALOG \"box.dcl\")"), "-1");
  EXPECT_EQ(value_of("(UNLOAD_DIALOG 7)"), "nil");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_load_dialog box.dcl", "ads_load_dialog box.dcl", "ads_unload_dialog 7"}));
  EXPECT_EQ(error_in("(LOAD_DIALOG 7)"), "bad argument type: stringp 7");
  EXPECT_EQ(error_in("(UNLOAD_DIALOG \"7\")"), "bad argument type: fixnump: \"7\"");
}

// Only LOAD_DIALOG, NEW_DIALOG and TERM_DIALOG look at the link.
TEST_F(DialogTest, LinkCheckOnlyWhereTheHostIsFirstReached) {
  ads_link_state = 0;
  EXPECT_EQ(error_in("(LOAD_DIALOG \"box.dcl\")"), "ADS not initialized yet");
  EXPECT_EQ(error_in("(NEW_DIALOG \"main\" 3)"), "ADS not initialized yet");
  EXPECT_EQ(value_of("(UNLOAD_DIALOG 3)"), "nil");
  EXPECT_EQ(value_of("(START_DIALOG)"), "0");
  EXPECT_EQ(value_of("(TERM_DIALOG)"), "nil");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_unload_dialog 3"}));
}

TEST_F(DialogTest, NewDialogArgumentsAndPosition) {
  struct Case {
    const char* form;
    const char* error;  // "" when it reaches the host
    const char* call;
  } cases[] = {
      {"(NEW_DIALOG \"main\" 3)", "", "ads_new_positioned_dialog main 3 -1 -1"},
      {"(NEW_DIALOG \"main\" 3 \"\" (quote (10 20)))", "", "ads_new_positioned_dialog main 3 10 20"},
      {"(NEW_DIALOG \"main\" 3 \"\" (quote (-5 70000)))", "", "ads_new_positioned_dialog main 3 -5 70000"},
      {"(NEW_DIALOG \"main\" 3 \"\" (quote (10 20 30)))", "bad argument value: dialog position: (10 20 30)", ""},
      {"(NEW_DIALOG \"main\" 3 \"\" (quote (10 . 20)))", "bad argument value: dialog position: (10 . 20)", ""},
      {"(NEW_DIALOG \"main\" 3 \"\" nil)", "bad argument value: dialog position: nil", ""},
      {"(NEW_DIALOG \"main\" 3 \"\" (quote (10 2.5)))", "bad argument value: dialog position: (10 2.5)", ""},
      {"(NEW_DIALOG \"main\" 3 nil)", "bad argument type: stringp nil", ""},
      {"(NEW_DIALOG (quote main) 3)", "bad argument type: stringp main", ""},
      {"(NEW_DIALOG \"main\" \"3\")", "bad argument type: fixnump: \"3\"", ""},
      {"(NEW_DIALOG \"main\")", "too few arguments", ""},
      {"(NEW_DIALOG \"main\" 3 \"\" (quote (1 2)) 5)", "too many arguments", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    testhost::clear();
    symbol_value(sym_dlg_info) = NIL;
    EXPECT_EQ(error_in(c.form), c.error);
    EXPECT_EQ(testhost::calls(), *c.call ? Calls{c.call} : Calls{});
  }
}

// The entry: (handle pair, running flag, actions, default action, name);
// an empty action is none, and a refused dialog leaves the stack alone.
TEST_F(DialogTest, NewDialogPushesItsEntry) {
  open_dialog("(NEW_DIALOG \"main\" 3 \"\")");
  EXPECT_EQ(info(), "(((2048 . 1) nil nil nil \"main\"))");
  open_dialog("(NEW_DIALOG \"inner\" 3 \"(done_dialog 2)\")");
  EXPECT_EQ(info(), "(((2049 . 1) nil nil \"(done_dialog 2)\" \"inner\") ((2048 . 1) nil nil nil \"main\"))");
  testhost::answer("ads_new_positioned_dialog", {RTERROR});
  EXPECT_EQ(value_of("(NEW_DIALOG \"third\" 3)"), "nil");
  EXPECT_EQ(info(), "(((2049 . 1) nil nil \"(done_dialog 2)\" \"inner\") ((2048 . 1) nil nil nil \"main\"))");
}

// Handles use all 32 bits: the encoding keeps the high ones.
TEST_F(DialogTest, HighHandlesComeBackWhole) {
  testhost::give_dialog_handle(0xFFFFFFF0u);
  open_dialog();
  EXPECT_EQ(info(), "(((-8 . 1) nil nil nil \"main\"))");
  EXPECT_EQ(value_of("(SET_TILE \"k\" \"v\")"), "\"v\"");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_set_tile 4294967280 k v"}));
}

// ---- the stack's assertions -------------------------------------------------------

TEST_F(DialogTest, OddHandleFromTheHostFailsTheAssertion) {
  testhost::give_dialog_handle(4097);
  EXPECT_EQ(error_in("(NEW_DIALOG \"main\" 3)"), assertion(228, "(long(hdlg) & 01) == 0"));
  EXPECT_NE(testhost::prompt_output().find("*** OXA: last error can be FATAL ***"), std::string::npos);
  EXPECT_EQ(info(), "nil");
}

// Every tile primitive looks the current dialog up: a damaged stack fails
// an assertion; a first entry or handle pair that is no cons is no dialog.
TEST_F(DialogTest, LookupChecksTheStack) {
  struct Case {
    const char* stack;
    const char* error;  // "" for none
    const char* value;
  } cases[] = {
      {"5", "consp(hdlg)", ""},
      {"(5)", "", "nil"},
      {"((x))", "consp(cdr_ref(hdlg))", ""},
      {"((x nil))", "", "nil"},
      {"(((a . 1) nil))", "fixnump(car_ref(hdlg))", ""},
      {"(((2048 . b) nil))", "fixnump(cdr_ref(hdlg))", ""},
      {"(((2048 . 1) nil))", "", "\"answer\""},
  };
  const int lines[] = {141, 0, 147, 0, 153, 154, 0};
  testhost::set_text("ads_get_tile", "answer");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.stack);
    info_.set(read_form_text(c.stack));
    if (*c.error) {
      EXPECT_EQ(error_in("(GET_TILE \"k\")"), assertion(lines[i], c.error));
    } else {
      EXPECT_EQ(value_of("(GET_TILE \"k\")"), c.value);
    }
  }
  EXPECT_EQ(testhost::calls(), (Calls{"ads_get_tile 4096 k 512"}));
}

// ---- tiles, lists and images --------------------------------------------------------

// Without a dialog each answers its "no dialog" result and the host hears
// nothing; the arguments are checked all the same.
TEST_F(DialogTest, TilePrimitivesWithoutADialog) {
  struct Case {
    const char* form;
    const char* value;
  } cases[] = {
      {"(GET_ATTR \"k\" \"label\")", "\"\""},  {"(GET_TILE \"k\")", "nil"},
      {"(SET_TILE \"k\" \"v\")", "nil"},       {"(ACTION_TILE \"k\" \"(f)\")", "nil"},
      {"(MODE_TILE \"k\" 1)", "nil"},          {"(CLIENT_DATA_TILE \"k\" \"d\")", "nil"},
      {"(START_LIST \"k\")", "nil"},           {"(ADD_LIST \"item\")", "nil"},
      {"(END_LIST)", "nil"},                   {"(ads_dimensions_tile \"k\")", "nil"},
      {"(START_IMAGE \"k\")", "nil"},          {"(VECTOR_IMAGE 0 0 10 10 1)", "nil"},
      {"(FILL_IMAGE 0 0 10 10 1)", "nil"},     {"(SLIDE_IMAGE 0 0 10 10 \"s\")", "nil"},
      {"(END_IMAGE)", "nil"},                  {"(START_DIALOG)", "0"},
      {"(DONE_DIALOG)", "(0 0)"},              {"(DONE_DIALOG 1)", "(0 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    EXPECT_EQ(value_of(c.form), c.value);
  }
  EXPECT_EQ(testhost::calls(), Calls{});
  struct Bad {
    const char* form;
    const char* error;
  } bad[] = {
      {"(GET_ATTR \"k\" 1)", "bad argument type: stringp 1"},
      {"(MODE_TILE \"k\" \"1\")", "bad argument type: fixnump: \"1\""},
      {"(DONE_DIALOG \"1\")", "bad argument type: fixnump: \"1\""},
      {"(START_LIST \"k\" 3 nil)", "bad argument type: fixnump: nil"},
      {"(VECTOR_IMAGE 0 0 10 \"10\" 1)", "bad argument type: fixnump: \"10\""},
      {"(FILL_IMAGE 0 0 10 10 1.0)", "bad argument type: fixnump: 1.0"},
      {"(SLIDE_IMAGE 0 0 10 10 5)", "bad argument type: stringp 5"},
      {"(VECTOR_IMAGE 0 0 10 10)", "too few arguments"},
      {"(FILL_IMAGE 0 0 10 10 1 2)", "too many arguments"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.form);
    EXPECT_EQ(error_in(b.form), b.error);
  }
}

TEST_F(DialogTest, TilePrimitivesAnswerWhatTheHostDid) {
  struct Case {
    const char* form;
    const char* function;
    const char* call;
    const char* on_success;
    const char* on_failure;
  } cases[] = {
      {"(GET_ATTR \"k\" \"label\")", "ads_get_attr", "ads_get_attr 4096 k label 512", "\"text\"", "\"\""},
      {"(GET_TILE \"k\")", "ads_get_tile", "ads_get_tile 4096 k 512", "\"text\"", "nil"},
      {"(SET_TILE \"k\" \"v\")", "ads_set_tile", "ads_set_tile 4096 k v", "\"v\"", "nil"},
      {"(MODE_TILE \"k\" 65538)", "ads_mode_tile", "ads_mode_tile 4096 k 2", "nil", "nil"},
      {"(CLIENT_DATA_TILE \"k\" \"d\")", "ads_client_data_tile", "ads_client_data_tile 4096 k d", "\"d\"", "nil"},
      {"(START_LIST \"k\")", "ads_start_list", "ads_start_list 4096 k 3 0", "\"k\"", "nil"},
      {"(START_LIST \"k\" 1 4)", "ads_start_list", "ads_start_list 4096 k 1 4", "\"k\"", "nil"},
      {"(ADD_LIST \"item\")", "ads_add_list", "ads_add_list item", "\"item\"", "nil"},
      {"(END_LIST)", "ads_end_list", "ads_end_list", "nil", "nil"},
      {"(START_IMAGE \"k\")", "ads_start_image", "ads_start_image 4096 k", "\"k\"", "nil"},
      {"(VECTOR_IMAGE 65537 -1 70000 0 256)", "ads_vector_image", "ads_vector_image 1 -1 4464 0 256", "256", "nil"},
      {"(FILL_IMAGE 0 0 10 20 -2)", "ads_fill_image", "ads_fill_image 0 0 10 20 -2", "-2", "nil"},
      {"(SLIDE_IMAGE 0 0 10 20 \"s\")", "ads_slide_image", "ads_slide_image 0 0 10 20 s", "\"s\"", "nil"},
      {"(END_IMAGE)", "ads_end_image", "ads_end_image", "nil", "nil"},
  };
  open_dialog();
  testhost::set_text("ads_get_attr", "text");
  testhost::set_text("ads_get_tile", "text");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    for (int code : {RTNORM, RTERROR}) {
      testhost::clear();
      testhost::set_text("ads_get_attr", "text");
      testhost::set_text("ads_get_tile", "text");
      testhost::answer(c.function, {code});
      EXPECT_EQ(value_of(c.form), code == RTNORM ? c.on_success : c.on_failure);
      EXPECT_EQ(testhost::calls(), Calls{c.call});
    }
  }
}

// Height times 65536 plus width, each an unsigned 16-bit value.
TEST_F(DialogTest, DimensionsArePackedIntoOneInteger) {
  struct Case {
    int width, height;
    const char* value;
  } cases[] = {
      {100, 20, "1310820"},         // 20 * 65536 + 100
      {-1, 0, "65535"},             // the width is unsigned
      {0, 1, "65536"},
      {65535, 32767, "2147483647"},
      {0, 32768, "-2147483648"},    // the 32 bits whole, the sign bit set
  };
  open_dialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    testhost::set_tile_size(c.width, c.height);
    EXPECT_EQ(value_of("(ads_dimensions_tile \"image\")"), c.value);
  }
  testhost::answer("ads_dimensions_tile", {RTERROR});
  EXPECT_EQ(value_of("(ads_dimensions_tile \"image\")"), "nil");
}

// The newest pair first; a refused action is not kept.
TEST_F(DialogTest, ActionTileKeepsTheNewestPairFirst) {
  open_dialog();
  EXPECT_EQ(value_of("(ACTION_TILE \"ok\" \"(first)\")"), "T");
  EXPECT_EQ(value_of("(ACTION_TILE \"ok\" \"(second)\")"), "T");
  testhost::answer("ads_action_tile", {RTERROR});
  EXPECT_EQ(value_of("(ACTION_TILE \"ok\" \"(refused)\")"), "nil");
  EXPECT_EQ(info(), "(((2048 . 1) nil ((\"ok\" . \"(second)\") (\"ok\" . \"(first)\")) nil \"main\"))");
  EXPECT_EQ(error_in("(ACTION_TILE \"ok\" (quote (f)))"), "bad argument type: stringp (f)");
  // An entry without its action list (Lisp code stored it) takes none.
  testhost::clear();
  info_.set(read_form_text("(((2048 . 1) nil))"));
  EXPECT_EQ(value_of("(ACTION_TILE \"ok\" \"(f)\")"), "nil");
  EXPECT_EQ(info(), "(((2048 . 1) nil))");
  EXPECT_EQ(testhost::calls(), Calls{});
}

// ---- running, ending and terminating ------------------------------------------------

TEST_F(DialogTest, StartDialogRunsTheNewestDialogOnce) {
  manager("(lambda (packet tile) (setq dlg-log (cons (START_DIALOG) dlg-log)))");
  open_dialog();
  testhost::dialog_events({{"ok"}});
  EXPECT_EQ(value_of("(START_DIALOG)"), "0");
  // Started again from its own callback, it is already running.
  EXPECT_EQ(log(), "(0)");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_start_dialog 4096", "ads_start_dialog returns 0"}));
  EXPECT_EQ(info(), "nil");  // its entry is gone
}

TEST_F(DialogTest, DoneDialogFromACallbackEndsTheDialog) {
  manager("(lambda (packet tile) (setq dlg-log (cons (DONE_DIALOG 7) dlg-log)))");
  testhost::set_dialog_position(30, 40);
  open_dialog("(NEW_DIALOG \"outer\" 3)");
  open_dialog("(NEW_DIALOG \"inner\" 3)");
  testhost::dialog_events({{"ok"}, {"never"}});
  EXPECT_EQ(value_of("(START_DIALOG)"), "7");
  EXPECT_EQ(log(), "((30 40))");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_start_dialog 4098", "ads_done_positioned_dialog 4098 7",
                                      "ads_start_dialog returns 7"}));
  // DONE_DIALOG popped the inner dialog; START_DIALOG leaves the outer one.
  EXPECT_EQ(info(), "(((2048 . 1) nil nil nil \"outer\"))");
}

// A dialog that was not running, or a host that refuses, gives (0 0); the
// entry goes in both cases.
TEST_F(DialogTest, DoneDialogPositionNeedsARunningDialog) {
  testhost::set_dialog_position(30, 40);
  open_dialog();
  EXPECT_EQ(value_of("(DONE_DIALOG 2)"), "(0 0)");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_done_positioned_dialog 4096 2"}));
  EXPECT_EQ(info(), "nil");
  manager("(lambda (packet tile) (setq dlg-log (cons (DONE_DIALOG) dlg-log)))");
  open_dialog();
  testhost::answer("ads_done_positioned_dialog", {RTERROR});
  testhost::dialog_events({{"ok"}});
  EXPECT_EQ(value_of("(START_DIALOG)"), "0");
  EXPECT_EQ(log(), "((0 0))");
}

TEST_F(DialogTest, TermDialogDropsEveryDialog) {
  open_dialog("(NEW_DIALOG \"outer\" 3)");
  open_dialog("(NEW_DIALOG \"inner\" 3)");
  EXPECT_EQ(value_of("(TERM_DIALOG)"), "nil");
  EXPECT_EQ(info(), "nil");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_term_dialog"}));
}

// ---- callbacks ------------------------------------------------------------------------

// The packet as a list (key value client-data reason x y), T for a tile's
// own callback and nil for the default one, and the dialog's handle.  The
// manager is named by a symbol, as the library installs it.
TEST_F(DialogTest, CallbacksHandTheManagerThePacket) {
  VarScope named("dlg-manager", LOGGING_MANAGER);
  manager("dlg-manager");
  open_dialog();
  EXPECT_EQ(value_of("(ACTION_TILE \"ok\" \"(f)\")"), "T");
  EXPECT_EQ(value_of("(CLIENT_DATA_TILE \"ok\" \"data\")"), "\"data\"");
  testhost::DialogEvent pick{"image", nullptr, 4, -5, 60};
  testhost::dialog_events({{"ok", "42", 3, 5, 6}, pick});
  EXPECT_EQ(value_of("(START_DIALOG)"), "0");
  EXPECT_EQ(log(), "(((\"ok\" \"42\" \"data\" 3 5 6) T 2048) ((\"image\" \"\" \"\" 4 -5 60) nil 2048))");
}

// Whether a frame of the trace stack, walked from its top, is marked
// :DCL-ACTION.
constexpr const char* UNDER_DIALOG_MARK =
    "((lambda () (let ((p (if (stack-empty-p (_trace-stack)) nil 0)) (found nil))"
    " (while (and p (not found))"
    "  (setq found (eq (_trace-frame-mark p) :DCL-ACTION) p (_trace-frame-next p)))"
    " found)))";

TEST_F(DialogTest, CallbackRunsUnderTheDialogTraceMark) {
  manager((std::string("(lambda (packet tile) (setq dlg-log (list ") + UNDER_DIALOG_MARK + ")))").c_str());
  EXPECT_EQ(value_of(UNDER_DIALOG_MARK), "nil");
  open_dialog();
  testhost::dialog_events({{"ok"}});
  value_of("(START_DIALOG)");
  EXPECT_EQ(log(), "(T)");
  EXPECT_EQ(value_of(UNDER_DIALOG_MARK), "nil");
}

TEST_F(DialogTest, WithoutAManagerTheDialogIsTerminated) {
  open_dialog();
  testhost::dialog_events({{"ok"}, {"never"}});
  EXPECT_EQ(value_of("(START_DIALOG)"), "-1");
  EXPECT_EQ(testhost::prompt_output(), "DCL callback manager not defined in Fesk");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_start_dialog 4096", "ads_term_dialog", "ads_start_dialog returns -1"}));
  EXPECT_EQ(info(), "nil");
}

// However the manager leaves, control comes back through the host's frame;
// the dialogs are terminated and START_DIALOG hands the failure to its own
// caller's error context.
TEST_F(DialogTest, FailingCallbackReachesTheErrorContextAroundStartDialog) {
  struct Case {
    const char* manager;
    const char* error;
  } cases[] = {
      {"(lambda (packet tile) (dlg-undefined-function))", "no function definition: dlg-undefined-function"},
      {"(lambda (packet tile) (throw (quote dlg-out) 1))", "no catch found for throw: dlg-out 1"},
      {"(lambda (packet tile) (_protected-context-restore t))", ""},
      {"(lambda (packet tile) (_protected-context-restore))", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manager);
    testhost::clear();
    testhost::clear_dialogs();
    info_.set(NIL);
    manager(c.manager);
    open_dialog("(NEW_DIALOG \"outer\" 3)");
    open_dialog("(NEW_DIALOG \"inner\" 3)");
    testhost::dialog_events({{"ok"}, {"never"}});
    eval_form_text("(setq dlg-log (quote before))");
    std::string error =
        error_in("(_catched-apply (quote dlg-out) (lambda () (START_DIALOG) (setq dlg-log (quote after))) nil)");
    if (*c.error) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(value_of("dlg-log"), "before");  // START_DIALOG did not return
    EXPECT_EQ(testhost::calls(), (Calls{"ads_start_dialog 4098", "ads_term_dialog", "ads_start_dialog returns -1"}));
    EXPECT_EQ(info(), "nil");
  }
}

// An exit in a callback also stops at the boundary, and goes on once the
// host has returned.
TEST_F(DialogTest, ExitInACallbackGoesOnAfterTheHostReturns) {
  manager("(lambda (packet tile) (exit 3))");
  open_dialog();
  testhost::dialog_events({{"ok"}, {"never"}});
  bool exited = false;
  int status = exit_status;
  try {
    error_in("(START_DIALOG)");
  } catch (char c) {
    exited = c == EXIT_UNWIND;
  }
  EXPECT_TRUE(exited);
  EXPECT_EQ(exit_status, 3);
  exit_status = status;
  EXPECT_EQ(testhost::calls(), (Calls{"ads_start_dialog 4096", "ads_term_dialog", "ads_start_dialog returns -1"}));
  EXPECT_EQ(info(), "nil");
}

TEST_F(DialogTest, PacketAssertionsFailTheCallback) {
  manager(LOGGING_MANAGER);
  open_dialog();
  testhost::DialogEvent odd{"ok"};
  odd.dialog = 4097;
  testhost::dialog_events({odd});
  EXPECT_EQ(error_in("(START_DIALOG)"), assertion(356, "(long(cpkt->dialog)&01) == 0"));
  open_dialog();
  testhost::answer("ads_get_attr_string", {RTERROR});
  testhost::dialog_events({{"ok"}});
  EXPECT_EQ(error_in("(START_DIALOG)"), assertion(347, "rc == RTNORM"));
  EXPECT_EQ(log(), "nil");
}

// A dialog started from a callback takes the events after it; its own
// callbacks run, and the outer dialog goes on when it is done.
TEST_F(DialogTest, NestedDialogFromACallback) {
  manager(
      "(lambda (packet tile)"
      "  (setq dlg-log (cons (car packet) dlg-log))"
      "  (cond ((equal (car packet) \"open\")"
      "         (NEW_DIALOG \"inner\" 3) (setq dlg-log (cons (START_DIALOG) dlg-log)))"
      "        ((equal (car packet) \"close\") (DONE_DIALOG 5))"
      "        ((equal (car packet) \"ok\") (DONE_DIALOG 1))))");
  open_dialog();
  testhost::dialog_events({{"open"}, {"close"}, {"ok"}});
  EXPECT_EQ(value_of("(START_DIALOG)"), "1");
  EXPECT_EQ(log(), "(\"open\" \"close\" 5 \"ok\")");
  EXPECT_EQ(info(), "nil");
}

}  // namespace
