// Command input (ads-cmd and its trace), calls of other applications'
// external functions, system variables and AutoLISP symbols, the graphics
// area and the geometry services, against the test host's scripted answers
// and its record of calls.
#include "kern/io/stream.h"
#include "tests/host_call_fixture.h"
#include "zizezo/oxa/lresb.h"

namespace {

class CommandTest : public HostCallTest {
 protected:
  VarScope entity_{intern("cmd-e")};
  VarScope item_{intern("cmd-item")};
  void SetUp() override {
    HostCallTest::SetUp();
    eval_text("(setq cmd-e (ENTLAST))");  // the entity 10:1
    testhost::clear();
  }
};

resbuf* text_rb(const char* s) {
  resbuf* r = ads_newrb(RT_STR);
  r->value.string = acad__strdup(s);
  return r;
}
resbuf* short_rb(short v) {
  resbuf* r = ads_newrb(RT_SHORT);
  r->value.short_int = v;
  return r;
}

// ---- ads-cmd ------------------------------------------------------------------------

TEST_F(CommandTest, EachItemIsACommandCallOfItsOwn) {
  EXPECT_EQ(value_of("(ads-cmd \"LINE\" (quote (0 0)) (quote (1 1)) \"\")"), "nil");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_command STR:LINE", "ads_command POINT:0,0", "ads_command POINT:1,1",
                                      "ads_command STR:"}));
}

TEST_F(CommandTest, ItemsAndWhatTheyAreSentAs) {
  struct Case {
    const char* item;
    const char* call;
  } cases[] = {
      {"5", "ads_command SHORT:5"},
      {"70000", "ads_command SHORT:70000"},
      {"-1.5", "ads_command REAL:-1.5"},
      {"(quote (1 2.5 3))", "ads_command 3DPOINT:1,2.5,3"},
      {"nil", "ads_command"},
      {"(quote (\"a\" \"b\" \"c\"))", "ads_command"},
      {"(quote (1 2 3 4))", "ads_command"},
      {"cmd-e", "ads_command ENTITY:10:1"},
      {"(list cmd-e (quote (1 2)))", "ads_command LB ENTITY:10:1 POINT:1,2 LE"},
      {"(list cmd-e (quote (1 2 3)))", "ads_command LB ENTITY:10:1 3DPOINT:1,2,3 LE"},
      {"(list cmd-e 1)", "ads_command"},
      {"(SSADD)", "ads_command SELSET:10:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    testhost::clear();
    testhost::give_names("ads_ssadd", {{9, 9}, {0x10, 1}});  // a probe, then the set
    EXPECT_EQ(value_of(std::string("(ads-cmd ") + c.item + ")"), "nil");
    Calls commands;
    for (const std::string& call : testhost::calls())
      if (call.rfind("ads_command", 0) == 0) commands.push_back(call);
    EXPECT_EQ(commands, Calls{c.call});
  }
  testhost::clear();
  EXPECT_EQ(value_of("(ads-cmd)"), "nil");  // one empty command
  EXPECT_EQ(testhost::calls(), Calls{"ads_command"});
}

// A refused item is refused before any of it is sent; the items before it
// have been.
TEST_F(CommandTest, RefusedItems) {
  struct Case {
    const char* items;
    const char* error;
    Calls sent;
  } cases[] = {
      {"\"A\" t \"B\"", "bad argument value: ACAD command: T", {"ads_command STR:A"}},
      {"(quote cmd-symbol)", "bad argument value: ACAD command: cmd-symbol", {}},
      {"\"A\" (make-string-output-stream)", "bad argument value: ACAD command: #<", {"ads_command STR:A"}},
      {"cmd-dead", "killed entity: #<lentity", {}},
      {"(list cmd-dead (quote (1 2)))", "killed entity: (#<lentity", {}},
      {"cmd-dead-set", "killed selset: #<lselset", {}},
  };
  VarScope dead("cmd-dead", "nil");
  VarScope dead_set("cmd-dead-set", "nil");
  eval_text("(progn (setq cmd-dead (ENTLAST)) (_lentity-kill cmd-dead)"
            " (setq cmd-dead-set (SSADD)) (_lselset-kill cmd-dead-set))");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    testhost::clear();
    std::string error = error_in(std::string("(ads-cmd ") + c.items + ")");
    EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error) << error;
    EXPECT_EQ(testhost::calls(), c.sent);
  }
}

TEST_F(CommandTest, AnswersOfAnItem) {
  struct Case {
    int code;
    bool hooks;  // the request-error and cancel hooks installed
    const char* value;
    const char* error;
    const char* log;
  } cases[] = {
      {RTNORM, false, "nil", "", "nil"},
      {RTFAIL, true, "", "ACAD command link failure: \"X\"", "nil"},
      {RTREJ, true, "", "ACAD command rejected: \"X\"", "nil"},
      {RTCAN, false, "", "Function cancelled", "nil"},
      {RTCAN, true, "-5002", "", "(hook)"},
      {RTERROR, false, "", "invalid ACAD command: \"X\"", "nil"},
      {RTERROR, true, "-5001", "", "((error \"X\"))"},
      {7, true, "", "unknoun error in ACAD command: \"X\"", "nil"},
  };
  VarScope error_hook(intern("_%ads-cmd-error-hook%"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    testhost::clear();
    eval_text("(setq host-call-log nil cmd-item nil)");
    symbol_value(sym_rtcan_hook) = NIL;
    symbol_value(intern("_%ads-cmd-error-hook%")) = NIL;
    if (c.hooks) {
      install_returning_hook();
      eval_text("(setq _%ads-cmd-error-hook%"
                " (lambda (item) (setq host-call-log (cons (list (quote error) item) host-call-log))))");
    }
    testhost::answer("ads_command", {c.code});
    EXPECT_EQ(error_in("(setq cmd-item (ads-cmd \"X\"))"), c.error);
    if (*c.value) {
      EXPECT_EQ(value_of("cmd-item"), c.value);
    }
    EXPECT_EQ(log(), c.log);
  }
  // The result is the last item's.
  testhost::clear();
  testhost::answer("ads_command", {RTERROR, RTNORM});
  EXPECT_EQ(value_of("(ads-cmd \"A\" \"B\")"), "nil");
  testhost::answer("ads_command", {RTNORM, RTERROR});
  EXPECT_EQ(value_of("(ads-cmd \"A\" \"B\")"), "-5001");
}

// A break the user asked for is handled before anything is sent.
TEST_F(CommandTest, UserBreakBeforeSending) {
  testhost::set_usrbrk(1);
  EXPECT_NE(error_in("(ads-cmd \"LINE\")"), "");
  testhost::set_usrbrk(1);
  EXPECT_NE(error_in("(ads-invoke \"f\")"), "");
  EXPECT_EQ(testhost::calls(), Calls{});
}

class CommandTraceTest : public CommandTest {
 protected:
  LispObject stream_ = make_string_output_stream();
  GcProtect<1> gp_{stream_};
  VarScope trace_output_{sym_trace_output, stream_};
  VarScope tracing_{intern("*trace-acad-command*"), T};
  std::string traced() { return text_of(get_output_stream_string(stream_)); }
};

TEST_F(CommandTraceTest, TheTraceShowsEachCommandOnALineOfItsOwn) {
  stream_write_chars(stream_, "x", 1);
  eval_text("(ads-cmd \"LINE\" (quote (0 0)))");
  EXPECT_EQ(traced(), "x\r\nACAD command: (\"LINE\" (0 0))\r\n");
  eval_text("(ads-cmd)");
  EXPECT_EQ(traced(), "ACAD command: ()\r\n");
  EXPECT_EQ(error_in("(ads-cmd 1 t)"), "bad argument value: ACAD command: T");
  EXPECT_EQ(traced(), "ACAD command: (1 T");  // printed before it was refused
  symbol_value(intern("*trace-acad-command*")) = NIL;
  eval_text("(ads-cmd \"LINE\")");
  EXPECT_EQ(traced(), "");
}

// ---- ads-invoke ------------------------------------------------------------------

TEST_F(CommandTest, InvokeSendsTheNameAndTheArguments) {
  EXPECT_EQ(value_of("(ads-invoke \"c:go\")"), "nil");
  EXPECT_EQ(value_of("(ads-invoke (quote go) (reslist->lresb (quote (1 \"a\"))))"), "nil");
  testhost::answer("ads_invoke", {RTREJ, 9});
  EXPECT_EQ(value_of("(ads-invoke \"go\" nil)"), ":ADS-REJECT");
  EXPECT_EQ(value_of("(ads-invoke \"go\")"), "9");
  EXPECT_EQ(testhost::calls(),
            (Calls{"ads_invoke STR:c:go", "ads_invoke STR:go SHORT:1 STR:a", "ads_invoke STR:go", "ads_invoke STR:go"}));
  EXPECT_EQ(error_in("(ads-invoke \"go\" 1)"), "bad argument type: lresbp 1");
  EXPECT_EQ(error_in("(ads-invoke 1)"), "bad argument type: (or stringp symbolp): 1");
}

// One record is the answer itself; several are a list.
TEST_F(CommandTest, InvokeAnswersAChain) {
  testhost::give_chain("ads_invoke", short_rb(4));
  EXPECT_EQ(value_of("(lresb->reslist (ads-invoke \"f\"))"), "(4)");
  resbuf* two = short_rb(1);
  two->next = text_rb("b");
  testhost::give_chain("ads_invoke", two);
  EXPECT_EQ(value_of("(lresb->reslist (ads-invoke \"f\"))"), "(:LB 1 \"b\" :LE)");
  testhost::give_chain("ads_invoke", short_rb(2));
  testhost::answer("ads_invoke", {RTERROR});  // a chain that came back is the answer
  EXPECT_EQ(value_of("(lresb->reslist (ads-invoke \"f\"))"), "(2)");
  collect_forced("test");  // the headers give their chains back
}

// ---- variables and symbols --------------------------------------------------------

TEST_F(CommandTest, SystemVariables) {
  testhost::set_getvar(RT_SHORT, 3);
  EXPECT_EQ(value_of("(GETVAR \"OSMODE\")"), "3");
  testhost::set_getvar(RT_STR, 0);
  testhost::set_text("ads_getvar", "C:\\drawings");  // the copy is the caller's, released
  EXPECT_EQ(value_of("(GETVAR \"DWGPREFIX\")"), "\"C:\\\\drawings\"");
  testhost::answer("ads_getvar", {RTERROR});
  EXPECT_EQ(value_of("(GETVAR \"NOSUCH\")"), "nil");
  EXPECT_EQ(value_of("(list (SETVAR \"OSMODE\" 5) (SETVAR \"TEXTSTYLE\" \"x\"))"), "(5 \"x\")");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_getvar OSMODE", "ads_getvar DWGPREFIX", "ads_getvar NOSUCH",
                                      "ads_setvar OSMODE 5", "ads_setvar TEXTSTYLE type 5005"}));
  testhost::clear();
  EXPECT_EQ(error_in("(SETVAR \"OSMODE\" (quote cmd-symbol))"), "bad argument value: AutoCAD variable value: cmd-symbol");
  EXPECT_EQ(error_in("(SETVAR 1 2)"), "bad argument type: stringp 1");
  EXPECT_EQ(testhost::calls(), Calls{});
  EXPECT_EQ(value_of("(SETVAR \"FLAG\" t)"), "T");
  testhost::answer("ads_setvar", {RTERROR});
  EXPECT_EQ(error_in("(SETVAR \"OSMODE\" 70000)"), "AutoCAD variable setting rejected: \"OSMODE\" 70000");
}

TEST_F(CommandTest, AutoLispSymbols) {
  EXPECT_EQ(value_of("(ads-getsym \"x\")"), "nil");  // no chain
  testhost::give_chain("ads_getsym", short_rb(7));
  EXPECT_EQ(value_of("(lresb->reslist (ads-getsym (quote x)))"), "(7)");
  testhost::give_chain("ads_getsym", short_rb(7));
  testhost::answer("ads_getsym", {RTERROR});
  EXPECT_EQ(value_of("(ads-getsym \"x\")"), "nil");  // released, not leaked
  EXPECT_EQ(value_of("(lresb->reslist (ads-putsym \"y\" (reslist->lresb (quote (1 2.5)))))"), "(1 2.5)");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_getsym x", "ads_getsym x", "ads_getsym x", "ads_putsym y SHORT:1 REAL:2.5"}));
  testhost::answer("ads_putsym", {RTREJ, RTREJ, RTREJ});
  EXPECT_EQ(error_in("(ads-putsym \"y\" (resval->lresb 1))"), "ADS request rejected");
  EXPECT_EQ(error_in("(ads-putsym \"y\" (resval->lresb 1) nil)"), "ADS request rejected");
  EXPECT_EQ(value_of("(ads-putsym \"y\" (resval->lresb 1) t)"), "nil");
  EXPECT_EQ(error_in("(ads-putsym \"y\" 1)"), "bad argument type: lresbp 1");
  install_returning_hook();
  testhost::answer("ads_putsym", {RTCAN});
  EXPECT_EQ(value_of("(lresbp (ads-putsym \"y\" (resval->lresb 1)))"), "T");
  collect_forced("test");
}

// ---- the graphics area ------------------------------------------------------------

TEST_F(CommandTest, RedrawAndVectors) {
  eval_text("(_lentity-kill (setq cmd-item (ENTLAST)))");
  testhost::answer("ads_redraw", {RTERROR});  // ignored
  EXPECT_EQ(value_of("(list (REDRAW) (REDRAW cmd-e) (REDRAW cmd-e 3) (REDRAW cmd-item))"), "(nil nil nil nil)");
  EXPECT_EQ(value_of("(ads-grvecs (reslist->lresb (quote (1 (0 0) (1 1)))))"), "nil");
  EXPECT_EQ(value_of("(ads-grvecs (reslist->lresb (quote (2 (0 0) (1 1))))"
                     " (quote ((1 0 0 5) (0 1 0 0) (0 0 1 0) (0 0 0 1))))"),
            "nil");
  EXPECT_EQ(testhost::calls(),
            (Calls{"ads_entlast", "ads_redraw NULL 1", "ads_redraw 10:1 1", "ads_redraw 10:1 3", "ads_redraw 0:0 1",
                   "ads_grvecs SHORT:1 POINT:0,0 POINT:1,1",
                   "ads_grvecs SHORT:2 POINT:0,0 POINT:1,1 matrix 1,0,0,5,0,1,0,0,0,0,1,0,0,0,0,1"}));
  testhost::clear();
  EXPECT_EQ(error_in("(REDRAW nil)"), "bad argument type: lentityp nil");
  EXPECT_EQ(error_in("(REDRAW cmd-e 1.0)"), "bad argument type: fixnump: 1.0");
  EXPECT_EQ(error_in("(ads-grvecs (resval->lresb 1) (quote ((1 0 0))))"), "bad argument type: matrix: ((1 0 0))");
  EXPECT_EQ(error_in("(ads-grvecs (quote (1)))"), "bad argument type: lresbp (1)");
  EXPECT_EQ(testhost::calls(), Calls{});
  testhost::answer("ads_grvecs", {RTREJ});
  EXPECT_EQ(error_in("(ads-grvecs (resval->lresb 1))"), "ADS request rejected");
  collect_forced("test");
}

TEST_F(CommandTest, RawInput) {
  testhost::set_count("ads_grread", 5);
  testhost::give_points("ads_grread", {{{1.0, 2.0, 0.5}}});
  EXPECT_EQ(value_of("(GRREAD)"), "(5 (1.0 2.0 0.5))");
  eval_text("(GRREAD t 2)");
  eval_text("(GRREAD nil 2 1)");
  eval_text("(GRREAD 1 0 2)");
  EXPECT_EQ(testhost::calls(),
            (Calls{"ads_grread 0 0", "ads_grread 3 0", "ads_grread 2 1", "ads_grread 1 2"}));
  testhost::answer("ads_grread", {RTCAN});
  EXPECT_EQ(error_in("(GRREAD)"), "Function cancelled");
  EXPECT_EQ(error_in("(GRREAD t 2.0)"), "bad argument type: fixnump: 2.0");
}

// ---- coordinate systems and geometry ----------------------------------------------

TEST_F(CommandTest, CoordinateSystemSpecifications) {
  testhost::give_points("ads_trans", {{{3.0, 4.0, 5.0}}});
  EXPECT_EQ(value_of("(TRANS (quote (1 2)) 5 4)"), "(3.0 4.0 5.0)");
  eval_text("(TRANS (quote (1 2 3)) cmd-e (quote (0 0 1)) t)");
  eval_text("(TRANS (quote (1 2 3)) 2 (quote (0 1)) nil)");
  EXPECT_EQ(testhost::calls(), (Calls{"ads_trans 1,2,0 SHORT:1 SHORT:0 0", "ads_trans 1,2,3 ENTITY:10:1 3DPOINT:0,0,1 1",
                                      "ads_trans 1,2,3 SHORT:2 3DPOINT:0,1,0 0"}));
  testhost::answer("ads_trans", {RTERROR});
  EXPECT_EQ(value_of("(TRANS (quote (1 2)) 0 1)"), "nil");
  testhost::clear();
  EXPECT_EQ(error_in("(TRANS (quote (1 2)) \"w\" 1)"), "bad argument type: coordinate system specification: \"w\"");
  EXPECT_EQ(error_in("(TRANS (quote (1 2)) 0 (quote (a)))"), "bad argument type: coordinate system specification: (a)");
  EXPECT_EQ(error_in("(TRANS 1 0 1)"), "bad argument type: 2D/3D point: 1");
  EXPECT_EQ(testhost::calls(), Calls{});
}

// DISTANCE and ANGLE need no link.  A 2D point puts DISTANCE in the XY
// plane and makes POLAR's answer 2D; INTERS passes its on-segment flag.
TEST_F(CommandTest, GeometryServices) {
  ads_link_state = 0;
  testhost::give_reals("ads_distance", {5.0});
  testhost::give_reals("ads_angle", {0.5});
  EXPECT_EQ(value_of("(list (DISTANCE (quote (0 0)) (quote (3 4 12))) (ANGLE (quote (0 0 1)) (quote (1 1))))"),
            "(5.0 0.5)");
  EXPECT_EQ(error_in("(POLAR (quote (0 0)) 0 1)"), "ADS not initialized yet");
  ads_link_state = 1;
  testhost::give_points("ads_polar", {{{1.0, 2.0, 3.0}}, {{1.0, 2.0, 3.0}}});
  EXPECT_EQ(value_of("(list (POLAR (quote (0 0)) 0 1) (POLAR (quote (0 0 1)) 0.5 2.5))"),
            "((1.0 2.0) (1.0 2.0 3.0))");
  testhost::give_points("ads_inters", {{{1.0, 2.0, 3.0}}, {{1.0, 2.0, 3.0}}, {{1.0, 2.0, 3.0}}});
  EXPECT_EQ(value_of("(list (INTERS (quote (0 0 1)) (quote (1 1 1)) (quote (0 1 1)) (quote (1 0 1)))"
                     " (INTERS (quote (0 0 1)) (quote (1 1)) (quote (0 1 1)) (quote (1 0 1)) nil)"
                     " (INTERS (quote (0 0 1)) (quote (1 1 1)) (quote (0 1 1)) (quote (1 0 1)) 0))"),
            "((1.0 2.0 3.0) (1.0 2.0) (1.0 2.0 3.0))");
  testhost::give_points("ads_osnap", {{{7.0, 8.0, 9.0}}});
  EXPECT_EQ(value_of("(OSNAP (quote (1 1)) \"end\")"), "(7.0 8.0 9.0)");
  EXPECT_EQ(testhost::calls(),
            (Calls{"ads_distance 0,0,0 3,4,0", "ads_angle 0,0,1 1,1,0", "ads_polar 0,0,0 0 1", "ads_polar 0,0,1 0.5 2.5",
                   "ads_inters 0,0,1 1,1,1 0,1,1 1,0,1 1", "ads_inters 0,0,0 1,1,0 0,1,0 1,0,0 0",
                   "ads_inters 0,0,1 1,1,1 0,1,1 1,0,1 1", "ads_osnap 1,1,0 end"}));
  testhost::answer("ads_inters", {RTERROR});
  testhost::answer("ads_osnap", {RTERROR});
  EXPECT_EQ(value_of("(list (INTERS (quote (0 0)) (quote (1 1)) (quote (0 1)) (quote (1 0)))"
                     " (OSNAP (quote (1 1)) \"end\"))"),
            "(nil nil)");
  EXPECT_EQ(error_in("(POLAR (quote (0 0)) 0)"), "too few arguments");
  EXPECT_EQ(error_in("(POLAR (quote (0 0)) \"0\" 1)"), "bad argument type: numberp: \"0\"");
  EXPECT_EQ(error_in("(DISTANCE (quote (0 0)) 1)"), "bad argument type: 2D/3D point: 1");
  EXPECT_EQ(error_in("(OSNAP (quote (0 0)) nil)"), "bad argument type: stringp nil");
}

}  // namespace
