// The general apply that compiled code calls everything else through, the
// spreading of an APPLY argument list, and the profile records: driven
// natively, since without a byte-code machine no Lisp form reaches them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kern/fns/module.h"
#include "kern/fns/xsubr.h"
#include "kern/src/cons.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "kern/src/trace.h"
#include "tests/kernel_test.h"

namespace {

// Applies the function read from f_text, under the designator read from
// d_text, to the elements of the list read from args_text, pushed on the
// value stack.  Checks that the arguments are consumed.
LispObject xapply_text(const char* d_text, const char* f_text, bool xapply, const char* args_text) {
  LispObject d = read_form_text(d_text);
  GcProtect gd(d);
  LispObject f = eval(read_form_text(f_text));
  GcProtect gf(f);
  LispObject args = read_form_text(args_text);
  GcProtect ga(args);
  const std::uint32_t depth = stack_count(value_stack);
  push_args(args);
  LispObject v = general_apply(d, f, xapply);
  EXPECT_EQ(stack_count(value_stack), depth);
  return v;
}

std::string xapply_printed(const char* d, const char* f, bool xapply, const char* args) {
  std::string out;
  std::string message = error_of([&] { out = printed(xapply_text(d, f, xapply, args)); });
  return message.empty() ? out : "error: " + message;
}

// A symbol's flag word, put back at the end of the scope.
class FlagScope {
 public:
  FlagScope(const char* name, std::uint16_t bits) : sym_(intern(name)), old_(symbol_flags(sym_)) {
    symbol_flags(sym_) |= bits;
  }
  ~FlagScope() { symbol_flags(sym_) = old_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  LispObject sym_;
  std::uint16_t old_;
  GcProtect<1> keep_{sym_};
};

// ---- general apply over every kind of function ----------------------------------------

TEST(GeneralApply, BuiltinsRunWithTheirArgumentsInPlace) {
  struct Case {
    const char *f, *args, *expected;
  };
  for (Case c : {Case{"list", "(1 2 3)", "(1 2 3)"}, Case{"+", "()", "0"}, Case{"car", "((7 8))", "7"},
                 Case{"cons", "(1 2)", "(1 . 2)"}, Case{"cons", "(1)", "error: too few arguments"},
                 Case{"cons", "(1 2 3)", "error: too many arguments"}, Case{"car", "()", "error: too few arguments"}}) {
    EXPECT_EQ(xapply_printed(c.f, c.f, false, c.args), c.expected) << c.f << " " << c.args;
    EXPECT_EQ(xapply_printed(c.f, c.f, true, c.args), c.expected) << "xapply " << c.f << " " << c.args;
  }
}

TEST(GeneralApply, LambdaExpressionsUnlessRefused) {
  const char* f = "(quote (lambda (a &optional b) (list b a)))";
  EXPECT_EQ(xapply_printed("nil", f, false, "(1 2)"), "(2 1)");
  EXPECT_EQ(xapply_printed("nil", f, false, "(1 2 3)"), "error: too many arguments");
  // Refused by the xapply flag or by *no-xapp-lambda*, it is a bad function.
  const std::string bad = "error: bad function: ' (lambda (a &optional b) (list b a))";
  EXPECT_EQ(xapply_printed("nil", f, true, "(1 2)"), bad);
  VarScope no_lambda(sym_no_xapp_lambda, T);
  EXPECT_EQ(xapply_printed("nil", f, false, "(1 2)"), bad);
  // ... and goes to the illegal-function hook when there is one.
  VarScope hook("*illegal-function-hook*", "(lambda (f &rest args) (list (car f) args))");
  EXPECT_EQ(xapply_printed("nil", f, false, "(1 2)"), "(lambda (1 2))");
}

TEST(GeneralApply, NilIsNoFunctionOfItsDesignator) {
  EXPECT_EQ(xapply_printed("xst-undefined", "nil", false, "(1)"), "error: no function definition: xst-undefined");
  EXPECT_EQ(xapply_printed("nil", "nil", true, "()"), "error: no function definition: nil");
}

TEST(GeneralApply, NonFunctionsGoToTheIllegalFunctionHook) {
  struct Case {
    const char *f, *without_hook, *with_hook;
  };
  for (Case c : {Case{"5", "error: bad function: ' 5", "(5 (1 2) nil)"},
                 Case{"\"str\"", "error: bad function: ' \"str\"", "(\"str\" (1 2) nil)"},
                 Case{"quote", "error: bad function: ' #<fsubr", "(quote (1 2) nil)"},
                 Case{"(quote (macro . list))", "error: bad function: ' (macro . list)", "((macro . list) (1 2) nil)"}}) {
    std::string without = xapply_printed("xst-d", c.f, false, "(1 2)");
    EXPECT_EQ(without.substr(0, std::string(c.without_hook).size()), c.without_hook) << c.f;
    // The hook gets f first, then the arguments, and runs with itself unbound.
    VarScope hook("*illegal-function-hook*",
                  "(lambda (f &rest args) (list (if (fsubrp f) (quote quote) f) args *illegal-function-hook*))");
    EXPECT_EQ(xapply_printed("xst-d", c.f, false, "(1 2)"), c.with_hook) << c.f;
  }
}

TEST(GeneralApply, AHookThatIsNoFunctionIsNotCalled) {
  VarScope hook("*illegal-function-hook*", "5");
  EXPECT_EQ(xapply_printed("nil", "7", false, "()"), "error: bad function: ' 7");
}

// With the trace switch on, a call through the general apply leaves a call
// frame for its duration and prints its lines when its name is traced.
TEST(GeneralApply, TracedCallsPrintTheirEntryAndResult) {
  LispObject out = make_string_output_stream();
  GcProtect gp(out);
  VarScope trace_output(sym_trace_output, out);
  FlagScope flag("list", SYM_TRACED);
  const std::uint32_t frames = stack_count(trace_stack);
  sys_trace_enabled = true;
  std::string v = xapply_printed("list", "list", false, "(1 2)");
  std::string failed = xapply_printed("cons", "cons", false, "(1)");
  sys_trace_enabled = false;
  EXPECT_EQ(v, "(1 2)");
  EXPECT_EQ(failed, "error: too few arguments");
  std::string text;
  LispObject s = get_output_stream_string(out);
  for (std::int32_t i = 0; i < string_length(s); ++i)
    if (string_chars(s)[i] != '\r') text += string_chars(s)[i];
  EXPECT_EQ(text.substr(0, 38), "Entering (list 1 2)\nResult:  (1 2)\n");
  EXPECT_EQ(stack_count(trace_stack), frames);  // the failed call's frame is gone too
}

// ---- spread apply arguments ----------------------------------------------------------

TEST(SpreadApplyArguments, PushesTheElementsAndAnswersTheDesignator) {
  LispObject d = intern("xst-fn");
  LispObject list = read_form_text("(1 (2) \"three\")");
  GcProtect gp(d, list);
  const std::uint32_t depth = stack_count(value_stack);
  stack_push(value_stack, d);
  stack_push(value_stack, list);
  EXPECT_EQ(spread_apply_arguments(), d);
  ASSERT_EQ(arg_count, 3);
  ASSERT_EQ(stack_count(value_stack), depth + 3);
  EXPECT_EQ(printed(stack_elt(value_stack, 0)), "\"three\"");
  EXPECT_EQ(printed(stack_elt(value_stack, 1)), "(2)");
  EXPECT_EQ(printed(stack_elt(value_stack, 2)), "1");
  stack_drop(value_stack, 3);

  stack_push(value_stack, d);
  stack_push(value_stack, NIL);
  EXPECT_EQ(spread_apply_arguments(), d);
  EXPECT_EQ(arg_count, 0);
  EXPECT_EQ(stack_count(value_stack), depth);
}

TEST(SpreadApplyArguments, AnImproperListIsRefused) {
  LispObject list = read_form_text("(1 2 . 3)");
  GcProtect gp(list);
  const std::uint32_t depth = stack_count(value_stack);
  EXPECT_LISP_ERROR(
      {
        stack_push(value_stack, intern("xst-fn"));
        stack_push(value_stack, list);
        spread_apply_arguments();
      },
      "bad argument list tail: 3");
  EXPECT_EQ(stack_count(value_stack), depth);
}

// ---- profiling ------------------------------------------------------------------------

// Profiling on, with a fresh top-level entry; the switch and the list are
// put back at the end.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = profile_list;
    saved_flag_ = xprofile_enabled;
    xprofile_enabled = true;
    profile_list = read_form_text("((%TOP-LEVEL% 0))");
  }
  void TearDown() override {
    profile_list = saved_;
    xprofile_enabled = saved_flag_;
  }
  // The profile list with every time shown as t, so that it prints the
  // same each run.
  static std::string shape(LispObject entries) {
    std::string out = "(";
    for (LispObject p = entries; consp(p); p = cdr_ref(p)) out += (p == entries ? "" : " ") + entry_shape(car_ref(p));
    return out + ")";
  }
  static std::string entry_shape(LispObject e) {
    if (!consp(e) || !consp(cdr_ref(e)) || !fixnump(car_ref(cdr_ref(e)))) return printed(e);
    std::string out = "(" + printed(car_ref(e)) + " t";
    for (LispObject c = cdr_ref(cdr_ref(e)); consp(c); c = cdr_ref(c)) out += " " + entry_shape(car_ref(c));
    return out + ")";
  }

 private:
  LispObject saved_ = NIL;
  bool saved_flag_ = false;
  GcProtect<1> keep_{saved_};
};

TEST_F(Profile, NestedCallsBuildATreeNewestChildFirst) {
  FlagScope flag("xst-outer", SYM_PROFILED);
  LispObject outer = intern("xst-outer"), a = intern("xst-a"), b = intern("xst-b");
  GcProtect gp(outer, a, b);
  EXPECT_FALSE(profile_entry(a));  // no flag, nothing open
  EXPECT_TRUE(profile_entry(outer));
  EXPECT_TRUE(profile_entry(a));  // inside a profiled call every call is
  profile_exit();
  EXPECT_TRUE(profile_entry(b));
  profile_exit();
  profile_exit();
  std::string s = shape(profile_list);
  EXPECT_EQ(s, "((%TOP-LEVEL% t (xst-outer t (xst-b t) (xst-a t))))");
  LispObject entry = car_ref(cdr_ref(cdr_ref(car_ref(profile_list))));
  EXPECT_GE(fixnum_value(car_ref(cdr_ref(entry))), 0);  // an elapsed time
}

TEST_F(Profile, GeneralApplyProfilesFlaggedBuiltinsByTheirName) {
  FlagScope flag("list", SYM_PROFILED);
  EXPECT_EQ(xapply_printed("list", "list", false, "(1)"), "(1)");
  EXPECT_EQ(xapply_printed("car", "car", false, "((1))"), "1");
  EXPECT_EQ(shape(profile_list), "((%TOP-LEVEL% t (list t)))");
  xprofile_enabled = false;
  EXPECT_EQ(xapply_printed("list", "list", false, "(2)"), "(2)");
  EXPECT_EQ(shape(profile_list), "((%TOP-LEVEL% t (list t)))");
}

// The context that catches the error puts the list back as it was when the
// context was made: an entry left open would make every later call look
// nested, and so profiled.
TEST_F(Profile, AFailedCallLeavesTheListAsTheCatchingContextFoundIt) {
  FlagScope flag("cons", SYM_PROFILED);
  EXPECT_EQ(xapply_printed("cons", "cons", false, "(1)"), "error: too few arguments");
  EXPECT_EQ(shape(profile_list), "((%TOP-LEVEL% t))");
  EXPECT_EQ(xapply_printed("car", "car", false, "((1))"), "1");
  EXPECT_EQ(shape(profile_list), "((%TOP-LEVEL% t))");
}

TEST_F(Profile, ExitSurvivesAListAProgramHasChanged) {
  profile_list = NIL;
  profile_exit();
  EXPECT_EQ(profile_list, NIL);
  profile_list = read_form_text("(5 (%TOP-LEVEL% 0))");
  profile_exit();  // a malformed entry is dropped, not taken apart
  EXPECT_EQ(printed(profile_list), "((%TOP-LEVEL% 0))");
}

// ---- the type -----------------------------------------------------------------------

TEST(XsubrType, FixedIdAndPool) {
  EXPECT_EQ(xsubr_type.type_id, TID_XSUBR);
  EXPECT_EQ(xsubr_pool.node_size, 20);
  LispObject m = make_module(4, 0, false);
  GcProtect gp(m);
  LispObject x = make_xsubr(m, 2);
  EXPECT_EQ(lisp_type_id(x), TID_XSUBR);
  EXPECT_EQ(xsubr_of(x)->module, m);
  EXPECT_EQ(xsubr_of(x)->entry, 2);
  EXPECT_EQ(xsubr_of(x)->name, NIL);
}

// The tracer asks whether a function is code of a sis module; only an
// xsubr over such a module is.
TEST(XsubrType, TheTracerKnowsCodeOfSisModules) {
  ASSERT_NE(sis_function_p, nullptr);
  LispObject plain = make_module(2, 0, false);
  GcProtect gp(plain);
  LispObject sis = make_module(2, 0, true);
  GcProtect gs(sis);
  LispObject x = make_xsubr(plain, 1);
  GcProtect gx(x);
  LispObject y = make_xsubr(sis, 0);
  GcProtect gy(y);
  EXPECT_FALSE(sis_function_p(x));
  EXPECT_TRUE(sis_function_p(y));
  EXPECT_FALSE(sis_function_p(sis));
  EXPECT_FALSE(sis_function_p(NIL));
  EXPECT_FALSE(sis_function_p(make_fixnum(3)));
}

TEST(XsubrType, AppliedWithoutAMachineIsALispError) {
  LispObject m = make_module(1, 0, false);
  GcProtect gp(m);
  LispObject x = make_xsubr(m, 0);
  GcProtect gx(x);
  CompiledRunner installed = run_compiled;
  run_compiled = nullptr;
  std::string message = error_of([&] { call(x, make_fixnum(1)); });
  run_compiled = installed;
  EXPECT_EQ(message.substr(0, 37), "no byte-code machine to run: #<SUBR @");
}

}  // namespace
