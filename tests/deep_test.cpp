// Data nested without bound, and calls nested as deep: the native walkers
// over Lisp data (equal and the searches built on it, copy-tree, the
// printer, the call door from native code) either answer or end in the
// stack-limit hard error, never in a crash, and the kernel goes on working
// after it.  The fixtures are nested in the car, 50,000 levels deep or
// without end (a cell that holds itself).
#include <pthread.h>

#include <string>

#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/lvector.h"
#include "kern/io/print.h"
#include "kern/src/bind.h"
#include "kern/src/eval.h"
#include "kern/src/nstack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

constexpr std::int32_t DEPTH = 50000;
constexpr const char* STACK_LIMIT = "internal stack limit reached (simulated)";

// ---- fixtures --------------------------------------------------------------------

LispObject wrap_in_list(LispObject x) { return cons(x, NIL); }
LispObject wrap_in_vector(LispObject x) { return make_vector(1, x); }

// nil wrapped DEPTH times.  Built without stress collections: each would
// mark the whole structure built so far.
template <LispObject (*wrap)(LispObject)>
LispObject nested() {
  NoStress quiet;
  LispObject x = NIL;
  GcProtect gp(x);
  for (std::int32_t i = 0; i < DEPTH; ++i) x = wrap(x);
  return x;
}

// A cons or a vector whose only element is itself: nested without end.
LispObject list_holding_itself() {
  LispObject c = cons(NIL, NIL);
  car_ref(c) = c;
  return c;
}
LispObject vector_holding_itself() {
  LispObject v = make_vector(1, NIL);
  vector_elt(v, 0) = v;
  return v;
}

// ---- running a form ----------------------------------------------------------------

// What evaluating text came to: its printed value, "stack limit" for the
// stack-limit hard error, or "error: " and the message.  The stacks must be
// as deep afterwards as before, and the kernel must still evaluate.
std::string outcome(const char* text) {
  std::uint32_t values = stack_count(value_stack), saves = stack_count(save_stack), binds = bind_depth();
  testhost::clear();
  std::string value;
  std::string error = error_of([&] { value = print_to_string(eval_form_text(text)); });
  EXPECT_EQ(stack_count(value_stack), values) << text;
  EXPECT_EQ(stack_count(save_stack), saves) << text;
  EXPECT_EQ(bind_depth(), binds) << text;
  EXPECT_EQ(print_to_string(eval_form_text("(list (+ 1 2))")), "(3)") << "after " << text;
  if (testhost::prompt_output().find(STACK_LIMIT) != std::string::npos) return "stack limit";
  return error.empty() ? value : "error: " + error;
}

// Forms over two equal structures deep-x and deep-y that answer T, one for
// each native walk into the structure: the unbounded ones compare, copy or
// print all of it; the bounded one prints it into an error message, which
// always answers.  Vectors take the walks that reach them (copy-tree and
// the list searches go by the cars of lists).
struct Walk {
  const char* form;
  bool bounded;
  bool into_vectors;
};
const Walk walks[] = {
    {"(equal deep-x deep-y)", false, true},
    {"(as:equal deep-x deep-y)", false, true},
    {"(consp (member deep-x (list 1 deep-y)))", false, false},
    {"(consp (assoc deep-x (list (cons deep-y 2))))", false, false},
    {"(equal (copy-tree deep-x) deep-y)", false, false},
    {"(stringp (prin1-to-string deep-x))", false, true},
    {"(progn (prin1 deep-x (make-null-stream)) t)", false, false},
    {"(_protected-apply t (quote +) (list deep-x 1))", true, true},
};

// Runs the walks over two structures that make builds.  Deep but finite
// data may fit on the stack (the answer is then T); data nested without end
// must reach the limit.
void walk_all(LispObject (*make)(), bool vectors, bool endless, const char* fixture) {
  // The names first: interning may collect, and nothing holds a new
  // structure until its variable does.
  LispObject x = intern("deep-x"), y = intern("deep-y");
  VarScope vx(x, make());
  VarScope vy(y, make());
  // A collection every thousand allocations: copy-tree collects in the
  // middle of its walk, and the stress run stays short.
  StressScope sparse(1000);
  for (const Walk& w : walks) {
    if (vectors && !w.into_vectors) continue;
    std::string got = outcome(w.form);
    if (w.bounded)
      EXPECT_EQ(got, "T") << fixture << ": " << w.form;
    else if (endless)
      EXPECT_EQ(got, "stack limit") << fixture << ": " << w.form;
    else
      EXPECT_TRUE(got == "T" || got == "stack limit") << fixture << ": " << w.form << " gave " << got;
  }
}

TEST(DeepData, WalkersAnswerOrReachTheStackLimit) {
  walk_all(nested<wrap_in_list>, false, false, "lists");
  walk_all(nested<wrap_in_vector>, true, false, "vectors");
  walk_all(list_holding_itself, false, true, "endless lists");
  walk_all(vector_holding_itself, true, true, "endless vectors");
}

// Native code that calls back into Lisp nests through the call door: apply
// of apply as deep as its data, (apply (quote apply) (apply (apply ... (list
// (1 2))))).
TEST(DeepData, NestedCallsThroughTheDoorAnswerOrReachTheStackLimit) {
  LispObject applies = NIL;
  GcProtect gp(applies);
  {
    NoStress quiet;
    applies = cons(intern("list"), cons(cons(make_fixnum(1), cons(make_fixnum(2), NIL)), NIL));
    for (std::int32_t i = 0; i < DEPTH; ++i) applies = cons(intern("apply"), cons(applies, NIL));
  }
  VarScope va(intern("deep-applies"), applies);
  std::string got = outcome("(equal (apply (quote apply) deep-applies) (list 1 2))");
  EXPECT_TRUE(got == "T" || got == "stack limit") << got;
}

// ---- a collection deep in a recursion ----------------------------------------------

LispObject deep_live = NIL;
GC_PROTECT_STATIC(deep_live);

// Recurses until the stack pointer is below the floor, then collects there,
// as an allocation deep in a recursion would.
void collect_below_the_floor() {
  volatile char frame[256];
  frame[0] = 1;
  if (!below_native_stack_floor())
    collect_below_the_floor();
  else
    collect("below the floor");
  frame[1] = frame[0];  // keeps the frame: no tail call
}

void* on_small_stack(void*) {
  set_native_stack_floor();
  collect_below_the_floor();
  return nullptr;
}

// On a stack of 64 KiB, where the room below the floor is 32 KiB, a
// collection that starts below the floor marks a list nested 50,000 levels
// deep without recursing into it.
TEST(DeepData, ACollectionBelowTheFloorMarksWithoutRecursing) {
  deep_live = nested<wrap_in_list>();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, on_small_stack, nullptr), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  set_native_stack_floor();  // this thread's floor again
  std::int32_t depth = 0;
  for (LispObject p = deep_live; consp(p); p = car_ref(p)) ++depth;
  EXPECT_EQ(depth, DEPTH);
  deep_live = NIL;
}

// A floor exists for every stack size: the room kept below it is less than
// the stack, yet no less than an eighth of it.
TEST(DeepData, EveryStackHasAFloor) {
  EXPECT_NE(native_stack_floor, 0u);
  for (std::size_t kib : {16, 64, 256, 1024, 8192, 1 << 20}) {
    std::size_t size = kib * 1024;
    EXPECT_LT(native_stack_margin(size), size) << kib << " KiB";
    EXPECT_GE(native_stack_margin(size), size / 8) << kib << " KiB";
  }
}

}  // namespace
