// The evaluator and the call door: self-evaluating objects, operator
// resolution, lambda lists, macros, special forms in and out of eval, the
// illegal-function and eval hooks, the Lisp functions of the evaluator,
// closures, and the stack depths that every return and every error must
// leave as they were.
#include <string>
#include <vector>

#include "kern/dm/dm.h"
#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/io/print.h"
#include "kern/src/bind.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// ---- building forms ------------------------------------------------------------------

// Objects the tests build stay reachable through this list until the test
// ends, so forms survive the collections of the stress mode.
LispObject kept = NIL;
GC_PROTECT_STATIC(kept);

// Hands back the same object it puts on the list, so a call can wrap a construction in the middle
// of a larger expression. TearDown drops the whole list at once.
LispObject keep(LispObject o) {
  kept = cons(o, kept);
  return o;
}

// One element of a form: an object, a symbol name or an integer.
struct Item {
  // The constructors are implicit, so one braced list can mix the three kinds. A C string becomes
  // an interned symbol, not a Lisp string; a string object has to come from str().
  LispObject o;
  Item(LispObject x) : o(x) {}
  Item(const char* name) : o(intern(name)) {}
  Item(int v) : o(make_fixnum(v)) {}
};

// The list of the items, ending in tail.
LispObject dotted(std::initializer_list<Item> items, LispObject tail) {
  // Conses from the last item back to the first, so no reversal is needed: items a and b with tail
  // t give (b . t), then (a b . t). The partial list is rooted because each further cons may start
  // a collection. With no items the result is the tail itself.
  LispObject l = tail;
  GcProtect gp(l);
  for (auto it = items.end(); it != items.begin();) l = cons((--it)->o, l);
  return keep(l);
}
LispObject L(std::initializer_list<Item> items) { return dotted(items, NIL); }

LispObject sym(const char* name) { return intern(name); }
LispObject num(std::int32_t v) { return make_fixnum(v); }
LispObject str(const char* s) { return keep(make_string_copy(s)); }

// Writes the symbol's global value, which is also where the evaluator finds the function of an
// operator, so the tests define functions and macros with it. Nothing undoes the write; a test
// whose value could disturb others sets it back to nil itself.
void set(const char* name, LispObject v) { symbol_value(sym(name)) = v; }

// ---- test built-ins ------------------------------------------------------------------

int nsubr2_runs = 0;
// The counters run on from test to test, so a test sets its counter to zero before the calls it
// wants to count.
int counted_calls = 0;
LispObject recorded = NIL;  // the arguments of the last evt-record call, as a list
GC_PROTECT_STATIC(recorded);

// (evt-quote form): the form unevaluated.
LispObject evt_quote(LispObject args) { return car_ref(args); }

// Two parameters make this a built-in of exactly two arguments. The run count tells whether the
// entry was reached when a call has the wrong number of them.
LispObject evt_nsubr2(LispObject a, LispObject) {
  ++nsubr2_runs;
  return a;
}

// Counts its calls and answers its first argument.
LispObject evt_count(int argc, LispObject* argv) {
  ++counted_calls;
  return argc > 0 ? argv[0] : NIL;
}

// Copies the arguments into a fresh list, last to first, so they can be looked at after the call's
// argument slots are gone. The answer is nil, so as a macro expander it yields an expansion that
// evaluates to nil.
LispObject evt_record(int argc, LispObject* argv) {
  LispObject l = NIL;
  GcProtect gp(l);
  for (int i = argc; i > 0;) l = cons(argv[--i], l);
  recorded = l;
  return NIL;
}

// There is no return statement: lisp_error leaves by the error path and does not come back.
LispObject evt_fail(int, LispObject*) { lisp_error("evt failure"); }

// Registered as a special form, so its one parameter is the list of unevaluated argument forms.
// The others are ordinary functions and see evaluated arguments.
LISP_FSUBR("evt-quote", evt_quote);
LISP_SUBR("evt-nsubr2", evt_nsubr2);
LISP_SUBR("evt-count", evt_count);
LISP_SUBR("evt-record", evt_record);
LISP_SUBR("evt-fail", evt_fail);

// Wraps a form so that evaluation yields the form itself, which lets a test pass literal lists and
// symbols as arguments.
LispObject Q(Item form) { return L({"evt-quote", form}); }

// ---- the fixture ---------------------------------------------------------------------

// Every test must leave the value, save and bind stacks exactly as deep as
// it found them, after normal returns and after errors alike.
class Eval : public ::testing::Test {
 protected:
  // The depths are recorded per test instead of being expected to be zero, because the stacks may
  // already hold entries, such as the value stack's bottom word.
  void SetUp() override {
    values_ = stack_count(value_stack);
    saves_ = stack_count(save_stack);
    binds_ = bind_depth();
  }
  // Runs after the test body, so guards and binding scopes local to the body have already been
  // unwound when the depths are compared.
  void TearDown() override {
    EXPECT_EQ(stack_count(value_stack), values_);
    EXPECT_EQ(stack_count(save_stack), saves_);
    EXPECT_EQ(bind_depth(), binds_);
    EXPECT_EQ(env_chain, NIL);
    kept = NIL;
    recorded = NIL;
  }

  // Folds both outcomes into one string, so a table can hold plain text: (car evt-l) gives "1" and
  // a failing form gives "error: too few arguments". An empty message from error_of counts as
  // success.
  std::string eval_printed(LispObject form) {
    std::string out;
    std::string err = error_of([&] { out = printed(eval(form)); });
    return err.empty() ? out : "error: " + err;
  }

 private:
  std::uint32_t values_ = 0, saves_ = 0, binds_ = 0;
};

// ---- self-evaluation and operators ---------------------------------------------------

TEST_F(Eval, AtomsEvaluateWithoutTouchingTheStacks) {
  LispObject big = keep(make_fixnum(1 << 30));
  LispObject s = str("text");
  set("evt-v", num(42));
  set("evt-unbound", NIL);
  // A list that starts with lambda is a value when it stands as a form; it is applied only in
  // operator position. The macro pair below is self-evaluating in the same way.
  LispObject lambda = L({"lambda", L({"x"}), "x"});
  LispObject macro = dotted({"macro"}, sym("list"));
  struct Case {
    LispObject form, value;
  } cases[] = {
      {NIL, NIL},       {num(5), num(5)},  {big, big},           {s, s},
      {sym("evt-v"), num(42)}, {sym("evt-unbound"), NIL}, {lambda, lambda}, {macro, macro},
  };
  // The comparison is by identity, so a copy that prints the same would fail. The depth is checked
  // for each form, which ties a leftover stack entry to the form that caused it.
  for (const Case& c : cases) {
    std::uint32_t before = stack_count(value_stack);
    EXPECT_EQ(eval(c.form), c.value) << printed(c.form);
    EXPECT_EQ(stack_count(value_stack), before);
  }
}

TEST_F(Eval, OperatorWithoutFunctionSignalsBeforeArgumentsAreEvaluated) {
  set("evt-nofun", NIL);
  counted_calls = 0;
  // The argument form would raise the counter if it ran. Its staying at 0 shows that the operator
  // is resolved before the first argument is evaluated.
  EXPECT_LISP_ERROR(eval(L({"evt-nofun", L({"evt-count"})})), "no function definition: evt-nofun");
  EXPECT_EQ(counted_calls, 0);
  // A list in operator position is not evaluated to find a function; the error shows the operator
  // form as it was written.
  EXPECT_LISP_ERROR(eval(L({L({"evt-count"})})), "no function definition: (evt-count)");
}

// eval resolves the operator form, apply resolves one more symbol level.
TEST_F(Eval, OneLevelOfSymbolIndirection) {
  set("evt-bar", symbol_value(sym("car")));
  set("evt-foo", sym("evt-bar"));
  set("evt-l", L({1, 2}));
  // Two symbol steps are available here: eval takes the value of evt-foo, which is evt-bar, and
  // apply then takes the value of evt-bar, which is the function of car.
  EXPECT_EQ(eval_printed(L({"evt-foo", "evt-l"})), "1");
  // funcall has only the step made by apply. It turns evt-foo into evt-bar, which is still a
  // symbol and so not callable.
  EXPECT_LISP_ERROR(call("funcall", {sym("evt-foo"), L({1, 2})}), "illegal function: evt-bar");
  EXPECT_EQ(call("funcall", {sym("car"), L({1, 2})}), num(1));
}

TEST_F(Eval, ArgumentFormsMustBeAProperList) {
  // The form is (list 1 . 2). The evaluator reports the non-nil atom that ends the argument forms,
  // with the same message text it uses for a malformed lambda list.
  EXPECT_LISP_ERROR(eval(dotted({"list", 1}, num(2))), "bad tail of lambda formal arguments list: 2");
}

// ---- lambda expressions --------------------------------------------------------------

TEST_F(Eval, LambdaApplication) {
  // A symbol between lambda and the parameter list is a name and is skipped. A string at the head
  // of the body is dropped even when it is the only form, so the third row yields nil. Of two
  // parameters with the same name the later binding is seen, giving 2 for arguments 1 and 2.
  // Missing &optional parameters and &aux variables are nil, and &rest collects what is left.
  struct Case {
    LispObject form;
    const char* value;
  } cases[] = {
      {L({L({"lambda", L({"x"}), "x"}), 1}), "1"},
      {L({L({"lambda", "evt-f", L({"x"}), "x"}), 3}), "3"},
      {L({L({"lambda", L({"x"}), str("doc")}), 1}), "nil"},
      {L({L({"lambda", L({"x"}), str("doc"), "x"}), 2}), "2"},
      {L({L({"lambda", NIL})}), "nil"},
      {L({L({"lambda", L({"x", "x"}), "x"}), 1, 2}), "2"},
      {L({L({"lambda", L({"a", "&optional", "b", "&rest", "c"}), L({"list", "a", "b", "c"})}), 1}),
       "(1 nil nil)"},
      {L({L({"lambda", L({"a", "&optional", "b", "&rest", "c"}), L({"list", "a", "b", "c"})}), 1, 2, 3, 4}),
       "(1 2 (3 4))"},
      {L({L({"lambda", L({"a", "&optional", "b", "c"}), L({"list", "a", "b", "c"})}), 1, 2}), "(1 2 nil)"},
      {L({L({"lambda", L({"&rest", "r"}), "r"})}), "nil"},
      {L({L({"lambda", L({"a", "&aux", "b", "c"}), L({"list", "a", "b", "c"})}), 1}), "(1 nil nil)"},
      {L({L({"lambda", L({"&rest", "r", "&aux", "b"}), L({"list", "r", "b"})}), 1, 2}), "((1 2) nil)"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_printed(c.form), c.value) << printed(c.form);
}

TEST_F(Eval, LambdaErrors) {
  // A name without a parameter list is refused like an empty lambda. An &aux variable takes no
  // argument, so (a &aux b) accepts one and refuses two. For a malformed parameter the message
  // shows the rest of the list from the bad element on: a default such as (b 1) is not accepted
  // and is reported as ((b 1)). Binding the constant T is refused as well.
  struct Case {
    LispObject form;
    const char* message;
  } cases[] = {
      {L({L({"lambda"})}), "bad lambda expression"},
      {L({L({"lambda", "evt-f"}), 1}), "bad lambda expression"},
      {L({L({"lambda", 5, "x"})}), "bad tail of lambda formal arguments list: 5"},
      {L({L({"lambda", L({"a", "&rest"}), "a"}), 1}), "symbol missing after &rest"},
      {L({L({"lambda", L({"a", "&rest", 5}), "a"}), 1}), "symbol missing after &rest"},
      {L({L({"lambda", L({"a", "&aux", "b"}), "a"}), 1, 2}), "too many arguments"},
      {L({L({"lambda", L({"a", "b"}), "a"}), 1}), "too few arguments"},
      {L({L({"lambda", L({"a"}), "a"}), 1, 2}), "too many arguments"},
      {L({L({"lambda", L({NIL}), 1}), 1}), "bad tail of lambda formal arguments list: (nil)"},
      {L({L({"lambda", dotted({"a"}, sym("b")), "a"}), 1}), "bad tail of lambda formal arguments list: b"},
      {L({L({"lambda", L({"a", "&optional", L({"b", 1})}), "a"}), 1}),
       "bad tail of lambda formal arguments list: ((b 1))"},
      {L({dotted({"lambda", L({"x"}), "x"}, num(2)), 1}), "not true list lambda body: 2"},
      {L({L({"lambda", L({"T"}), "T"}), 1}), "incorrect object to bind: T"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_printed(c.form), std::string("error: ") + c.message) << printed(c.form);
}

// A failure half-way through the lambda list or the body undoes the
// bindings already made.
TEST_F(Eval, BindingsAreUndoneWhenALambdaFails) {
  set("evt-x", num(7));
  set("evt-y", num(8));
  // evt-x and evt-y are already bound to 1 and 2 when the argument for evt-z is found missing, so
  // both must return to their old values, 7 and 8.
  EXPECT_LISP_ERROR(eval(L({L({"lambda", L({"evt-x", "evt-y", "evt-z"}), "evt-x"}), 1, 2})), "too few arguments");
  EXPECT_LISP_ERROR(eval(L({L({"lambda", L({"evt-x"}), L({"evt-fail"})}), 1})), "evt failure");
  EXPECT_EQ(symbol_value(sym("evt-x")), num(7));
  EXPECT_EQ(symbol_value(sym("evt-y")), num(8));
  // The normal return is checked beside the two failures: the parameter is seen as 1 inside the
  // body and the global value 7 is back afterwards.
  EXPECT_EQ(eval(L({L({"lambda", L({"evt-x"}), "evt-x"}), 1})), num(1));
  EXPECT_EQ(symbol_value(sym("evt-x")), num(7));
}

// ---- macros and special forms --------------------------------------------------------

TEST_F(Eval, MacroGetsFormsUnevaluatedAndItsExpansionIsEvaluated) {
  // (evt-m v) expands to (car v).
  set("evt-m", dotted({"macro"}, L({"lambda", L({"form"}), L({"list", Q("car"), "form"})})));
  set("evt-mv", L({7, 8}));
  // The expander gets the symbol evt-mv, not its value, and builds (car evt-mv). Evaluating that
  // expansion takes the car of (7 8), which is 7.
  EXPECT_EQ(eval_printed(L({"evt-m", "evt-mv"})), "7");
  set("evt-m2", dotted({"macro"}, sym("evt-record")));
  // The first argument form would signal an error if it were evaluated. The expander receives it
  // as a list and returns nil, which is then evaluated as the expansion.
  EXPECT_EQ(eval(L({"evt-m2", L({"evt-fail"}), "x"})), NIL);
  EXPECT_EQ(printed(recorded), "((evt-fail) x)");
}

TEST_F(Eval, SpecialFormsRunOnlyInOperatorPosition) {
  // Evaluating this form would fail for want of a function, so getting back the identical list
  // shows that it was left alone.
  LispObject inner = L({"evt-undefined", 1});
  EXPECT_EQ(eval(L({"evt-quote", inner})), inner);
  LispObject quote = symbol_value(sym("evt-quote"));
  // The expected text is built from the printed function object, so the test does not depend on
  // how a special form prints.
  std::string illegal = "illegal function: " + printed(quote);
  EXPECT_LISP_ERROR(call("funcall", {sym("evt-quote"), num(1)}), illegal);
  EXPECT_LISP_ERROR(call("apply", {sym("evt-quote"), L({1})}), illegal);
  EXPECT_LISP_ERROR(call("funcall", {keep(dotted({"macro"}, sym("list")))}),
                    "illegal function: (macro . list)");
}

// ---- apply -----------------------------------------------------------------------------

TEST_F(Eval, FuncallAndApply) {
  EXPECT_EQ(call("funcall", {sym("car"), L({1, 2})}), num(1));
  EXPECT_EQ(printed(call("apply", {sym("list"), L({1, 2})})), "(1 2)");
  EXPECT_EQ(call("apply", {sym("list"), NIL}), NIL);
  // Values handed to call are not evaluated again, so eval receives the form (car (evt-quote (3)))
  // itself and evaluates it once.
  EXPECT_EQ(call("eval", {L({"car", Q(L({3}))})}), num(3));
  EXPECT_EQ(call("identity", {num(9)}), num(9));
  EXPECT_LISP_ERROR(call("funcall", {}), "too few arguments");
  EXPECT_LISP_ERROR(call("apply", {sym("list"), num(1), num(2)}), "too many arguments");
  EXPECT_LISP_ERROR(call("apply", {sym("list")}), "too few arguments");
  // Two bad argument lists take different paths: (1 . 2) is a list whose end is wrong, while 5 in
  // the next check is no list at all and fails the type test.
  EXPECT_LISP_ERROR(call("apply", {sym("list"), dotted({1}, num(2))}), "bad tail of lambda formal arguments list: 2");
  EXPECT_LISP_ERROR(call("apply", {sym("list"), num(5)}), "bad argument type: listp 5");
  EXPECT_LISP_ERROR(call("eval", {}), "too few arguments");
  EXPECT_LISP_ERROR(call("eval", {num(1), num(2)}), "too many arguments");
  set("evt-unbound", NIL);
  // A symbol whose value is nil, and nil itself, count as having no function. A number is an
  // object of the wrong kind and gets the other message, the one the hook can intercept.
  EXPECT_LISP_ERROR(call("funcall", {sym("evt-unbound")}), "no function definition: evt-unbound");
  EXPECT_LISP_ERROR(call("funcall", {NIL}), "no function definition: nil");
  EXPECT_LISP_ERROR(call("funcall", {num(5)}), "illegal function: 5");
}

TEST_F(Eval, NsubrArityIsCheckedBeforeItsEntryRuns) {
  nsubr2_runs = 0;
  EXPECT_LISP_ERROR(call("evt-nsubr2", {num(1), num(2), num(3)}), "too many arguments");
  EXPECT_LISP_ERROR(call("evt-nsubr2", {num(1)}), "too few arguments");
  EXPECT_LISP_ERROR(eval(L({"evt-nsubr2"})), "too few arguments");
  // The count must still be 0 after three refusals, two through the call door and one through
  // eval; the correct call that follows brings it to 1.
  EXPECT_EQ(nsubr2_runs, 0);
  EXPECT_EQ(eval(L({"evt-nsubr2", 1, 2})), num(1));
  EXPECT_EQ(nsubr2_runs, 1);
}

// The nsubr pool of the link pass; a node made here by hand carries an
// arity no registration can give.
}  // namespace
// Declared between the two halves of the unnamed namespace, because a declaration inside it would
// name a different variable, local to this file.
extern FixedPool nsubr_pool;
namespace {

TEST_F(Eval, NsubrArityAboveThreeIsAnInternalError) {
  LispObject name = sym("evt-nsubr4");
  std::uint32_t entry = register_native_entry(reinterpret_cast<NativeEntry>(evt_nsubr2));
  // The node is filled in word by word: 2 is the name, 3 the native entry and 4 the argument
  // count. It becomes reachable only when it is stored in the symbol, so nothing may allocate
  // before that.
  LispObject f = nsubr_pool.alloc();
  node_word(f, 2) = name;
  node_word(f, 3) = entry;
  node_word(f, 4) = 4;
  symbol_value(name) = f;
  testhost::clear();
  // Four arguments match the node's own count, so the call passes the arity check and fails at the
  // later choice of how to call the entry.
  EXPECT_LISP_ERROR(call("evt-nsubr4", {num(1), num(2), num(3), num(4)}),
                    "Assert failed in file KERN\\SRC\\EVAL, line 410:\r\nnsubr call error in apply\r\n");
  set("evt-nsubr4", NIL);
}

// The hook receives the non-function first, then the call's arguments, and
// runs with its own variable bound to nil.
TEST_F(Eval, IllegalFunctionHook) {
  set("*illegal-function-hook*", sym("list"));
  EXPECT_EQ(printed(call("funcall", {num(5), num(1), num(2)})), "(5 1 2)");
  // A list that is not a lambda expression reaches the hook in the same way: the hook gets the
  // operator (1 2) and the evaluated argument 3.
  EXPECT_EQ(printed(eval(L({L({1, 2}), 3}))), "((1 2) 3)");
  set("*illegal-function-hook*", L({"lambda", L({"&rest", "a"}), L({"list", "*illegal-function-hook*", "a"})}));
  // The hook lists its own variable first, and nil shows up there. With the variable unbound in
  // this way, an illegal function inside the hook could not call the hook again.
  EXPECT_EQ(printed(call("funcall", {num(5), num(1)})), "(nil (5 1))");
  // After the call the variable holds the lambda again, so the nil binding lasted only while the
  // hook ran.
  EXPECT_EQ(printed(car_ref(symbol_value(sym("*illegal-function-hook*")))), "lambda");
  set("*illegal-function-hook*", NIL);
  EXPECT_LISP_ERROR(call("funcall", {num(5)}), "illegal function: 5");
}

TEST_F(Eval, ArgumentsStraddlingTwoSegmentsAreMadeContiguous) {
  // Fill the value stack's top segment up to two slots below its end, so
  // that the form, its arguments and the call cross into a new segment.
  StackSegment* g = stack_segment(stack_node(value_stack)->top);
  // end and free are byte addresses and a slot is 4 bytes. With 400 bytes left, room is 100 and 98
  // fillers leave two slots.
  std::uint32_t room = (g->end - g->free) / 4;
  std::uint32_t filler = room - 2;
  for (std::uint32_t i = 0; i < filler; ++i) stack_push(value_stack, NIL);
  std::string out = eval_printed(L({"list", 1, 2, 3, 4}));
  // The same crossing with a built-in of fixed arity, whose arguments are passed as separate
  // parameters instead of as an array.
  std::string two = eval_printed(L({"evt-nsubr2", 5, 6}));
  // Errors were turned into strings by eval_printed, so this line is reached either way. The
  // filler goes before the checks, and TearDown then finds the old depth.
  stack_drop(value_stack, filler);
  EXPECT_EQ(out, "(1 2 3 4)");
  EXPECT_EQ(two, "5");
}

// The argument count register is 16 bits wide: a longer argument list is
// refused instead of wrapping the count.
TEST_F(Eval, ArgumentCountBeyondTheRegisterIsRefused) {
  // The list is rooted because each of the 40000 conses may collect. Read as a signed 16-bit
  // number, 40000 would come out as -25536.
  LispObject big = NIL;
  GcProtect gp(big);
  for (int i = 0; i < 40000; ++i) big = cons(NIL, big);
  EXPECT_LISP_ERROR(call("apply", {sym("list"), big}), "too many arguments");
  // The list serves here as argument forms; each nil evaluates to itself, so the refusal has to
  // come from the count of evaluated arguments.
  EXPECT_LISP_ERROR(eval(cons(sym("list"), big)), "too many arguments");
}

// ---- native entries into the door ----------------------------------------------------

TEST_F(Eval, CallAndCallHook) {
  // The list is one argument and is not spread: car gets (4) and answers 4.
  EXPECT_EQ(call(symbol_value(sym("car")), L({4})), num(4));
  EXPECT_EQ(printed(call(sym("list"), num(1), num(2), num(3))), "(1 2 3)");
  EXPECT_EQ(call(sym("list")), NIL);

  LispObject hook = sym("evt-hook-var");
  symbol_value(hook) = NIL;
  // Neither nil nor the number 3 is a usable hook. call_hook answers false for both and signals no
  // error, so a caller can go on with its default behaviour.
  EXPECT_FALSE(call_hook(hook, {num(1)}));
  symbol_value(hook) = num(3);
  EXPECT_FALSE(call_hook(hook, {num(1)}));
  // The hook records its own variable as a third element, which shows the value that variable has
  // while the hook runs.
  symbol_value(hook) = L({"lambda", L({"a", "b"}), L({"evt-record", "a", "b", "evt-hook-var"})});
  LispObject lambda = symbol_value(hook);
  arg_count = 7;  // a native caller's count survives the hook
  EXPECT_TRUE(call_hook(hook, {num(1), num(2)}));
  EXPECT_EQ(arg_count, 7);
  EXPECT_EQ(printed(recorded), "(1 2 nil)");
  EXPECT_EQ(symbol_value(hook), lambda);
  // The lambda wants two arguments, so this call fails inside the hook. The variable must get its
  // function back on the error path too.
  EXPECT_LISP_ERROR(call_hook(hook, {num(1)}), "too few arguments");
  EXPECT_EQ(symbol_value(hook), lambda);
  symbol_value(hook) = NIL;
}

TEST_F(Eval, NativeApplyKeepsItsArgumentsAliveWhileTheyArePushed) {
  LispObject argv[3] = {keep(L({1})), keep(L({2})), keep(L({3}))};
  kept = NIL;  // from here only argv holds them
  // From this point the guard on the three slots is all that roots the lists. No allocation may
  // come between clearing kept and this line.
  GcProtect gp(argv[0], argv[1], argv[2]);
  EXPECT_EQ(printed(apply(sym("list"), 3, argv)), "((1) (2) (3))");
}

// ---- hooks and switches ----------------------------------------------------------------

TEST_F(Eval, SwitchesAnswerTheirPreviousState) {
  // Called without arguments a switch only reports; with one argument it sets itself and answers
  // the state before. The fixnum 0 is not nil and so turns it on, and the state then reads as T,
  // not 0. Each switch has to start out off for the first check to hold.
  for (const char* name : {"eval-hook", "_sys-trace", "_warn-fsubr-eval", "_warn-lambda-apply"}) {
    EXPECT_EQ(call(name, {}), NIL) << name;
    EXPECT_EQ(call(name, {num(0)}), NIL) << name;
    EXPECT_EQ(call(name, {}), T) << name;
    EXPECT_EQ(call(name, {NIL}), T) << name;
    EXPECT_EQ(call(name, {}), NIL) << name;
    EXPECT_LISP_ERROR(call(name, {T, T}), "too many arguments");
  }
}

TEST_F(Eval, EvalHook) {
  set("*eval-hook*", NIL);
  call("eval-hook", {T});
  // The hook takes effect only when the switch is on and the variable holds a function; with nil
  // in the variable, evaluation goes on as usual.
  EXPECT_EQ(eval(L({"car", Q(L({1}))})), num(1));  // no hook function: unchanged
  set("*eval-hook*", sym("evt-count"));
  counted_calls = 0;
  set("evt-v", num(42));
  LispObject form = L({"car", Q(L({1}))});
  // evt-count answers its first argument, so eval returns the form instead of 1. The hook's answer
  // replaces the evaluation.
  EXPECT_EQ(eval(form), form);
  EXPECT_EQ(eval(sym("evt-v")), sym("evt-v"));
  EXPECT_EQ(eval(num(5)), num(5));
  EXPECT_EQ(eval(NIL), NIL);
  EXPECT_EQ(counted_calls, 2);  // nil and integers never reach the hook
  // The switch is turned off through call, which hands over values without passing them to eval,
  // so the active hook does not get in the way.
  call("eval-hook", {NIL});
  set("*eval-hook*", NIL);
  EXPECT_EQ(eval(sym("evt-v")), num(42));
}

TEST_F(Eval, WarningsNameTheirObject) {
  // Both variables are bound to nil for this test only. The scopes end with the test body, before
  // TearDown compares the bind depth.
  VarScope fsubr_warned(sym("_%warned-fsubr-eval%"), NIL), lambda_warned(sym("_%warned-lambda-apply%"), NIL);
  // Each switch answers its previous state, and passing that answer back further down restores it
  // whatever it was.
  LispObject fsubr_switch = call("_warn-fsubr-eval", {T});
  LispObject lambda_switch = call("_warn-lambda-apply", {T});
  LispObject lambda = L({"lambda", NIL, 1});
  eval(L({"evt-quote", 1}));
  eval(L({lambda}));
  call("_warn-fsubr-eval", {fsubr_switch});
  call("_warn-lambda-apply", {lambda_switch});
  EXPECT_EQ(symbol_value(sym("_%warned-fsubr-eval%")), sym("evt-quote"));
  EXPECT_EQ(symbol_value(sym("_%warned-lambda-apply%")), lambda);
}

// The trace call points: entry gets the name, the function and T (apply)
// or the argument forms (a special form); exit gets the traced flag back
// with the value.
std::vector<std::string> trace_log;
// The value returned here comes back to log_exit as its traced flag. The argument count is logged
// only for T, the case of an applied function; a special form gets its argument forms instead.
bool log_entry(LispObject name, LispObject f, LispObject args) {
  std::string count = args == T ? " argc " + std::to_string(arg_count) : "";
  trace_log.push_back("enter " + printed(name) + " " + printed(args) + count + (f == NIL ? " no function" : ""));
  return true;
}
void log_exit(bool traced, LispObject value) {
  trace_log.push_back(std::string("exit ") + (traced ? "traced " : "") + printed(value));
}

TEST_F(Eval, TraceCallPoints) {
  TraceHooks saved = trace_hooks;
  trace_hooks = {log_entry, log_exit};
  trace_log.clear();
  set("evt-l", L({1, 2}));
  call("_sys-trace", {T});
  eval(L({"car", "evt-l"}));
  eval(L({"evt-quote", 7}));
  // Clearing the flag directly makes no Lisp call, so no further entry is logged before the old
  // hooks are put back.
  sys_trace_enabled = false;
  trace_hooks = saved;
  // The call that switched tracing on leaves no exit line; only the two evaluated forms appear.
  std::vector<std::string> expected = {"enter nil T argc 1", "exit traced 1", "enter evt-quote (7)",
                                       "exit traced 7"};
  EXPECT_EQ(trace_log, expected);
}

TEST_F(Eval, UserBreakIsPolledEvery513ConsEvaluations) {
  set("_%kbd-break-hook%", NIL);
  break_counter = 0;
  testhost::set_usrbrk(1);
  // The argument 1 is an atom, so evaluating this form evaluates exactly one cons and the loop
  // index matches the number of polls counted.
  LispObject form = L({"identity", 1});
  int evaluated = 0;
  EXPECT_LISP_ERROR(
      for (; evaluated < 2000; ++evaluated) eval(form), "unhandled keyboard interrupt");
  EXPECT_EQ(evaluated, 0);  // the counter started at 0: the first evaluation asks
  testhost::set_usrbrk(1);
  evaluated = 0;
  EXPECT_LISP_ERROR(
      for (; evaluated < 2000; ++evaluated) eval(form), "unhandled keyboard interrupt");
  // The index counts completed evaluations. After the poll that raised the first error, 512 more
  // run through and the 513th asks again and fails. The bound of 2000 ends the loop if no break is
  // ever seen.
  EXPECT_EQ(evaluated, 512);
  testhost::set_usrbrk(0);
}

// ---- the, eval-when --------------------------------------------------------------------

TEST_F(Eval, TheShowsTypeAndValueToItsHook) {
  set("*the-hook*", NIL);
  EXPECT_EQ(eval(L({"the", "fixnum", L({"identity", 5})})), num(5));
  set("*the-hook*", sym("evt-record"));
  // The type is passed to the hook as written and is not evaluated; the second form is evaluated
  // and its value is both shown to the hook and returned.
  EXPECT_EQ(eval(L({"the", L({"or", "fixnum"}), 6})), num(6));
  EXPECT_EQ(printed(recorded), "((or fixnum) 6)");
  set("*the-hook*", NIL);
  EXPECT_EQ(eval_printed(L({"the", 5, 1})), "error: bad argument type: (or listp symbolp): 5");
  EXPECT_EQ(eval_printed(L({"the", "fixnum"})), "error: too few arguments");
  EXPECT_EQ(eval_printed(L({"the", "fixnum", 1, 2})), "error: too many arguments");
}

TEST_F(Eval, EvalWhen) {
  set("*compile-time*", NIL);
  // With *compile-time* nil the word eval selects the body, and with T the word compile does. A
  // selected body answers its last value, here 2; one that is not selected answers nil.
  EXPECT_EQ(eval(L({"eval-when", L({"load", "eval"}), 1, 2})), num(2));
  EXPECT_EQ(eval(L({"eval-when", L({"compile"}), 1})), NIL);
  EXPECT_EQ(eval(L({"eval-when", NIL, 1})), NIL);
  set("*compile-time*", T);
  EXPECT_EQ(eval(L({"eval-when", L({"compile"}), 1})), num(1));
  EXPECT_EQ(eval(L({"eval-when", L({"eval"}), 1})), NIL);
  set("*compile-time*", NIL);
  EXPECT_EQ(eval_printed(L({"eval-when", 5, 1})), "error: bad argument type: listp 5");
  // The word load does not select the body, so the search goes on and meets the atom x where the
  // list should continue.
  EXPECT_EQ(eval_printed(L({"eval-when", dotted({"load"}, sym("x")), 1})), "error: bad list: x");
}

// ---- function objects ------------------------------------------------------------------

TEST_F(Eval, FunctionObjectPredicates) {
  LispObject car = symbol_value(sym("car"));    // nsubr
  LispObject list = symbol_value(sym("list"));  // ssubr
  LispObject quote = symbol_value(sym("evt-quote"));
  LispObject lambda = L({"lambda", NIL});
  // The Lisp functionp answers T for a symbol even without a function and nil for the built-in
  // car, so it cannot tell whether an object can be called.
  struct Case {
    const char* fn;
    LispObject arg;
    LispObject value;
  } cases[] = {
      {"functionp", sym("evt-anything"), T}, {"functionp", lambda, T},  {"functionp", car, NIL},
      {"functionp", num(1), NIL},            {"_subrp", car, T},        {"_subrp", list, T},
      {"_subrp", quote, NIL},                {"_fast-subr-p", car, T},  {"_fast-subr-p", quote, NIL},
      {"fsubrp", quote, T},                  {"fsubrp", car, NIL},      {"ssubrp", list, T},
      {"ssubrp", car, NIL},                  {"nsubrp", car, T},        {"nsubrp", list, NIL},
      {"asubrp", car, NIL},                  {"closurep", car, NIL},    {"_subr-name", quote, sym("evt-quote")},
      {"_subr-name", list, sym("list")},     {"nsubr-ac", car, num(1)},
      {"_subr-entry-addr", car, num(static_cast<std::int32_t>(node_word(car, 3)))},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.fn, {c.arg}), c.value) << c.fn << " " << printed(c.arg);

  // The C++ functionp is the stricter question of whether a call could work: it accepts the car
  // object, follows one symbol level and refuses special forms.
  EXPECT_TRUE(functionp(car));
  EXPECT_TRUE(functionp(sym("car")));
  EXPECT_FALSE(functionp(quote));
  set("evt-foo", sym("car"));
  EXPECT_FALSE(functionp(sym("evt-foo")));  // the symbol level is followed once only

  EXPECT_LISP_ERROR(call("_subr-name", {num(5)}), "bad argument type: subrp 5");
  EXPECT_LISP_ERROR(call("_subr-entry-addr", {num(5)}), "bad argument type: kernel subr: 5");
  EXPECT_LISP_ERROR(call("nsubr-ac", {list}), "bad argument type: nsubrp " + printed(list));
  EXPECT_LISP_ERROR(call("_subr-name<-", {car, num(5)}), "bad argument type: symbolp 5");
  EXPECT_EQ(call("_subr-name<-", {car, sym("evt-renamed")}), sym("evt-renamed"));
  EXPECT_EQ(subr_symbol(car), sym("evt-renamed"));
  // The rename changed the shared function object of car, so the old name must go back or later
  // messages and listings would show the wrong one.
  call("_subr-name<-", {car, sym("car")});
  EXPECT_EQ(subr_symbol(car), sym("car"));
}

TEST_F(Eval, Closures) {
  EXPECT_LISP_ERROR(call("make-closure", {num(5), NIL}), "bad argument type: xsubrp 5");
  EXPECT_LISP_ERROR(call("closure-procedure", {num(5)}), "bad argument type: closurep 5");
  EXPECT_LISP_ERROR(call("closure-environment", {NIL}), "bad argument type: closurep nil");

  // Without a compiled procedure at hand, a closure is made natively.
  LispObject c = keep(make_closure(num(5), L({L({1, 2})})));
  // Only the closure is on the kept list, so the collection shows that its environment stays
  // reachable through it.
  collect_forced(nullptr);
  EXPECT_EQ(printed(call("closure-environment", {c})), "((1 2))");
  EXPECT_EQ(call("closure-procedure", {c}), num(5));
  EXPECT_EQ(call("closurep", {c}), T);
  EXPECT_TRUE(functionp(c));
  char header[32];
  std::snprintf(header, sizeof header, "#<closure @%08x 5>", c);
  EXPECT_EQ(printed(c), header);
  LispObject twin = keep(make_closure(num(5), L({L({1, 2})})));
  // Two separate closures are equal when procedure and environment are equal; in the next check
  // only the procedure differs, 6 instead of 5.
  EXPECT_TRUE(lisp_equal(c, twin));
  EXPECT_FALSE(lisp_equal(c, keep(make_closure(num(6), L({L({1, 2})})))));
  // functionp accepts any closure by its type, and the procedure is examined only when the closure
  // is called, so 5 fails here.
  EXPECT_LISP_ERROR(call("funcall", {c}), "bad closure procedure: 5");
}

// ---- registers -------------------------------------------------------------------------

TEST_F(Eval, RegisterInspectors) {
  EXPECT_EQ(call("_value-stack", {}), value_stack);
  EXPECT_EQ(call("_func-stack", {}), save_stack);
  EXPECT_EQ(call("_locals-stack", {}), locals_stack);
  EXPECT_EQ(call("_xenv", {}), NIL);
  // The value stack's bottom word is its first segment's capacity in words.
  EXPECT_EQ(stack_elt(value_stack, static_cast<std::int32_t>(stack_count(value_stack)) - 1),
            num((65536 - 12) / 4));
  EXPECT_EQ(printed(stack_elt(locals_stack, static_cast<std::int32_t>(stack_count(locals_stack)) - 1)),
            "\"I'm locals_sk\"");
  EXPECT_EQ(call("_cont-stack-length", {}), num(0));
  // Control stack entries are raw words, not Lisp objects. The inspector reads this one as a
  // signed number, giving -2.
  stack_push(control_stack, 0xfffffffeu);
  EXPECT_EQ(call("_cont-stack-length", {}), num(1));
  EXPECT_EQ(call("_cont-stack-elt", {num(0)}), num(-2));
  stack_drop(control_stack, 1);
  EXPECT_LISP_ERROR(call("_cont-stack-elt", {num(0)}), "bad argument value: stack index out of range: 0");
  EXPECT_LISP_ERROR(call("_cont-stack-elt", {sym("x")}), "bad argument type: fixnump: x");
}

// ---- depth after errors and runaway recursion ------------------------------------------

TEST_F(Eval, ErrorsDeepInsideLeaveTheStacksAsTheyWere) {
  std::uint32_t values = stack_count(value_stack), saves = stack_count(save_stack);
  // When evt-fail signals, two calls of list are half evaluated, with 1 and 2 already pushed, and
  // evt-x is bound to 3. All of that has to be unwound.
  LispObject form = L({"list", 1, L({"list", 2, L({L({"lambda", L({"evt-x"}), L({"list", "evt-x", L({"evt-fail"})})}), 3})})});
  EXPECT_LISP_ERROR(eval(form), "evt failure");
  EXPECT_EQ(stack_count(value_stack), values);
  EXPECT_EQ(stack_count(save_stack), saves);
}

// A runaway recursion of interpreted code ends in a hard error, and the
// kernel goes on working.
TEST_F(Eval, RunawayRecursionEndsInTheStackLimitError) {
  set("evt-n", NIL);
  set("evt-loop", L({"lambda", L({"evt-n"}), L({"list", L({"evt-loop", "evt-n"})})}));
  testhost::clear();
  std::uint32_t values = stack_count(value_stack), binds = bind_depth();
  // The recursive call is an argument of list, so each level keeps its stack entries and its
  // binding of evt-n. The error text is ignored here; the limit message is looked up in the prompt
  // output, which was emptied beforehand.
  error_of([&] { eval(L({"evt-loop", 1})); });
  EXPECT_NE(testhost::prompt_output().find("internal stack limit reached (simulated)"), std::string::npos)
      << testhost::prompt_output();
  EXPECT_EQ(stack_count(value_stack), values);
  EXPECT_EQ(bind_depth(), binds);
  // Every level had rebound evt-n, so nil here means that the whole chain of bindings was undone,
  // down to the first.
  EXPECT_EQ(symbol_value(sym("evt-n")), NIL);
  EXPECT_EQ(eval(L({L({"lambda", L({"n"}), "n"}), 5})), num(5));
  set("evt-loop", NIL);
}

}  // namespace
