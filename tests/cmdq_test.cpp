// The command queue, its Lisp functions, the request loop and the host
// messages that post requests, driven through the entry point as the host
// calls it.
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/cmdq.h"
#include "zizezo/oxa/entry.h"

namespace {


LispObject sym(const char* name) { return intern(name); }
LispObject num(int v) { return make_fixnum(v); }

// Each test starts and ends with an empty queue.  Requests record their
// calls in cq-log, newest first: (request argument ...).  The request loop's
// link step sets *exit_to_acad_var*; both variables are put back.
class CommandQueueTest : public ::testing::Test {
 protected:
  VarScope log_{intern("cq-log")}, exit_var_{sym_exit_to_acad_var};

  void SetUp() override {
    testhost::clear();
    call("clear-command-queue");
    eval_form_text("(setq cq-log nil)");
  }
  void TearDown() override {
    call("clear-command-queue");
    testhost::set_funcode(-1);
  }

  // A request function that logs its name and argument.
  static std::string logger(const char* name) {
    return std::string("(lambda (x) (setq cq-log (list (quote ") + name + ") x cq-log)))";
  }

  std::string log() { return printed(eval_form_text("cq-log")); }
};

// ---- the queue ---------------------------------------------------------------------

TEST_F(CommandQueueTest, FullQueueDropsTheOldest) {
  for (int i = 1; i <= 11; ++i) call("put-command", {sym("cq-req"), num(i)});
  EXPECT_EQ(printed(call("test-command")), "(cq-req . 2)");
  for (int i = 2; i <= 11; ++i) EXPECT_EQ(printed(call("peek-command")), "(cq-req . " + std::to_string(i) + ")");
  EXPECT_EQ(call("peek-command"), NIL);
  EXPECT_EQ(call("test-command"), NIL);
}

// The ring wraps: entries keep their order across the end of the arrays,
// and the oldest go first when posting outruns taking.
TEST_F(CommandQueueTest, RingKeepsOrderAcrossTheWrap) {
  for (int i = 0; i < 7; ++i) post_command(sym("cq-req"), num(i));
  for (int i = 0; i < 5; ++i) take_command();
  for (int i = 7; i < 17; ++i) post_command(sym("cq-req"), num(i));  // 12 posted over 10 slots
  for (int i = 7; i < 17; ++i) {
    LispObject cell = take_command();
    ASSERT_NE(cell, NIL);
    EXPECT_EQ(cdr_ref(cell), num(i));
  }
  EXPECT_TRUE(command_queue_empty());
  EXPECT_EQ(take_command(), NIL);
}

TEST_F(CommandQueueTest, PeekRemovesTestDoesNot) {
  call("put-command", {read_form_text("(cq-a . 1)")});
  call("put-command", {sym("cq-b"), num(2)});
  EXPECT_EQ(printed(call("test-command")), "(cq-a . 1)");
  EXPECT_EQ(printed(call("test-command")), "(cq-a . 1)");
  EXPECT_EQ(printed(call("peek-command")), "(cq-a . 1)");
  EXPECT_EQ(printed(call("test-command")), "(cq-b . 2)");
}

// A cons argument is filled in place; the shared take cell never leaks.
TEST_F(CommandQueueTest, GivenConsIsFilledInPlace) {
  LispObject mine = read_form_text("(old . old)");
  GcProtect gp(mine);
  call("put-command", {sym("cq-a"), num(1)});
  call("put-command", {sym("cq-b"), num(2)});
  call("put-command", {sym("cq-c"), num(3)});
  EXPECT_EQ(call("test-command", {mine}), mine);
  EXPECT_EQ(printed(mine), "(cq-a . 1)");
  EXPECT_EQ(call("get-command", {mine}), mine);
  EXPECT_EQ(printed(mine), "(cq-a . 1)");
  EXPECT_EQ(call("peek-command", {mine}), mine);
  EXPECT_EQ(printed(mine), "(cq-b . 2)");
  LispObject fresh = call("get-command", {num(5)});
  GcProtect gf(fresh);
  EXPECT_EQ(printed(fresh), "(cq-c . 3)");
  EXPECT_EQ(printed(mine), "(cq-b . 2)");
}

// The request symbol is interned before the argument is read: interning it
// may collect, and the argument would wait unprotected.
TEST_F(CommandQueueTest, QueuedObjectsSurviveCollection) {
  LispObject request = sym("cq-req");
  GcProtect gp(request);
  post_command(request, read_form_text("(1 (2 \"three\") 4)"));
  collect_forced("test");
  for (int i = 0; i < 3000; ++i) cons(make_shortnum(i), NIL);
  EXPECT_EQ(printed(call("get-command")), "(cq-req 1 (2 \"three\") 4)");
}

TEST_F(CommandQueueTest, CountAndClear) {
  LispObject before = call("command-count");
  VarScope f("cq-run", logger("cq-run"));
  for (int i = 0; i < 3; ++i) call("put-command", {sym("cq-run"), num(i)});
  acrxEntryPoint(kCfgMsg, nullptr);  // posts nothing, runs the loop
  EXPECT_EQ(log(), "(cq-run 2 (cq-run 1 (cq-run 0 nil)))");
  EXPECT_EQ(fixnum_value(call("command-count")), fixnum_value(before) + 3);
  call("put-command", {sym("cq-run"), num(9)});
  EXPECT_EQ(call("clear-command-queue"), NIL);
  EXPECT_EQ(call("test-command"), NIL);
  EXPECT_EQ(fixnum_value(call("command-count")), fixnum_value(before) + 3);
}

// get-command waits on an empty queue: the link step runs with the
// getting-command bit set, which is put back as it was.
TEST_F(CommandQueueTest, GetCommandRunsTheWaitingStep) {
  VarScope exit_var(sym_exit_to_acad_var, NIL);
  EXPECT_EQ(call("_getting-command-p"), NIL);
  EXPECT_EQ(call("peek-command"), NIL);
  EXPECT_EQ(symbol_value(sym_exit_to_acad_var), NIL);
  EXPECT_EQ(call("get-command"), NIL);
  EXPECT_EQ(symbol_value(sym_exit_to_acad_var), T);
  EXPECT_EQ(call("_getting-command-p"), NIL);
  kernel_flags |= KFLAG_GETTING_COMMAND;
  EXPECT_EQ(call("_getting-command-p"), T);
  wait_for_command();
  EXPECT_EQ(call("_getting-command-p"), T);
  kernel_flags = static_cast<std::uint16_t>(kernel_flags & ~KFLAG_GETTING_COMMAND);
}

TEST_F(CommandQueueTest, ExecuteCommandCallsTheRequest) {
  VarScope f("cq-run", "(lambda (x) (list x x))");
  EXPECT_EQ(printed(call("execute-command", {read_form_text("(cq-run . 4)")})), "(4 4)");
  EXPECT_EQ(printed(call("execute-command", {read_form_text("(list . 4)")})), "(4)");
}

TEST_F(CommandQueueTest, ArgumentChecks) {
  LispObject undefined = read_form_text("(cq-undefined . 1)");
  GcProtect gp(undefined);
  struct Case {
    const char* fn;
    std::vector<LispObject> args;
    const char* message;
  } cases[] = {
      {"put-command", {num(5)}, "bad argument type: consp 5"},
      {"put-command", {}, "too few arguments"},
      {"put-command", {num(1), num(2), num(3)}, "too many arguments"},
      {"execute-command", {NIL}, "bad argument type: consp nil"},
      {"execute-command", {}, "too few arguments"},
      {"get-command", {NIL, NIL}, "too many arguments"},
      {"test-command", {NIL, NIL}, "too many arguments"},
      {"execute-command", {undefined}, "no function definition: cq-undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    EXPECT_LISP_ERROR(call(c.fn, c.args), c.message);
  }
  EXPECT_TRUE(command_queue_empty());
}

// ---- host messages ------------------------------------------------------------------

TEST_F(CommandQueueTest, EachMessagePostsItsRequest) {
  struct Case {
    int message;
    LispObject request;
    const char* name;
  } cases[] = {
      {kLoadDwgMsg, sym_arq_xload, "xload"}, {kUnloadDwgMsg, sym_arq_xunld, "xunld"},
      {kEndMsg, sym_arq_end, "end"},         {kQuitMsg, sym_arq_quit, "quit"},
      {kSaveMsg, sym_arq_save, "save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VarScope f(c.request, read_form_text(logger(c.name).c_str()));
    eval_form_text("(setq cq-log nil)");
    EXPECT_EQ(acrxEntryPoint(c.message, nullptr), 0);
    EXPECT_EQ(log(), std::string("(") + c.name + " nil nil)");
    EXPECT_EQ(ads_link_state, 1);
  }
  EXPECT_TRUE(command_queue_empty());
  EXPECT_EQ(testhost::prompt_output(), "");
}

TEST_F(CommandQueueTest, FunctionMessagePostsTheHostCode) {
  VarScope f(sym_arq_subr, read_form_text(logger("subr").c_str()));
  testhost::set_funcode(42);
  acrxEntryPoint(kInvkSubrMsg, nullptr);
  EXPECT_EQ(log(), "(subr 42 nil)");
  // A negative code posts nothing, but the loop still runs.
  VarScope g("cq-run", logger("cq-run"));
  post_command(sym("cq-run"), num(7));
  testhost::set_funcode(-1);
  acrxEntryPoint(kInvkSubrMsg, nullptr);
  EXPECT_EQ(log(), "(cq-run 7 (subr 42 nil))");
}

// A request without a function ends the run; the requests behind it wait
// for the next one.
TEST_F(CommandQueueTest, FailingRequestEndsTheRunOnly) {
  VarScope f("cq-run", logger("cq-run"));
  post_command(sym("cq-undefined"), num(1));
  post_command(sym("cq-run"), num(2));
  EXPECT_EQ(acrxEntryPoint(kCfgMsg, nullptr), 0);
  EXPECT_EQ(testhost::prompt_output(), "\nerror: no function definition: cq-undefined \n");
  EXPECT_EQ(log(), "nil");
  EXPECT_FALSE(command_queue_empty());
  acrxEntryPoint(kUnloadAppMsg, nullptr);
  EXPECT_EQ(log(), "(cq-run 2 nil)");
}

// An exit unwinding out of a request ends at the entry, which still answers
// 0 and tells the host the status the application ends with; the requests
// behind it wait.  An error tells the host nothing.
TEST_F(CommandQueueTest, ExitTellsTheHostItsStatus) {
  VarScope f(sym("cq-exit"), symbol_value(sym("exit")));
  for (int code : {3, 0}) {
    SCOPED_TRACE(code);
    testhost::clear();
    std::uint32_t values = stack_count(value_stack);
    post_command(sym("cq-exit"), num(code));
    post_command(sym("cq-exit"), num(9));
    EXPECT_EQ(acrxEntryPoint(kCfgMsg, nullptr), 0);
    // What the exit unwinding leaves on the value stack, the host never sees
    // again: the process ends.  The test takes it back.
    stack_cut(value_stack, values);
    EXPECT_EQ(testhost::exit_statuses(), std::vector<int>{code});
    EXPECT_EQ(printed(call("test-command")), "(cq-exit . 9)");
    call("clear-command-queue");
  }
  testhost::clear();
  exit_status = 0;
  post_command(sym("cq-undefined"), NIL);
  acrxEntryPoint(kCfgMsg, nullptr);
  EXPECT_TRUE(testhost::exit_statuses().empty());
}

// A request may post and take requests itself: the take cell it was called
// from is reused meanwhile, and the loop has already read it.
TEST_F(CommandQueueTest, RequestsPostingRequests) {
  VarScope f("cq-post", "(lambda (x) (put-command (quote cq-run) (list x (get-command))))");
  VarScope g("cq-run", logger("cq-run"));
  post_command(sym("cq-post"), num(1));
  post_command(sym("cq-run"), num(2));
  acrxEntryPoint(kCfgMsg, nullptr);
  EXPECT_EQ(log(), "(cq-run (1 (cq-run . 2)) nil)");
}

TEST_F(CommandQueueTest, TopHookReplacesTheLoop) {
  VarScope f("cq-run", logger("cq-run"));
  VarScope hook("_%sys-top-hook%", "(lambda () (setq cq-log (list (quote hook) *global-lexical-env*)))");
  VarScope env(sym_global_lexical_env, num(3));
  post_command(sym("cq-run"), num(1));
  acrxEntryPoint(kSaveMsg, nullptr);
  EXPECT_EQ(log(), "(hook nil)");
  EXPECT_EQ(printed(call("test-command")), "(cq-run . 1)");
  // A special form does not count as a function: the queue is run.
  symbol_value(sym_sys_top_hook) = symbol_value(sym("quote"));
  acrxEntryPoint(kCfgMsg, nullptr);
  EXPECT_EQ(log(), "(cq-run 1 (hook nil))");
}

TEST_F(CommandQueueTest, LoopClearsUbrkAllowed) {
  VarScope allowed(sym_ubrk_allowed, T);
  VarScope f("cq-run", "(lambda (x) (setq cq-log _%ubrk-allowed%))");
  post_command(sym("cq-run"), NIL);
  acrxEntryPoint(kCfgMsg, nullptr);
  EXPECT_EQ(log(), "nil");
  EXPECT_EQ(symbol_value(sym_ubrk_allowed), NIL);
}

// The kernel starts once: a second message 1 only runs the loop.
TEST_F(CommandQueueTest, SecondInitMessageDoesNotRestart) {
  VarScope f("cq-run", logger("cq-run"));
  std::int16_t passes = link_pass_count;
  post_command(sym("cq-run"), num(1));
  EXPECT_EQ(acrxEntryPoint(kInitAppMsg, nullptr), 0);
  EXPECT_EQ(link_pass_count, passes);
  EXPECT_EQ(log(), "(cq-run 1 nil)");
  EXPECT_EQ(testhost::fail_output(), "");
}

// ---- the start-up library ------------------------------------------------------------

// What `frtlib-get` answers decides the start-up: a missing member is
// reported with the application name, a failure to fetch it only with the
// closing text; a member found is loaded from memory and the loop runs
// once, also when the load is abandoned by an error.
TEST_F(CommandQueueTest, StartupLibraryFetch) {
  LispObject frtlib = sym("frtlib-get");
  VarScope keep_frtlib(frtlib, symbol_value(frtlib));
  VarScope f("cq-run", logger("cq-run"));
  struct Case {
    const char* frtlib_get;
    bool loaded;
    const char* failed;
    const char* logged;
  } cases[] = {
      {nullptr, false, "/tmp/revazaz.arx" "Init fails, exiting\n", "nil"},
      {"(lambda (f k n) (setq cq-log (list f k n)) nil)", false, "/tmp/revazaz.arx" "Init fails, exiting\n",
       "(nil 1212 \"REVAZAZ\")"},
      {"(lambda (f k n) (car 1))", false, "Init fails, exiting\n", "nil"},
      {"(lambda (f k n) (identity \"(setq cq-log 1) (setq cq-log (list cq-log 2))\"))", true, "",
       "(cq-run 5 (1 2))"},
      {"(lambda (f k n) (identity \"(setq cq-log 1) (car 1) (setq cq-log 3)\"))", true, "", "(cq-run 5 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frtlib_get ? c.frtlib_get : "undefined");
    testhost::clear();
    eval_form_text("(setq cq-log nil)");
    symbol_value(frtlib) = c.frtlib_get ? read_form_text(c.frtlib_get) : NIL;
    post_command(sym("cq-run"), num(5));
    EXPECT_EQ(load_startup_library(), c.loaded);
    EXPECT_EQ(testhost::fail_output(), c.failed);
    EXPECT_EQ(command_queue_empty(), c.loaded);
    EXPECT_EQ(log(), c.logged);
    call("clear-command-queue");
  }
}

}  // namespace
