// Error composition, the message buffer, the dispatcher and its hooks, hard
// errors, register save/restore, the keyboard break, `break` and the break
// loop, assertion failures, and the cage: its refusal of addresses outside
// itself, its pointer test and the guard behind it.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/io/file.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/io/streambuf.h"
#include "kern/src/bind.h"
#include "kern/src/cage.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {


// A string output stream standing in for a stream variable.
class CapturedStream {
 public:
  // Members initialize in declaration order: the stream exists first, then gp_ roots it, then set_
  // puts it into the variable. Destruction runs the other way, so the protection outlasts the
  // variable's scope.
  explicit CapturedStream(LispObject sym) : stream_(make_string_output_stream()), gp_(stream_), set_(sym, stream_) {}
  std::string text() { return text_of(get_output_stream_string(stream_)); }

 private:
  LispObject stream_;
  GcProtect<1> gp_;
  VarScope set_;
};

// Pieces of a message are joined by one space, and objects appear in their readable form, so the
// string a shows up with its quotes.
TEST(Errors, MessageComposition) {
  LispObject five = make_fixnum(5);
  LispObject s = make_string_copy("a");
  GcProtect gp(s);
  EXPECT_LISP_ERROR(bad_type("symbolp", five), "bad argument type: symbolp 5");
  EXPECT_LISP_ERROR(bad_value("non-negative:", make_fixnum(-1)), "bad argument value: non-negative: -1");
  EXPECT_LISP_ERROR(lisp_error("oops:", five, s), "oops: 5 \"a\"");
  // The second argument here is plain C text, not a Lisp object, so it lands in the message
  // without quotes.
  EXPECT_LISP_ERROR(lisp_error_text("no memory for node page:", "DML mixed types"),
                    "no memory for node page: DML mixed types");
  EXPECT_LISP_ERROR(call("_msg-err", {make_string_copy("oops:"), make_fixnum(1), s}), "oops: 1 \"a\"");
  EXPECT_LISP_ERROR(call("_msg-err", {}), "too few arguments");
  EXPECT_LISP_ERROR(call("_msg-err", {five}), "bad argument type: stringp 5");
  // With one argument only the expected type is named; a second argument adds the culprit. The
  // type name itself has to be a string, which the next case checks by passing 5.
  EXPECT_LISP_ERROR(call("_bat-err", {make_string_copy("listp")}), "bad argument type: listp");
  EXPECT_LISP_ERROR(call("_bat-err", {five}), "bad argument type: stringp 5");
  EXPECT_LISP_ERROR(call("_bat-err", {make_string_copy("vectorp"), five}), "bad argument type: vectorp 5");
  EXPECT_LISP_ERROR(call("_bat-err", {five, five, five}), "too many arguments");
}

TEST(Errors, NoHookPrintsMessageAndReachesErrorContext) {
  testhost::clear();
  EXPECT_LISP_ERROR(lisp_error("plain failure"), "plain failure");
  // The printed form wraps the message in a leading newline, the "error: " tag and a trailing
  // space and newline. None of these belong to the message the error context receives.
  EXPECT_EQ(testhost::prompt_output(), "\nerror: plain failure \n");
}

TEST(Errors, OverlongMessageIsTruncated) {
  std::string big(1200, 'x');
  LispObject s = make_string_copy(big.c_str());
  GcProtect gp(s);
  std::string m = error_of([&] { call("_msg-err", {make_string_copy("long:"), s, s}); });
  // The 1000 kept characters count the whole message, including the lead-in: "long: " and the
  // opening quote take 7, leaving 993 of the x's. The notice is added after the limit, not inside
  // it.
  EXPECT_EQ(m.size(), 1000 + std::string("...\nerror msg too long, truncated").size());
  EXPECT_EQ(m.substr(1000), "...\nerror msg too long, truncated");
}

TEST(Errors, ErrorResetsTheNoMarkAge) {
  gc_nomark_age = 7;
  error_of([] { lisp_error("x"); });
  EXPECT_EQ(gc_nomark_age, -1);
}

TEST(Errors, KeywordArgumentCheck) {
  LispObject a = intern(":ALPHA"), b = intern(":BETA"), c = intern(":GAMMA");
  // The answer is the zero-based position of the keyword among the valid ones, so :BETA in (:ALPHA
  // :BETA) gives 1.
  EXPECT_EQ(keyword_arg_check("test", b, {a, b}), 1);
  EXPECT_LISP_ERROR(keyword_arg_check("gc order", c, {a, b}),
                    "<:GAMMA>: invalid keyword for gc order, valids are: :ALPHA, :BETA");
  // A null place name drops the " for ..." part of the message.
  EXPECT_LISP_ERROR(keyword_arg_check(nullptr, c, {a}), "<:GAMMA>: invalid keyword, valids are: :ALPHA");
  // A symbol that is not a keyword gets a type error before the list of valid keywords comes into
  // play.
  EXPECT_LISP_ERROR(keyword_arg_check("x", intern("plain"), {a}), "bad argument type: keywordp plain");
}

TEST(Errors, AssertionFailureGoesToPromptThenSignals) {
  testhost::clear();
  std::string m = error_of([] { assert_failed("vectorp(DOAV)", "KERN\\SRC\\HASH", 140); });
  EXPECT_EQ(m, "Assert failed in file KERN\\SRC\\HASH, line 140:\r\nvectorp(DOAV)\r\n");
  // Comparing the position with 0 requires the prompt text to begin with the assertion message
  // followed by the FATAL line; more output may follow it.
  EXPECT_EQ(testhost::prompt_output().find(m + "*** OXA: last error can be FATAL ***"), 0u);
}

TEST(Errors, NestedContextsCatchTheirOwnJump) {
  bool inner_caught = false, outer_reached_end = false;
  run_in_error_context(
      [&] {
        // The inner context answers its fallback value, 3, when the jump arrives. Seeing 3 here
        // shows that the jump stopped at this level and that the outer body simply went on.
        LispObject r = run_in_error_context([]() -> LispObject { lisp_error("inner"); }, make_fixnum(3));
        inner_caught = r == make_fixnum(3);
        outer_reached_end = true;
        return NIL;
      },
      NIL);
  EXPECT_TRUE(inner_caught);
  EXPECT_TRUE(outer_reached_end);
}

// ---- the message buffer and the dispatcher ----------------------------------------

TEST(Errors, MessageGoesToErrorOutputWhenItIsAStream) {
  CapturedStream out(sym_error_output);
  LispObject oops = make_string_copy("oops:"), a = NIL;
  // Both variables are rooted before the second string is made, because that allocation may
  // collect and oops must survive it.
  GcProtect gp(oops, a);
  a = make_string_copy("a");
  EXPECT_LISP_ERROR(call("_msg-err", {oops, make_fixnum(1), a}), "oops: 1 \"a\"");
  // A stream gets carriage return and newline pairs around the message, whereas the command line
  // gets bare newlines.
  EXPECT_EQ(out.text(), "\r\nerror: oops: 1 \"a\" \r\n");
}

// Kernel messages go to the stream when the variable holds one, else to the
// command line with objects shown in the short form.
TEST(Errors, MessageOutputFallsBackToThePrompt) {
  LispObject list = read_form_text("(a \"b\")");
  GcProtect gp(list);
  {
    CapturedStream term(sym_terminal_io);
    msg_text("text ", MsgStream::TerminalIo);
    msg_object(list, MsgStream::TerminalIo);
    msg_int(-12, MsgStream::TerminalIo);
    // The three calls add no separators of their own, so text, list and number run together.
    EXPECT_EQ(term.text(), "text (a \"b\")-12");
  }
  // A fixnum in the variable is not a stream, which forces the fallback.
  VarScope none(sym_terminal_io, make_fixnum(0));
  testhost::clear();
  // Only the list is replaced by the placeholder in the short form; nil and small integers are
  // still written out.
  for (LispObject o : {NIL, make_fixnum(-7), list}) msg_object(o, MsgStream::TerminalIo);
  EXPECT_EQ(testhost::prompt_output(), "nil-7#<some lisp object>");
}

TEST(Errors, LastPieceOverTheLimitIsTruncatedToo) {
  LispObject s = make_string_copy(std::string(1200, 'y').c_str());
  GcProtect gp(s);
  std::string m = error_of([&] { call("_msg-err", {make_string_copy("x"), s}); });
  // The lead-in of x, space and quote takes 3 characters, so 997 of the y's fit before the limit
  // of 1000. The closing quote is lost with the rest.
  EXPECT_EQ(m, "x \"" + std::string(997, 'y') + "...\nerror msg too long, truncated");
  // The buffer is empty again for the next message.
  EXPECT_LISP_ERROR(lisp_error("short"), "short");
}

// A culprit nested 50,000 levels deep in the car shows a hundred levels; a
// circular one fills the message up to its limit, and what follows it is
// dropped.
TEST(Errors, CulpritsArePrintedOnlyAsFarAsTheMessageShowsThem) {
  LispObject deep = NIL, circle = NIL;
  GcProtect gp(deep, circle);
  {
    NoStress quiet;
    // Each round puts the previous result into the car of a new cell, so the nesting grows by one
    // level per round while every list has just one element.
    for (int i = 0; i < 50000; ++i) deep = cons(deep, NIL);
  }
  circle = cons(make_fixnum(7), NIL);
  cdr_ref(circle) = circle;
  // A hundred levels open, the next one is shown as ( ... ), and the hundred are closed again, so
  // the shortened text stays balanced.
  const std::string levels = std::string(100, '(') + "( ... )" + std::string(100, ')');
  EXPECT_LISP_ERROR(bad_type("numberp:", deep), "bad argument type: numberp: " + levels);
  EXPECT_LISP_ERROR(lisp_error("two:", deep, deep), "two: " + levels + " " + levels);
  std::string sevens;
  while (sevens.size() < 1000 - 6) sevens += " 7";
  // The lead-in "two: (7" is 7 characters long, so 993 characters of the repeated " 7" fill the
  // message to 1000. That is 496 pairs and one blank. Nothing of deep appears, because the limit
  // was reached before its turn.
  EXPECT_LISP_ERROR(lisp_error("two:", circle, deep),
                    "two: (7" + sevens.substr(0, 1000 - 7) + "...\nerror msg too long, truncated");
}

TEST(Errors, LostBufferIsReplaced) {
  LispObject saved = symbol_value(sym_err_str_stream);
  GcProtect gp(saved);
  // Replacing the buffer stream with a number makes composing impossible. The error is still
  // signalled, with a fixed text, and a usable stream is in the variable afterwards.
  symbol_value(sym_err_str_stream) = make_fixnum(3);
  EXPECT_LISP_ERROR(lisp_error("anything", make_fixnum(1)), "sorry, error message lost");
  LispObject fresh = symbol_value(sym_err_str_stream);
  EXPECT_TRUE(output_streamp(fresh));
  // This message goes through the replacement stream, which shows that the new buffer works and
  // carries nothing over from the lost message.
  EXPECT_LISP_ERROR(lisp_error("next"), "next");
  symbol_value(sym_err_str_stream) = saved;
}

TEST(Errors, HookGetsTheMessageWithItselfUnbound) {
  VarScope hook(sym_sys_error_hook,
              read_form_text("(lambda (m) (setq err-test-got (list m _%sys-error-hook% *global-lexical-env*)))"));
  testhost::clear();
  EXPECT_LISP_ERROR(lisp_error("hooked:", make_fixnum(9)), "hooked: 9");
  // The list holds the message, the hook variable and the lexical environment as the hook saw
  // them. Both variables read nil while the hook runs, even though the hook variable was set when
  // the error was raised.
  EXPECT_EQ(print_to_string(eval_form_text("err-test-got")), "(\"hooked: 9\" nil nil)");
  EXPECT_EQ(testhost::prompt_output(), "");  // the hook reported it, nothing printed
  eval_form_text("(setq err-test-got nil)");
}

// An error inside the hook is reported plainly and reaches the same error
// context, instead of calling the failing hook again without end.
TEST(Errors, ErrorInsideTheHook) {
  LispObject hook = read_form_text("(lambda (m) (car m))");
  VarScope set(sym_sys_error_hook, hook);
  testhost::clear();
  // Taking the car of the message string fails, so the context receives the second error, with the
  // first message as its culprit.
  EXPECT_LISP_ERROR(lisp_error("first"), "bad argument type: listp \"first\"");
  EXPECT_EQ(testhost::prompt_output(), "\nerror: bad argument type: listp \"first\" \n");
  // The hook is unbound only while it runs; the jump out of it has to put the value back, or later
  // errors would bypass it.
  EXPECT_EQ(symbol_value(sym_sys_error_hook), hook);
}

TEST(Errors, ErrorTraceStackGetsACopyWithTheMark) {
  // A stand-in trace stack whose marks are (info, bind depth, keyword).
  static LispObject trace = NIL;
  LispObject copy = NIL;
  GcProtect gp(trace, copy);
  trace = make_stack();
  copy = make_stack();
  ContextRegisterHooks saved = context_hooks;
  context_hooks.trace_stack = &trace;
  // A lambda without captures can reach trace only because trace is static. The push order
  // matters: info goes first and the keyword last, so the keyword ends up on top of the mark.
  context_hooks.push_trace_mark = [](LispObject keyword, LispObject info) {
    // The keyword is pushed last, so it has to survive two pushes that may allocate.
    GcProtect gk(keyword);
    stack_push(trace, info);
    stack_push(trace, make_fixnum(static_cast<std::int32_t>(bind_depth())));
    stack_push(trace, keyword);
  };
  stack_push(trace, intern("frame-below"));
  {
    VarScope a(sym_error_trace_stack, copy), b(sym_error_marks_trace, T);
    error_of([] { lisp_error("traced"); });
  }
  context_hooks = saved;
  // The stack prints from its top downwards: the keyword, the binding depth, the message, then the
  // frame that was there before the error.
  EXPECT_EQ(print_to_string(copy), "{:ERROR-BREAK " + std::to_string(bind_depth()) + " \"traced\" frame-below}");
  EXPECT_EQ(stack_count(trace), 1u);  // the jump cut the mark off again
  // The static variable outlives gp, so it is cleared to keep it from holding a stack that is no
  // longer protected.
  trace = NIL;
}

TEST(Errors, BatErrAndSysErrout) {
  EXPECT_LISP_ERROR(call("_bat-err"), "bad argument type");
  testhost::clear();
  EXPECT_EQ(call("_sys-errout", {make_string_copy("said\n")}), NIL);
  // Anything but a string, or no argument at all, yields the fixed notice instead of an error. The
  // notice ends without a newline, so the two run together in the expected output.
  EXPECT_EQ(call("_sys-errout", {make_fixnum(1)}), NIL);
  EXPECT_EQ(call("_sys-errout"), NIL);
  EXPECT_EQ(testhost::prompt_output(),
            "said\n*** some ERROR occured ***\nmessage was lost*** some ERROR occured ***\nmessage was lost");
}

// During start-up every error aborts the start-up through the exit
// unwinding, a failure, its pieces written straight to the command line.
TEST(Errors, DuringStartUpAnErrorExits) {
  testhost::clear();
  // While this flag is set, errors leave by a C++ exception carrying a char, so the error context
  // around the call does not stop them. The flag is cleared right after the catch, before the
  // checks run.
  kernel_init_in_progress = true;
  exit_status = 0;
  bool exited = false;
  try {
    run_in_error_context([]() -> LispObject { lisp_error("bad thing:", make_fixnum(4)); }, NIL);
  } catch (char c) {
    exited = c == EXIT_UNWIND;
  }
  kernel_init_in_progress = false;
  EXPECT_TRUE(exited);
  EXPECT_EQ(exit_status, EXIT_UNWIND_FAILURE);
  exit_status = 0;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. The culprit 4 does not appear between the message and the start-up notice.
  EXPECT_EQ(testhost::prompt_output().rfind("bad thing: Error while init in progress", 0), 0u);
}

// ---- hard errors, registers, keyboard break ------------------------------------------

TEST(Errors, HardErrorResetsToTheOutermostContext) {
  testhost::clear();
  LispObject r = run_in_error_context(
      [] {
        // An ordinary error would stop at this inner context and yield :inner. The hard error
        // passes it by, so neither :inner nor :not-here is answered, only the outermost fallback
        // :top.
        run_in_error_context([]() -> LispObject { hard_error("no memory for lisp stack segment", nullptr, false); },
                             intern(":inner"));
        return intern(":not-here");
      },
      intern(":top"));
  EXPECT_EQ(r, intern(":top"));
  EXPECT_FALSE(hard_error_in_progress);
  EXPECT_EQ(testhost::prompt_output(), "*** HARD ERROR occured ***\nno memory for lisp stack segment");
}

TEST(Errors, RegistersSurviveASaveAcrossASegmentBoundary) {
  std::uint32_t depth = stack_count(value_stack);
  std::int16_t count = arg_count;
  // Fill the top segment until only two slots are left, so that the three
  // saved words straddle two segments.
  for (;;) {
    // The top segment is looked up anew in each round, because a push can open another segment.
    StackSegment* g = stack_segment(stack_node(value_stack)->top);
    // The distance is in bytes at four per slot, so 8 means two free slots. Two of the three saved
    // words fit here and the third starts the next segment.
    if (g->end - g->free == 8) break;
    stack_push(value_stack, NIL);
  }
  arg_count = 77;
  save_registers();
  // Clearing the count makes sure that the 77 checked below comes from the stack and not from the
  // untouched variable.
  arg_count = 0;
  restore_registers();
  EXPECT_EQ(arg_count, 77);
  arg_count = count;
  stack_cut(value_stack, depth);
}

TEST(Errors, RestoreChecksTheCountOnTop) {
  std::uint32_t depth = stack_count(value_stack);
  save_registers();
  // A save leaves its word count on top as a fixnum. A symbol pushed over it breaks the pairing of
  // save and restore, which is detected by the type of the top word.
  stack_push(value_stack, intern("junk"));
  EXPECT_LISP_ERROR(restore_registers(), "restore_regs: not a fixnum on top");
  // The failed restore does not balance the stack, so the saved words and the junk are cut off
  // here.
  stack_cut(value_stack, depth);
}

TEST(Errors, RestoreNeedsThreeWords) {
  LispObject saved = value_stack;
  GcProtect gp(saved);
  for (int words = 0; words < 3; ++words) {
    // The global is pointed at a fresh stack holding 0, 1 or 2 words, all below the three a
    // restore needs. The real stack is reachable only through the protected variable saved until
    // it is put back at the end of the round.
    value_stack = make_stack(STACK_HOST_HEAP);
    for (int i = 0; i < words; ++i) stack_push(value_stack, make_shortnum(1));
    EXPECT_LISP_ERROR(restore_registers(), "restore_regs: contig(3) fails") << words;
    value_stack = saved;
  }
}

TEST(Errors, KeyboardBreak) {
  EXPECT_LISP_ERROR(keyboard_break(false), "unhandled keyboard interrupt");
  VarScope hook(sym_kbd_break_hook, read_form_text("(lambda () (setq err-test-got (quote interrupted)))"));
  std::uint32_t depth = stack_count(value_stack);
  std::int16_t count = arg_count;
  // With a hook installed the break returns to its caller instead of signalling. The interrupted
  // code must be able to continue, hence the checks that stack depth and argument count are
  // unchanged.
  keyboard_break(false);
  EXPECT_EQ(eval_form_text("err-test-got"), intern("interrupted"));
  EXPECT_EQ(stack_count(value_stack), depth);
  EXPECT_EQ(arg_count, count);
  eval_form_text("(setq err-test-got nil)");
}

// ---- break and the break loop ------------------------------------------------------------

// *debug-io* reads the typed text and collects what the loop writes.
class BreakLoopTest : public ::testing::Test {
 protected:
  // Runs form with text as the input of the loop; answers the form's value
  // (or :abandoned when an error context outside took a jump).
  LispObject run(const char* form, const char* typed) {
    // Each buffer is rooted as soon as it is made, since making the next one and the stream itself
    // allocates.
    LispObject in = make_streambuf(make_string_copy(typed));
    GcProtect gi(in);
    LispObject out = make_streambuf(make_dynamic_string(200));
    GcProtect go(out);
    // The stream is kept in the member rather than in a local, so that output() can still read it
    // after run has returned or a jump has left it.
    io_ = make_io_stream(NIL, 0, in, NIL, 0, out);
    VarScope debug(sym_debug_io, io_);
    return run_in_error_context([&] { return eval_form_text(form); }, intern(":abandoned"));
  }
  std::string output() { return text_of(get_output_stream_string(io_)); }

  void SetUp() override { testhost::clear(); }
  void TearDown() override { eval_form_text("(setq err-test-got nil)"); }

  LispObject io_ = NIL;
  // Declared after io_, so it registers a member that is already initialized. It keeps the latest
  // stream alive between run and output().
  GcProtect<1> gp_{io_};
};

TEST_F(BreakLoopTest, EvaluatesUntilCont) {
  // Leaving the loop with cont makes the call to break answer nil, which becomes the first element
  // of the list.
  EXPECT_EQ(print_to_string(run("(list (break) (quote after))", "(list 1 2)\ncont\n")), "(nil after)");
  // The number in the prompt is the loop's level. Values are echoed after the prompt, and what was
  // typed does not appear because it comes from the input buffer.
  EXPECT_EQ(output(), "\r\nEntering break loop\r\n1> (1 2)\r\n1> Continue... ");
  EXPECT_EQ(break_level, 0);
}

TEST_F(BreakLoopTest, EndOfInputContinuesAndBreakValueHoldsTheArguments) {
  // The text ends right after the symbol. The symbol is evaluated first, then the next read meets
  // the end of input, which acts like cont.
  EXPECT_EQ(print_to_string(run("(break 1 \"two\")", "*break-value*")), "nil");
  EXPECT_EQ(output(), "\r\nEntering break loop\r\n1> (1 \"two\")\r\n1> Continue... ");
}

TEST_F(BreakLoopTest, StepCommandsContinueSilently) {
  EXPECT_EQ(run("(break)", "st"), NIL);
  // Unlike cont, a step command writes no "Continue... " text; its only trace is the flag that
  // stays set after the loop is left.
  EXPECT_EQ(output(), "\r\nEntering break loop\r\n1> ");
  EXPECT_TRUE(break_step_flag);
  EXPECT_EQ(run("(break)", "si"), NIL);
  EXPECT_TRUE(break_step_into_flag);
  // Any error clears them, and the console-interrupt flag.
  console_interrupt_flag = 1;
  error_of([] { lisp_error("x"); });
  EXPECT_FALSE(break_step_flag || break_step_into_flag || console_interrupt_flag);
}

TEST_F(BreakLoopTest, QuitAbandonsTheComputation) {
  // The jump goes to the context inside run, so break never returns and the second argument of
  // list is never evaluated. That is why the variable is still nil below.
  EXPECT_EQ(run("(list (break) (setq err-test-got (quote reached)))", "quit"), intern(":abandoned"));
  EXPECT_EQ(output(), "\r\nEntering break loop\r\n1> Break loop exit");
  EXPECT_EQ(eval_form_text("err-test-got"), NIL);
  EXPECT_EQ(break_level, 0);
}

TEST_F(BreakLoopTest, ResetReturnsToTheOutermostContext) {
  VarScope epilog(sym_break_epilog, read_form_text("(lambda (reset) (setq err-test-got reset))"));
  LispObject r = run_in_error_context(
      [&] {
        // Unlike quit, reset is not stopped by the context inside run, so :abandoned is not
        // answered and the line after this one is not reached.
        run("(break)", "reset");
        return intern(":not-here");
      },
      intern(":top"));
  EXPECT_EQ(r, intern(":top"));
  EXPECT_EQ(output(), "\r\nEntering break loop\r\n1> Back to top level");
  // The epilog function receives T when the loop is left by reset.
  EXPECT_EQ(eval_form_text("err-test-got"), T);
}

TEST_F(BreakLoopTest, NestedLevelsAndErrorsStayInTheLoop) {
  VarScope prolog(sym_break_prolog, read_form_text("(lambda (level) (setq err-test-got (list level err-test-got)))"));
  // The typed break opens level 2. There the failing car brings back the "2> " prompt, and cont
  // ends that level with nil, which level 1 prints as the value of the typed form. The remaining
  // input is then read by level 1.
  EXPECT_EQ(run("(break)", "(break)\n(car 1)\ncont\n(quote back)\ncont\n"), NIL);
  EXPECT_EQ(output(),
            "\r\nEntering break loop\r\n1> "
            "\r\nEntering break loop\r\n2> \r\n2> Continue... nil\r\n1> back\r\n1> Continue... ");
  // The error report goes to the command line, not to *debug-io*, so the loop's own output shows
  // only a new prompt.
  EXPECT_EQ(testhost::prompt_output(), "\nerror: bad argument type: listp 1 \n");
  // The prolog runs on entry to each level and puts the newest level in front, so level 1 gives (1
  // nil) and level 2 then gives (2 (1 nil)).
  EXPECT_EQ(print_to_string(eval_form_text("err-test-got")), "(2 (1 nil))");
  EXPECT_EQ(break_level, 0);
}

TEST_F(BreakLoopTest, ThrowOutOfTheLoopRestoresTheLevel) {
  // The throw typed inside the loop unwinds to the catch around break and makes 5 the value of the
  // form. The level counter has to be reset on this way out too, or the next loop would start at
  // 2.
  EXPECT_EQ(run("(_catched-apply (quote out) (quote break) nil)", "(throw (quote out) 5)"), make_fixnum(5));
  EXPECT_EQ(break_level, 0);
}

TEST_F(BreakLoopTest, BreakHookReplacesTheLoop) {
  // The hook gets the arguments of break, and its value becomes the value of break. Swapping the
  // two shows both facts at once.
  VarScope hook(sym_sys_break_hook, read_form_text("(lambda (a b) (list b a))"));
  EXPECT_EQ(print_to_string(run("(break 1 2)", "")), "(2 1)");
  EXPECT_EQ(output(), "");
}

TEST(Cage, RefusesAddressesOutsideItself) {
  // The culprit is shown as a signed 32-bit number, so 16 stays 16 while 0xFFFFFF00 in the next
  // case reads as -256.
  EXPECT_LISP_ERROR(cage::checked_ptr(16, 4), "bad argument value: address outside lisp memory: 16");
  EXPECT_LISP_ERROR(cage::checked_ptr(0xFFFFFF00u, 4),
                    "bad argument value: address outside lisp memory: -256");
  std::uint32_t b = cage::alloc_block(64);
  ASSERT_NE(b, 0u);
  // For an address inside the cage the check changes nothing: the result is the same native
  // pointer as the unchecked conversion.
  EXPECT_EQ(cage::checked_ptr(b, 64), cage::ptr(b));
  cage::free_block(b);
}

// contains() tells native pointers into the cage from all others.  Behind
// the cage the guard stays reserved, so that an offset plus a count read
// from cage memory faults there instead of reaching native memory.
TEST(Cage, ContainsAndTheGuardBehindIt) {
  int local = 0;
  EXPECT_TRUE(cage::contains(cage::base));
  // The range is half open: the last byte at SIZE - 1 belongs to the cage, the one at SIZE does
  // not.
  EXPECT_TRUE(cage::contains(cage::base + (cage::SIZE - 1)));
  EXPECT_FALSE(cage::contains(cage::base + cage::SIZE));
  EXPECT_FALSE(cage::contains(cage::base - 1));
  EXPECT_FALSE(cage::contains(&local));
  const long page = sysconf(_SC_PAGESIZE);
  // The probes are the first page behind the cage, one in the middle of the guard and its very
  // last page. mincore needs page-aligned addresses, which is why the last probe lies a whole page
  // before the end.
  for (std::uint64_t at : {cage::SIZE, cage::SIZE + cage::GUARD_SIZE / 2, cage::SIZE + cage::GUARD_SIZE - page}) {
    unsigned char resident = 0;
    EXPECT_EQ(mincore(cage::base + at, static_cast<std::size_t>(page), &resident), 0) << at;  // mapped
    EXPECT_EQ(resident, 0) << at;                                                           // never touched
  }
}

TEST(Cage, BlocksAreReusedAndLimitHolds) {
  // Usage left by earlier tests is unknown, so the final count and the limit are measured against
  // this starting value.
  std::size_t before = cage::bytes_in_use();
  std::uint32_t a = cage::alloc_block(40000), b = cage::alloc_block(100);
  ASSERT_TRUE(a && b);
  // Like a malloc's, blocks are not laid on page boundaries.  Any one block
  // may start a page, wherever earlier tests left the free blocks, but not
  // every one of blocks of several sizes taken in a row.
  std::vector<std::uint32_t> more;
  for (std::size_t n : {3000, 700, 9000, 50, 20000, 1500}) more.push_back(cage::alloc_block(n));
  // The tests are chained with "and", so one block off a 1024-byte boundary is enough to make the
  // result false.
  bool all_page_aligned = a % 1024 == 0 && b % 1024 == 0;
  for (std::uint32_t m : more) all_page_aligned = all_page_aligned && m != 0 && m % 1024 == 0;
  EXPECT_FALSE(all_page_aligned);
  for (std::uint32_t m : more) cage::free_block(m);
  cage::free_block(a);
  // The request is smaller than the 40000 bytes just freed, while b is still allocated.
  std::uint32_t c = cage::alloc_block(30000);
  ASSERT_NE(c, 0u);
  cage::free_block(c);
  cage::free_block(b);
  EXPECT_EQ(cage::bytes_in_use(), before);
  cage::set_limit(before + 4096);
  // Only 4096 bytes of headroom are left above the current usage, so 8192 cannot be granted. The
  // allocator reports this by answering 0 and signals no error.
  EXPECT_EQ(cage::alloc_block(8192), 0u);
  cage::set_limit(0);
}

}  // namespace
