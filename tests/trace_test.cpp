// The trace stack and its frames, the entry and result lines of traced
// symbols, backtrace, the frame accessors, the depth limit, and the error
// marks that errors and breaks leave on the trace stack.
#include <string>

#include "kern/dm/dms.h"
#include "kern/src/gcprotect.h"
#include "kern/fns/lcons.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/io/streambuf.h"
#include "kern/src/bind.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "kern/src/trace.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {



// A stream's text without the carriage returns it stores before newlines.
std::string text_without_cr(LispObject string) {
  std::string out;
  for (std::int32_t i = 0; i < string_length(string); ++i)
    if (string_chars(string)[i] != '\r') out += string_chars(string)[i];
  return out;
}

// Every test starts with tracing off, an empty trace stack, no limit and
// *trace-output* collected in a string, and leaves the kernel so.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::clear();
    // An exit unwinding elsewhere leaves its frames: it cuts no stack.
    stack_empty(trace_stack);
    trace_level = -1;
    out_ = make_string_output_stream();
    symbol_value(sym_trace_output) = out_;
  }
  void TearDown() override {
    sys_trace_enabled = false;
    set_trace_depth_limit(0);
    for (LispObject s : traced_) symbol_flags(s) &= static_cast<std::uint16_t>(~(SYM_TRACED | SYM_STEP));
    stack_empty(trace_stack);
    trace_level = -1;
  }

  // Defines a function from its defun form and marks it traced.
  void traced(const char* defun, const char* name) {
    eval_form_text(defun);
    LispObject s = intern(name);
    symbol_flags(s) |= SYM_TRACED;
    traced_.push_back(s);
  }

  // Evaluates text with tracing on.
  LispObject traced_eval(const char* text) {
    LispObject form = read_form_text(text);
    GcProtect gp(form);
    sys_trace_enabled = true;
    LispObject v = eval(form);
    sys_trace_enabled = false;
    return v;
  }

  std::string output() { return text_without_cr(get_output_stream_string(out_)); }

  LispObject out_ = NIL;
  VarScope trace_output_{sym_trace_output, NIL};
  GcProtect<1> gp_{out_};
  std::vector<LispObject> traced_;
};

// ---- entry and result lines ---------------------------------------------------------------

TEST_F(TraceTest, RecursiveTracedCallIndentsEachLevel) {
  traced("(defun tr-walk (l) (if l (tr-walk (cdr l)) (quote done)))", "tr-walk");
  EXPECT_EQ(printed(traced_eval("(tr-walk (quote (1 2)))")), "done");
  EXPECT_EQ(output(),
            "Entering (tr-walk (1 2))\n"
            "  Entering (tr-walk (2))\n"
            "    Entering (tr-walk nil)\n"
            "    Result:  done\n"
            "  Result:  done\n"
            "Result:  done\n");
  EXPECT_EQ(trace_level, -1);
  EXPECT_EQ(stack_count(trace_stack), 0u);
}

TEST_F(TraceTest, IndentationOfDeepLevels) {
  traced("(defun tr-id (x) x)", "tr-id");
  struct Case {
    std::int32_t level;
    const char* indent;
  } cases[] = {
      {0, ""},          {1, "  "},       {2, "    "},          {3, "      "},
      {9, "                  "},         {10, "[10] "},         {12, "[12]     "},
      {13, "[13]       "},               {25, "[25]           "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    trace_level = c.level - 1;
    traced_eval("(tr-id 7)");
    EXPECT_EQ(output(), std::string(c.indent) + "Entering (tr-id 7)\n" + c.indent + "Result:  7\n");
    EXPECT_EQ(trace_level, c.level - 1);
  }
  trace_level = -1;
}

// Only traced symbols print; the others still leave their frames.  The
// line's printing makes calls of its own that are not traced.
TEST_F(TraceTest, UntracedCallsPrintNothingAndSwitchIsPutBack) {
  traced("(defun tr-outer (x) (tr-inner x))", "tr-outer");
  eval_form_text("(defun tr-inner (x) (list x (_sys-trace)))");
  EXPECT_EQ(printed(traced_eval("(tr-outer 1)")), "(1 T)");
  EXPECT_EQ(output(), "Entering (tr-outer 1)\nResult:  (1 T)\n");
  // A traced function that switches tracing off still gets its result line.
  traced("(defun tr-off () (_sys-trace nil))", "tr-off");
  sys_trace_enabled = true;
  eval_form_text("(tr-off)");
  EXPECT_FALSE(sys_trace_enabled);
  EXPECT_EQ(output(), "Entering (tr-off)\nResult:  T\n");
}

// ---- frame layout -------------------------------------------------------------------------

// (tr-probe a b) answers a copy of the trace stack taken inside it.
TEST_F(TraceTest, ApplyFrameLayout) {
  eval_form_text("(defun tr-probe (a b) (_trace-stack t))");
  LispObject copy = traced_eval("(tr-probe 1 (quote (x)))");
  GcProtect gp(copy);
  ASSERT_TRUE(stackp(copy));
  // [tr-probe: bind, (x), 1, 2, f, name][_trace-stack: bind, T, 1, f, name]
  ASSERT_EQ(stack_count(copy), 11u);
  StackSlots w(copy);
  EXPECT_TRUE(fixnump(w.from_bottom(0)));
  EXPECT_EQ(printed(w.from_bottom(1)), "(x)");  // the last argument lies deepest
  EXPECT_EQ(w.from_bottom(2), make_fixnum(1));
  EXPECT_EQ(w.from_bottom(3), make_fixnum(2));
  EXPECT_EQ(w.from_bottom(4), symbol_value(intern("tr-probe")));
  EXPECT_EQ(w.from_bottom(5), intern("tr-probe"));
  EXPECT_EQ(w.from_bottom(7), T);
  EXPECT_EQ(w.from_bottom(8), make_fixnum(1));
  EXPECT_EQ(w.from_bottom(10), intern("_trace-stack"));
  // The original is empty again: each frame went with its call.
  EXPECT_EQ(stack_count(trace_stack), 0u);
}

TEST_F(TraceTest, FrameAccessors) {
  eval_form_text("(defun tr-probe (a b) (_trace-stack t))");
  LispObject copy = traced_eval("(tr-probe 1 2)");
  GcProtect gp(copy);
  auto at = [&](const char* fn, int p) { return printed(call(fn, {make_fixnum(p), copy})); };
  EXPECT_EQ(at("_trace-frame-next", 0), "6");
  EXPECT_EQ(at("_trace-frame-next", 11), "6");
  EXPECT_EQ(at("_trace-frame-next", 6), "nil");
  EXPECT_EQ(at("_trace-frame-fun", 6), "tr-probe");
  EXPECT_EQ(at("_trace-frame-proc", 6), "(lambda tr-probe (a b) (_trace-stack T))");
  EXPECT_EQ(at("_trace-frame-mark", 6), "nil");
  EXPECT_EQ(at("_trace-frame-obj", 3), "1");
  EXPECT_EQ(at("_trace-frame-bind", 6), printed(call("_trace-frame-obj", {make_fixnum(1), copy})));
  EXPECT_EQ(at("_trace-frame-list", 6), "(" + at("_trace-frame-bind", 6) +
                                            " tr-probe (lambda tr-probe (a b) (_trace-stack T)) (1 2) nil)");
  LispObject top = call("_trace-frame-list", {make_fixnum(0), copy});
  GcProtect gt(top);
  ASSERT_TRUE(consp(top));
  EXPECT_EQ(printed(cdr_ref(top)).substr(0, 14), "(_trace-stack ");
  EXPECT_EQ(printed(cdr_ref(cdr_ref(cdr_ref(top)))), "((T) 6)");
}

TEST_F(TraceTest, FsubrFrameHoldsTheFormList) {
  eval_form_text("(defun tr-probe () (if t (_trace-stack t) 2))");
  LispObject copy = traced_eval("(tr-probe)");
  GcProtect gp(copy);
  LispObject next = call("_trace-frame-next", {make_fixnum(0), copy});
  LispObject list = call("_trace-frame-list", {next, copy});
  GcProtect gl(list);
  ASSERT_TRUE(consp(list));
  EXPECT_EQ(printed(car_ref(cdr_ref(list))), "if");
  EXPECT_EQ(printed(car_ref(cdr_ref(cdr_ref(cdr_ref(list))))), "(T (_trace-stack T) 2)");
  call("backtrace", {NIL, copy});
  EXPECT_EQ(output(), "Backtrace:\n[0.13] (_trace-stack T)\n[1.8] (if ...)\n[2.4] (tr-probe)\n");
  VarScope args(sym_trace_fsubr_args, T);
  call("backtrace", {NIL, copy});
  EXPECT_EQ(output(), "Backtrace:\n[0.13] (_trace-stack T)\n[1.8] (if T (_trace-stack T) 2)\n[2.4] (tr-probe)\n");
}

// A function object that is itself nil, a symbol or a fixnum would read as a
// name or a position slot: its frame carries a nil name, so the frames stay
// readable.
TEST_F(TraceTest, FramesOfOddFunctionObjectsParseBack) {
  LispObject errors = make_stack();
  GcProtect gp(errors);
  VarScope keep(sym_error_trace_stack, errors);
  sys_trace_enabled = true;
  EXPECT_LISP_ERROR(call("funcall", {make_fixnum(5), make_fixnum(8)}), "illegal function: 5");
  sys_trace_enabled = false;
  call("backtrace", {NIL, errors});
  EXPECT_EQ(output(), "Backtrace:\n:ERROR-BREAK.14 nil\n[0.11] (5 8)\n[1.6] (funcall 5 8)\n");
  sys_trace_enabled = true;
  arg_count = 0;
  EXPECT_LISP_ERROR(apply_stacked(NIL), "no function definition: nil");
  sys_trace_enabled = false;
  call("backtrace", {NIL, errors});
  EXPECT_EQ(output(), "Backtrace:\n:ERROR-BREAK.7 nil\n[0.4] (nil)\n");
}

// ---- backtrace ------------------------------------------------------------------------------

TEST_F(TraceTest, BacktraceCountAndLimit) {
  eval_form_text("(defun tr-probe (a b) (_trace-stack t))");
  LispObject copy = traced_eval("(tr-probe 1 2)");
  GcProtect gp(copy);
  struct Case {
    LispObject count;
    LispObject limit;
    const char* text;
  } cases[] = {
      {NIL, NIL, "Backtrace:\n[0.11] (_trace-stack T)\n[1.6] (tr-probe 1 2)\n"},
      {make_fixnum(1), NIL, "Backtrace:\n[0.11] (_trace-stack T)\n... + 1 frames more\n"},
      {make_fixnum(2), NIL, "Backtrace:\n[0.11] (_trace-stack T)\n[1.6] (tr-probe 1 2)\n"},
      {make_fixnum(0), make_fixnum(1), "Backtrace:\n[0.11] (_trace-stack T)\n... + 1 frames more\n"},
      {make_fixnum(-3), make_fixnum(0), "Backtrace:\n[0.11] (_trace-stack T)\n[1.6] (tr-probe 1 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    VarScope limit(sym_trace_limit, c.limit);
    EXPECT_EQ(call("backtrace", {c.count, copy}), NIL);
    EXPECT_EQ(output(), c.text);
  }
  // A fresh line first; an empty stack prints the heading alone.
  stream_write_char(out_, 'x');
  call("backtrace", {NIL, make_stack()});
  EXPECT_EQ(output(), "x\nBacktrace:\n");
}

TEST_F(TraceTest, ArgumentChecks) {
  LispObject raw = make_stack(STACK_RAW);
  GcProtect gp(raw);
  struct Case {
    const char* fn;
    std::vector<LispObject> args;
    std::string message;
  } cases[] = {
      {"_trace-frame-obj", {make_fixnum(1)}, "bad argument value: trace stack position: 1"},
      {"_trace-frame-obj", {make_fixnum(0)}, "bad argument value: trace stack position: 0"},
      {"_trace-frame-obj", {make_fixnum(-1)}, "bad argument value: trace stack position: -1"},
      {"_trace-frame-obj", {T}, "bad argument type: fixnump: T"},
      {"_trace-frame-next", {make_fixnum(1), make_fixnum(3)}, "bad argument type: stackp 3"},
      {"_trace-frame-list", {make_fixnum(1), raw}, "bad argument type: stackp " + printed(raw)},
      {"_trace-frame-fun", {}, "too few arguments"},
      {"_trace-spec-frame-pos", {NIL}, "too few arguments"},
      {"_trace-spec-frame-pos", {make_fixnum(2), make_fixnum(0)}, "bad argument type: keywordp 2"},
      {"_trace-spec-frame-pos", {NIL, make_fixnum(1)}, "bad argument value: trace stack position: 1"},
      {"_trace-spec-frame-pos", {NIL, T}, "bad argument type: fixnump: T"},
      {"_spec-traced-apply", {T, NIL, intern("list"), NIL}, "bad argument type: keywordp T"},
      {"_spec-traced-apply", {intern(":m"), NIL, intern("list"), make_fixnum(4)}, "bad argument type: listp 4"},
      {"_spec-traced-apply", {intern(":m"), NIL, intern("list")}, "too few arguments"},
      {"_sys-trace-stack-limit", {make_fixnum(-1)}, "bad argument value: non-negative: -1"},
      {"_sys-trace-stack-limit", {T}, "bad argument type: fixnump: T"},
      {"backtrace", {T}, "bad argument type: fixnump: T"},
      {"_trace-stack", {NIL, NIL}, "too many arguments"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    EXPECT_LISP_ERROR(call(c.fn, c.args), c.message);
  }
  // Searching the empty stack from the top finds nothing.
  EXPECT_EQ(call("_trace-spec-frame-pos", {NIL, make_fixnum(0)}), NIL);
}

// ---- special frames -------------------------------------------------------------------------

TEST_F(TraceTest, SpecialFramesAroundAnApply) {
  LispObject info = make_string_copy("hello");
  GcProtect gi(info);
  LispObject copy =
      call("_spec-traced-apply", {intern(":TR-MARK"), info, intern("_trace-stack"), read_form_text("(t)")});
  GcProtect gp(copy);
  EXPECT_EQ(stack_count(trace_stack), 0u);
  ASSERT_EQ(stack_count(copy), 3u);
  auto at = [&](const char* fn, std::vector<LispObject> args) {
    args.push_back(copy);
    return printed(call(fn, args));
  };
  std::string bind = at("_trace-frame-bind", {make_fixnum(3)});
  EXPECT_EQ(at("_trace-frame-list", {make_fixnum(3)}), "(:TR-MARK \"hello\" " + bind + " nil)");
  EXPECT_EQ(at("_trace-frame-mark", {make_fixnum(0)}), ":TR-MARK");
  EXPECT_EQ(at("_trace-frame-fun", {make_fixnum(0)}), "nil");
  EXPECT_EQ(at("_trace-spec-frame-pos", {intern(":TR-MARK"), make_fixnum(0)}), "3");
  EXPECT_EQ(at("_trace-spec-frame-pos", {NIL, make_fixnum(3)}), "3");
  EXPECT_EQ(at("_trace-spec-frame-pos", {intern(":OTHER"), make_fixnum(0)}), "nil");
  EXPECT_EQ(at("_trace-spec-frame-mark", {make_fixnum(3)}), ":TR-MARK");
  EXPECT_EQ(at("_trace-spec-frame-info<-", {make_fixnum(3), make_fixnum(42)}), "42");
  EXPECT_EQ(at("_trace-spec-frame-info", {make_fixnum(3)}), "42");
  call("backtrace", {NIL, copy});
  EXPECT_EQ(output(), "Backtrace:\n:TR-MARK.3 42\n");
  // A call frame is no special frame.
  eval_form_text("(defun tr-probe () (_trace-stack t))");
  LispObject calls = traced_eval("(tr-probe)");
  GcProtect gc(calls);
  EXPECT_LISP_ERROR(call("_trace-spec-frame-info", {make_fixnum(0), calls}),
                    "bad argument value: trace stack position: 0");
}

// `_trace-stack`: the stack itself, a copy into a given stack, or a new copy.
TEST_F(TraceTest, TraceStackCopies) {
  EXPECT_EQ(call("_trace-stack"), trace_stack);
  EXPECT_EQ(call("_trace-stack", {NIL}), trace_stack);
  trace_push_mark(intern(":TR-MARK"), NIL);
  LispObject mine = make_stack();
  GcProtect gp(mine);
  stack_push(mine, make_fixnum(99));
  EXPECT_EQ(call("_trace-stack", {mine}), mine);
  EXPECT_EQ(stack_count(mine), 3u);
  LispObject fresh = call("_trace-stack", {T});
  EXPECT_TRUE(stackp(fresh) && fresh != trace_stack && stack_count(fresh) == 3u);
  // The trace stack as its own target is not emptied.
  EXPECT_EQ(call("_trace-stack", {trace_stack}), trace_stack);
  EXPECT_EQ(stack_count(trace_stack), 3u);
  trace_pop_mark();
}

// ---- the depth limit ------------------------------------------------------------------------

TEST_F(TraceTest, LimitIsRaisedToTheCurrentDepth) {
  EXPECT_EQ(call("_sys-trace-stack-limit"), NIL);
  EXPECT_EQ(call("_sys-trace-stack-limit", {make_fixnum(500)}), NIL);
  EXPECT_EQ(call("_sys-trace-stack-limit"), make_fixnum(500));
  for (int i = 0; i < 4; ++i) trace_push_mark(intern(":TR-MARK"), NIL);
  EXPECT_EQ(call("_sys-trace-stack-limit", {make_fixnum(5)}), make_fixnum(500));
  EXPECT_EQ(trace_depth_limit, 12u);
  EXPECT_EQ(call("_sys-trace-stack-limit", {NIL}), make_fixnum(12));
  EXPECT_EQ(trace_depth_limit, 0u);
  for (int i = 0; i < 4; ++i) trace_pop_mark();
}

// Passing the limit is a simulated hard error: reported on the command
// line, cleanups still run, the outermost context is reached, and the limit
// is back on afterwards.
TEST_F(TraceTest, PassingTheLimitIsASimulatedHardError) {
  eval_form_text("(defun tr-down (l) (if l (tr-down (cdr l)) (quote bottom)))");
  eval_form_text("(setq tr-cleaned nil)");
  sys_trace_enabled = true;
  set_trace_depth_limit(60);
  LispObject r = run_in_error_context(
      [] {
        return eval_form_text("(_unwinded-apply (lambda () (setq tr-cleaned (_sys-trace-stack-limit))) "
                  "(quote tr-down) (list (quote (1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16))))");
      },
      intern(":top"));
  sys_trace_enabled = false;
  EXPECT_EQ(r, intern(":top"));
  EXPECT_EQ(testhost::prompt_output(), "*** HARD ERROR occured ***\ninternal stack limit reached (simulated)");
  EXPECT_EQ(eval_form_text("tr-cleaned"), NIL);  // the limit was off while the cleanup ran
  EXPECT_EQ(trace_depth_limit, 60u);
  EXPECT_FALSE(hard_error_in_progress);
  EXPECT_EQ(stack_count(trace_stack), 0u);
  // Below the limit the same call goes through.
  EXPECT_EQ(printed(traced_eval("(tr-down (quote (1 2)))")), "bottom");
}

// ---- contexts and errors ----------------------------------------------------------------------

// A jump out of traced calls cuts their frames and puts the level back, so
// the next traced call starts at level 0 again.
TEST_F(TraceTest, JumpCutsFramesAndRestoresTheLevel) {
  traced("(defun tr-fail (x) (car x))", "tr-fail");
  sys_trace_enabled = true;
  EXPECT_LISP_ERROR(eval_form_text("(tr-fail 1)"), "bad argument type: listp 1");
  sys_trace_enabled = false;
  EXPECT_EQ(trace_level, -1);
  EXPECT_EQ(stack_count(trace_stack), 0u);
  EXPECT_EQ(output(), "Entering (tr-fail 1)\n");
  traced_eval("(tr-fail nil)");
  EXPECT_EQ(output(), "Entering (tr-fail nil)\nResult:  nil\n");
}

TEST_F(TraceTest, ErrorTraceStackHoldsTheFailedComputation) {
  eval_form_text("(defun tr-fail (x) (car x))");
  LispObject errors = make_stack();
  GcProtect gp(errors);
  VarScope keep(sym_error_trace_stack, errors);
  VarScope marks(sym_error_marks_trace, T);
  sys_trace_enabled = true;
  EXPECT_LISP_ERROR(eval_form_text("(tr-fail 1)"), "bad argument type: listp 1");
  sys_trace_enabled = false;
  call("backtrace", {NIL, errors});
  EXPECT_EQ(output(),
            "Backtrace:\n"
            ":ERROR-BREAK.13 \"bad argument type: listp 1\"\n"
            "[0.10] (car 1)\n"
            "[1.5] (tr-fail 1)\n");
  EXPECT_EQ(printed(call("_trace-spec-frame-pos", {intern(":ERROR-BREAK"), make_fixnum(0), errors})), "13");
}

// The break loop's `bt` prints the live trace stack, with the break's mark.
TEST_F(TraceTest, BreakLoopBacktrace) {
  LispObject in = make_streambuf(make_string_copy("bt\ncont\n"));
  GcProtect gi(in);
  LispObject out = make_streambuf(make_dynamic_string(200));
  GcProtect go(out);
  LispObject io = make_io_stream(NIL, 0, in, NIL, 0, out);
  GcProtect gio(io);
  VarScope debug(sym_debug_io, io);
  eval_form_text("(defun tr-stop (x) (break))");
  traced_eval("(tr-stop 3)");
  EXPECT_EQ(output(), "Backtrace:\n:BREAK-CALL.12 nil\n[0.9] (break)\n[1.5] (tr-stop 3)\n");
}

// Arguments held only by the trace stack stay alive.
TEST_F(TraceTest, FramesKeepTheirObjectsAlive) {
  eval_form_text("(defun tr-keep (x) (gc) (_trace-stack t))");
  LispObject copy = traced_eval("(tr-keep (list (list 1 2) 3))");
  GcProtect gp(copy);
  for (int i = 0; i < 3000; ++i) cons(make_shortnum(i), NIL);
  EXPECT_EQ(printed(call("_trace-frame-obj", {make_fixnum(2), copy})), "((1 2) 3)");
}

}  // namespace
