// Contexts and non-local exits: catch and throw, unwind cleanups, the
// protected applies, the jump's register restore, fresh chains, hard-error
// skipping and the exit unwinding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kern/dm/dm.h"
#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/src/bind.h"
#include "kern/src/cntx.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// The status reports of the whole chain, innermost first: lets Lisp code
// (a cleanup run by a jump) show what the jump has marked.
LispObject chain_report(int, LispObject*) {
  LispObject out = NIL;
  GcProtect gp(out);
  std::vector<BaseContext*> chain;
  for (const ContextFrame* f = innermost_frame(); f; f = f->outer()) chain.push_back(f->record());
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    LispObject r = context_status_report(*it);
    out = cons(r, out);
  }
  return out;
}
LISP_SUBR("%cntx-test-chain", chain_report);

// The cage address of the innermost record, for the raw-memory writers.
LispObject innermost_record_address() {
  std::uint32_t at = cage::off(innermost_context());
  EXPECT_TRUE(fits_shortnum(static_cast<std::int32_t>(at)));
  return make_shortnum(static_cast<std::int32_t>(at));
}
LISP_SUBR("%cntx-test-record", innermost_record_address);

// The kernel's reader has no quote character (the run-time library adds
// it): 'x in the tests' forms is spelled out as (quote x) first.
std::string expand_quotes(const char* text) {
  std::string out;
  for (const char* p = text; *p;) {
    if (*p != '\'') {
      out += *p++;
      continue;
    }
    const char* q = ++p;
    int depth = 0;
    do {
      if (*q == '(') ++depth;
      if (*q == ')') --depth;
      ++q;
    } while (*q && (depth > 0 || (*q != ' ' && *q != ')' && *q != '(')) && !(depth == 0 && q[-1] == ')'));
    out += "(quote " + expand_quotes(std::string(p, q).c_str()) + ")";
    p = q;
  }
  return out;
}

LispObject read_text(const char* raw) {
  std::string text = expand_quotes(raw);
  LispObject s = make_string_copy(text.c_str(), static_cast<std::int32_t>(text.size()));
  GcProtect gp(s);
  LispObject in = make_string_input_stream(s, 0, string_length(s));
  GcProtect gi(in);
  return read_object(in, true, NIL);
}

LispObject ev(const char* text) { return eval(read_text(text)); }
std::string ev_printed(const char* text) { return printed(ev(text)); }

// Every register a jump restores.
struct Registers {
  std::uint32_t value, bind, save, control, locals;
  LispObject env;
  GcFrameBase* frames;
  BaseContext* innermost;
  bool operator==(const Registers&) const = default;
};

Registers registers() {
  return {stack_count(value_stack), bind_depth(),     stack_count(save_stack), stack_count(control_stack),
          stack_count(locals_stack), env_chain,       gc_frames,               innermost_context()};
}

std::int32_t pool_used(const char* name) {
  for (MemoryKind* k = MemoryKind::first(); k; k = k->next)
    if (std::strcmp(k->name, name) == 0) return k->used;
  ADD_FAILURE() << "no pool " << name;
  return -1;
}

class ContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testhost::clear();
    ev("(setq cntx-log nil cntx-x 'outside)");
    // Writes each (index value) pair of its argument into the innermost
    // record with the raw-memory writer.
    ev("(setq %cntx-scribble"
       "  '(lambda (words)"
       "     (let ((at (%cntx-test-record)))"
       "       (while words (_ptr@<- at (car (cdr words)) (car words)) (setq words (cdr (cdr words)))))))");
  }
  void TearDown() override { ev("(setq cntx-log nil cntx-x nil %cntx-scribble nil)"); }
};

// ---- catch and throw ----------------------------------------------------------------

TEST_F(ContextTest, ThrowReturnsWithRegistersAsAtEntry) {
  LispObject f = read_text("(lambda (a) (let ((cntx-x a)) (list 1 (throw 'foo (list cntx-x 42)))))");
  LispObject args = NIL;
  GcProtect gp(f, args);
  args = read_text("(7)");
  std::int32_t records = pool_used("CATCH_CNTXT");
  Registers before = registers();
  LispObject r = call("_catched-apply", {intern("foo"), f, args});
  Registers after = registers();
  GcProtect gr(r);
  EXPECT_EQ(after, before);
  EXPECT_EQ(printed(r), "(7 42)");
  EXPECT_EQ(ev_printed("cntx-x"), "outside");
  EXPECT_EQ(pool_used("CATCH_CNTXT"), records);
}

TEST_F(ContextTest, CatchAnswersTheFunctionsValueWhenNothingIsThrown) {
  EXPECT_EQ(ev_printed("(_catched-apply 'foo 'list '(1 2))"), "(1 2)");
}

TEST_F(ContextTest, NestedCatchesOfOneTagTakeTheInnermost) {
  EXPECT_EQ(ev_printed("(_catched-apply 'foo"
                       "  '(lambda () (list 'outer (_catched-apply 'foo '(lambda () (throw 'foo 1)) nil)))"
                       "  nil)"),
            "(outer 1)");
  // A throw to the outer tag passes the inner catch.
  EXPECT_EQ(ev_printed("(_catched-apply 'a"
                       "  '(lambda () (list 'not-here (_catched-apply 'b '(lambda () (throw 'a 2)) nil)))"
                       "  nil)"),
            "2");
}

TEST_F(ContextTest, ThrowWithoutCatch) {
  EXPECT_LISP_ERROR(ev("(throw 'nowhere 42)"), "no catch found for throw: nowhere 42");
  // The tag is compared with eq: an equal string is not the tag.
  EXPECT_LISP_ERROR(ev("(_catched-apply \"s\" '(lambda () (throw \"s\" 1)) nil)"),
                    "no catch found for throw: \"s\" 1");
}

TEST_F(ContextTest, ArgumentChecks) {
  struct Case {
    const char* form;
    const char* message;
  } cases[] = {
      {"(_protected-apply 1 'list)", "too few arguments"},
      {"(_catched-apply 1 'list nil nil)", "too many arguments"},
      {"(_unwinded-apply 'list 'list 5)", "bad argument type: listp 5"},
      {"(throw 'foo)", "too few arguments"},
      {"(throw 'foo 1 2)", "too many arguments"},
      {"(_protected-context-restore nil nil)", "too many arguments"},
      {"(_protected-context-level 1)", "too many arguments"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of([&] { ev(c.form); }), c.message) << c.form;
}

// ---- unwind contexts ---------------------------------------------------------------------

TEST_F(ContextTest, CleanupRunsOnceOnReturnAndOnceOnThrow) {
  EXPECT_EQ(ev_printed("(_unwinded-apply '(lambda () (setq cntx-log (list 'clean cntx-log)) 'dropped)"
                       "  'list '(1 2))"),
            "(1 2)");
  EXPECT_EQ(ev_printed("cntx-log"), "(clean nil)");
  std::int32_t records = pool_used("UNWIND_CNTXT");
  EXPECT_EQ(ev_printed("(_catched-apply 'out"
                       "  '(lambda ()"
                       "     (_unwinded-apply '(lambda () (setq cntx-log (list 'thrown cntx-log)))"
                       "                      '(lambda () (throw 'out 'value)) nil))"
                       "  nil)"),
            "value");
  EXPECT_EQ(ev_printed("cntx-log"), "(thrown (clean nil))");
  EXPECT_EQ(pool_used("UNWIND_CNTXT"), records);
}

// A cleanup run by a jump sees the contexts between it and the target
// marked as passed, and the target itself still open.
TEST_F(ContextTest, CleanupSeesThePassedContexts) {
  ev("(_catched-apply 'a"
     "  '(lambda ()"
     "     (_protected-apply nil"
     "       '(lambda ()"
     "          (_catched-apply 'b"
     "            '(lambda () (_unwinded-apply '(lambda () (setq cntx-log (%cntx-test-chain)))"
     "                                         '(lambda () (throw 'a 1)) nil))"
     "            nil))"
     "       nil))"
     "  nil)");
  EXPECT_EQ(ev_printed("cntx-log"), "((:CATCH-PASSED . b) (:ERROR-PASSED) (:CATCH . a))");
  EXPECT_EQ(ev_printed("(%cntx-test-chain)"), "nil");
}

TEST_F(ContextTest, CleanupThrowingToThePassedCatch) {
  EXPECT_LISP_ERROR(ev("(_catched-apply 'a"
                       "  '(lambda ()"
                       "     (_catched-apply 'b"
                       "       '(lambda () (_unwinded-apply '(lambda () (throw 'b 2)) '(lambda () (throw 'a 1)) nil))"
                       "       nil))"
                       "  nil)"),
                    "throw to closed catch tag: b 2");
}

// An error in a cleanup that a jump runs skips the error contexts the jump
// passes; one in a cleanup after a normal return finds the nearest.
TEST_F(ContextTest, ErrorInsideACleanup) {
  EXPECT_EQ(ev_printed("(_protected-apply :outer"
                       "  '(lambda ()"
                       "     (_catched-apply 'tag"
                       "       '(lambda ()"
                       "          (_protected-apply :inner"
                       "            '(lambda () (_unwinded-apply '(lambda () (car 1)) '(lambda () (throw 'tag 1)) nil))"
                       "            nil))"
                       "       nil))"
                       "  nil)"),
            ":outer");
  EXPECT_EQ(ev_printed("(_protected-apply :outer"
                       "  '(lambda () (_protected-apply :inner '(lambda () (_unwinded-apply '(lambda () (car 1)) 'list nil)) nil))"
                       "  nil)"),
            ":inner");
}

TEST_F(ContextTest, HardErrorSkipsCleanupsUnlessSimulated) {
  LispObject cleanup = read_text("(lambda () (setq cntx-log (list 'clean cntx-log)))");
  GcProtect gp(cleanup);
  auto run = [&](bool simulated) {
    return run_in_error_context(
        [&] {
          return run_in_error_context(
              [&] {
                return run_in_unwind_context([&]() -> LispObject { hard_error("no memory for x", "(y)", simulated); },
                                             cleanup);
              },
              intern(":inner"));
        },
        intern(":top"));
  };
  EXPECT_EQ(printed(run(false)), ":top");
  EXPECT_EQ(ev_printed("cntx-log"), "nil");
  EXPECT_FALSE(hard_error_in_progress);  // the jump reached the outermost context
  EXPECT_EQ(testhost::prompt_output(),
            "*** HARD ERROR occured ***\nno memory for x (y);*** WARNING: skiping unwinding on hard-error\n");
  testhost::clear();
  EXPECT_EQ(printed(run(true)), ":top");
  EXPECT_EQ(ev_printed("cntx-log"), "(clean nil)");
  EXPECT_EQ(testhost::prompt_output().find("WARNING"), std::string::npos);
}

// ---- error contexts and levels -----------------------------------------------------------

TEST_F(ContextTest, ProtectedApplyAnswersItsDefaultAfterTheMessage) {
  Registers before = registers();
  EXPECT_EQ(ev_printed("(_protected-apply :failed '(lambda (a b) (car a)) '(1 2))"), ":failed");
  EXPECT_EQ(testhost::prompt_output(), "\nerror: bad argument type: listp 1 \n");
  EXPECT_EQ(registers(), before);
  EXPECT_EQ(ev_printed("(_protected-apply :failed 'list '(1 2))"), "(1 2)");
}

TEST_F(ContextTest, LevelsCountTheChain) {
  // The test's own error context is the outermost.
  EXPECT_EQ(printed(run_in_error_context([] { return ev("(_protected-context-level)"); }, NIL)), "1");
  EXPECT_EQ(printed(run_in_error_context(
                [] { return ev("(_protected-apply nil '_protected-context-level nil)"); }, NIL)),
            "2");
  EXPECT_EQ(printed(run_in_error_context(
                [] { return ev("(_catched-apply 'x '(lambda () (_unwinded-apply 'list '_protected-context-level nil)) nil)"); },
                NIL)),
            "3");
}

TEST_F(ContextTest, ContextRestoreJumps) {
  auto nested = [](const char* form) {
    return run_in_error_context(
        [&] { return run_in_error_context([&] { return ev(form); }, intern(":inner")); }, intern(":top"));
  };
  EXPECT_EQ(printed(nested("(_protected-apply :deep '(lambda () (_protected-context-restore t)) nil)")), ":top");
  EXPECT_EQ(printed(nested("(_protected-apply :deep '(lambda () (_protected-context-restore)) nil)")), ":deep");
  EXPECT_EQ(printed(nested("(_catched-apply 'x '(lambda () (_protected-context-restore nil)) nil)")), ":inner");
}

// A jump while the age rule is on collects ("context-jump") with the
// thrown value kept, and turns the rule off.
// A record lies in cage memory, which Lisp code can write with the raw
// writers: nonsense written over the words the kernel steers by (class,
// protection chain, link, level, status) must not lead a jump or a
// collection astray.  A record whose status is nonsense is no longer open
// to the jump, which goes on to the next error context.
TEST_F(ContextTest, NonsenseOverARecordLeavesTheJumpOnCourse) {
  struct Case {
    const char* words;  // (index value) pairs for _ptr@<- on the record
    const char* answer;
  } cases[] = {
      {"0 305419896", ":caught"},  // the class word
      {"8 -1", ":caught"},         // the protection chain's slot
      {"8 305419896", ":caught"},
      {"11 305419896", ":caught"},  // the link to the outer record
      {"12 -1", ":caught"},         // the level
      {"13 305419896", ":outer"},   // the status
      {"0 -1 8 -2 11 -3 12 -4 13 -5", ":outer"},
  };
  for (const Case& c : cases) {
    std::string form = std::string("(_protected-apply :caught '(lambda () (%cntx-scribble '(") + c.words +
                       ")) (gc) (car 5)) nil)";
    Registers before = registers();
    LispObject r = run_in_error_context([&] { return ev(form.c_str()); }, intern(":outer"));
    EXPECT_EQ(printed(r), c.answer) << c.words;
    EXPECT_EQ(last_error_message(), "bad argument type: listp 5") << c.words;
    EXPECT_TRUE(registers() == before) << c.words;
    EXPECT_EQ(ev_printed("(_protected-apply :again '(lambda () (car 6)) nil)"), ":again");
  }
}

TEST_F(ContextTest, JumpWithTheAgeRuleOnCollects) {
  std::int32_t before = gc_count;
  gc_nomark_age = gc_count > 0 ? gc_count : 1;
  LispObject r = ev("(_catched-apply 'x '(lambda () (throw 'x (list 1 2 3))) nil)");
  EXPECT_EQ(gc_nomark_age, -1);
  EXPECT_GT(gc_count, before);
  GcProtect gp(r);
  for (int i = 0; i < 2000; ++i) cons(make_shortnum(i), NIL);
  EXPECT_EQ(printed(r), "(1 2 3)");
}

// The trace registers: a jump cuts the trace stack and puts the trace frame
// back; a trace stack already below the saved depth is left with a warning;
// reaching the outermost context resets the trace counters.
TEST_F(ContextTest, JumpRestoresTheTraceRegisters) {
  static LispObject trace = NIL;
  static std::int32_t frame = 0;
  static int resets = 0;
  GcProtect gp(trace);
  trace = make_stack();
  ContextRegisterHooks saved = context_hooks;
  context_hooks.trace_stack = &trace;
  context_hooks.trace_frame = &frame;
  context_hooks.reset_trace = [] { ++resets; };
  auto deeper = [](std::uint32_t words, std::int32_t level) {
    for (std::uint32_t i = 0; i < words; ++i) stack_push(trace, NIL);
    frame = level;
  };
  deeper(2, 5);
  run_in_error_context(
      [&]() -> LispObject {
        run_in_error_context(
            [&]() -> LispObject {
              deeper(3, 9);
              lisp_error("x");
            },
            NIL);
        EXPECT_EQ(stack_count(trace), 2u);
        EXPECT_EQ(frame, 5);
        EXPECT_EQ(resets, 0);
        testhost::clear();
        run_in_error_context(
            [&]() -> LispObject {
              stack_cut(trace, 0);
              lisp_error("y");
            },
            NIL);
        EXPECT_EQ(testhost::prompt_output(), "\nerror: y \n\n;;; CNTX trace stack warn\n");
        EXPECT_EQ(stack_count(trace), 0u);
        jump_to_outermost();
      },
      NIL);
  EXPECT_EQ(resets, 1);
  context_hooks = saved;
  trace = NIL;
}

// ---- fresh chains and the exit unwinding --------------------------------------------------

TEST_F(ContextTest, FreshChainHidesTheInterruptedChain) {
  // The tag lives only in the outer catch record while the callback
  // collects: the collector must keep it.
  LispObject r = run_in_catch_context(
      []() -> LispObject {
        LispObject inner = run_in_fresh_chain(
            []() -> LispObject {
              EXPECT_EQ(innermost_context()->level, 1);
              collect_forced("test");
              for (int i = 0; i < 2000; ++i) cons(make_shortnum(i), NIL);
              // Reset to top inside the callback stops at the callback's context.
              jump_to_outermost();
            },
            intern(":callback"));
        EXPECT_EQ(printed(inner), ":callback");
        LispObject tag = static_cast<CatchContext*>(innermost_context())->tag;
        EXPECT_EQ(printed(tag), "(unique tag)");
        lisp_throw(tag, intern("thrown"));
      },
      read_text("(unique tag)"));
  EXPECT_EQ(printed(r), "thrown");
}

TEST_F(ContextTest, ExitUnwindingClosesContextsWithoutCleanups) {
  BaseContext* before = innermost_context();
  std::int32_t records = pool_used("UNWIND_CNTXT") + pool_used("ERROR_CNTXT");
  LispObject cleanup = read_text("(lambda () (setq cntx-log 'cleaned))");
  GcProtect gp(cleanup);
  bool exited = false;
  try {
    run_in_error_context([&] { return run_in_unwind_context([]() -> LispObject { exit_unwind(); }, cleanup); }, NIL);
  } catch (char c) {
    exited = c == EXIT_UNWIND;
  }
  EXPECT_TRUE(exited);
  EXPECT_EQ(innermost_context(), before);
  EXPECT_EQ(pool_used("UNWIND_CNTXT") + pool_used("ERROR_CNTXT"), records);
  EXPECT_EQ(ev_printed("cntx-log"), "nil");
}

// It is a failure: the process is asked to end with a non-zero status.
TEST_F(ContextTest, ErrorWithoutAnyContextStartsTheExitUnwinding) {
  ASSERT_EQ(innermost_context(), nullptr);
  bool exited = false;
  exit_status = 0;
  try {
    lisp_error("lonely");
  } catch (char c) {
    exited = c == EXIT_UNWIND;
  }
  EXPECT_TRUE(exited);
  EXPECT_EQ(exit_status, EXIT_UNWIND_FAILURE);
  exit_status = 0;
  EXPECT_NE(testhost::prompt_output().find("no CONTEXT to process error, exiting\n"), std::string::npos);
}

TEST(ContextRecords, StatusReportsAndTheAbstractClasses) {
  run_in_catch_context(
      [] {
        EXPECT_EQ(printed(context_status_report(innermost_context())), "(:CATCH . t0)");
        return run_in_unwind_context(
            [] {
              EXPECT_EQ(printed(context_status_report(innermost_context())), "(:UNWIND)");
              return NIL;
            },
            NIL);
      },
      intern("t0"));
  run_in_error_context(
      [] {
        EXPECT_EQ(printed(context_status_report(innermost_context())), "(:ERROR)");
        return NIL;
      },
      NIL);
  // The abstract classes have no pool to take a record from.
  EXPECT_EQ(error_of([] { ContextFrame frame(CONTEXT_JUMP, NIL); }),
            "Assert failed in file KERN\\SRC\\CNTX, line 227:\r\np==0\r\n");
  EXPECT_EQ(error_of([] { ContextFrame frame(CONTEXT_BASE, NIL); }),
            "Assert failed in file KERN\\SRC\\CNTX, line 193:\r\np==0\r\n");
}

}  // namespace
