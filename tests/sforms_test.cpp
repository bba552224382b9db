// Special forms, definition forms and the built-in functions beside them,
// driven through eval on forms built from a small s-expression notation.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "kern/dm/dms.h"
#include "kern/src/gcprotect.h"
#include "kern/fns/lcons.h"
#include "kern/io/print.h"
#include "kern/src/bind.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/sforms.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// ---- building forms --------------------------------------------------------------
//
// Enough notation for the tests: lists, dotted tails, 'x, strings, integers
// and symbols.  Elements wait on the value stack while a list is built, so
// every allocation may collect.

void skip_blanks(const char*& p) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
}

LispObject parse(const char*& p);

// Entered with p on the opening parenthesis and left with p just past the closing one. Each
// element is pushed as it is read, then popped last to first, so every cons goes in front of the
// tail: for (a b) the list grows from nil to (b) to (a b). Nested lists pop exactly what they
// pushed, so the outer elements stay in place. The text must have balanced parentheses.
LispObject parse_list(const char*& p) {
  ++p;  // (
  std::uint32_t n = 0;
  LispObject tail = NIL;
  for (;;) {
    skip_blanks(p);
    if (*p == ')') break;
    // A dot marks a tail only when a blank follows it; otherwise it begins an ordinary token. The
    // tail may itself be a list, so (v o . (r)) reads as (v o r).
    if (*p == '.' && std::isspace(static_cast<unsigned char>(p[1]))) {
      ++p;
      tail = parse(p);
      skip_blanks(p);
      break;
    }
    stack_push(value_stack, parse(p));
    ++n;
  }
  ++p;  // )
  // From here each cons may collect while the finished part of the list is held only in this
  // local. Protection can start this late because nothing allocates between reading the tail and
  // this point.
  GcProtect gp(tail);
  for (; n > 0; --n) tail = cons(stack_pop(value_stack), tail);
  return tail;
}

// Reads one form and leaves p just after it, which is what lets parse_list call it repeatedly. The
// caller must make sure that a form is there: an empty token has no last character for the number
// test.
LispObject parse(const char*& p) {
  skip_blanks(p);
  if (*p == '(') return parse_list(p);
  if (*p == '\'') {
    ++p;
    // 'x becomes the two-element list (quote x), the same structure as the long spelling.
    return cons(sym_quote, cons(parse(p), NIL));
  }
  if (*p == '"') {
    const char* start = ++p;
    while (*p != '"') ++p;
    // The range ends before the closing quote, and the increment then steps over it. There are no
    // escapes, so a string in a test cannot contain a quote.
    std::string text(start, p++);
    return make_string_copy(text.c_str(), static_cast<std::int32_t>(text.size()));
  }
  const char* start = p;
  while (*p && !std::isspace(static_cast<unsigned char>(*p)) && *p != '(' && *p != ')') ++p;
  std::string token(start, p);
  // A number must end in a digit and hold only digits and minus signs. So -2 is a number, while -
  // and v1 are symbols.
  bool number = std::isdigit(static_cast<unsigned char>(token.back())) &&
                token.find_first_not_of("-0123456789") == std::string::npos;
  if (number) return make_fixnum(std::stoi(token));
  if (token == "nil") return NIL;
  return intern(token.c_str());
}

// Only the first form in the text is read. The result is not protected, so a caller that keeps it
// across an allocation needs its own GcProtect.
LispObject form(const char* text) { return parse(text); }
// Lisp errors pass through to the caller, which suits EXPECT_LISP_ERROR; outcome turns them into
// text instead.
LispObject ev(const char* text) { return eval(form(text)); }
// The printed value of f, or "error: " and the message.
std::string outcome(LispObject f) {
  // f is evaluated inside the lambda, so it has to stay reachable until then. An empty message is
  // taken to mean that no error occurred.
  GcProtect gp(f);
  std::string out;
  std::string message = error_of([&] { out = printed(eval(f)); });
  return message.empty() ? out : "error: " + message;
}
std::string ev_printed(const char* text) { return outcome(form(text)); }
LispObject sym(const char* name) { return intern(name); }

// One row of a table-driven test. The rows of a table run within one test, so assignments made by
// one row are still there for the next; TearDown runs only after the whole table.
struct Case {
  const char* form;
  const char* expected;  // printed value, or the error message
};

// Symbols the tests assign or define; value and flags are cleared after
// each test so nothing leaks into other suites.
class SformsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A test that assigns another symbol must add it here. Hook variables are not in the list, so
    // the tests that set them put them back to nil themselves.
    for (const char* name : {"a", "b", "x", "y", "z", "p", "c", "side", "seen", "f", "m", "foo", "foo<-",
                             "v1", "v2", "got"}) {
      LispObject s = sym(name);
      symbol_value(s) = NIL;
      // Only these two bits are cleared; the other flags of the symbol stay as they were.
      symbol_flags(s) &= static_cast<std::uint16_t>(~(SYM_PROTECTED | SYM_DECLARED));
    }
  }
};

// ---- the argument-form walkers ----------------------------------------------------

TEST_F(SformsTest, PopArgTakesFormsOffTheList) {
  // pop_arg advances the variable it is given, so after two pops this one holds nil and a third
  // has nothing to take.
  LispObject forms = form("(a b)");
  GcProtect gp(forms);
  EXPECT_EQ(pop_arg(forms), sym("a"));
  EXPECT_EQ(pop_arg(forms), sym("b"));
  EXPECT_EQ(forms, NIL);
  EXPECT_LISP_ERROR(pop_arg(forms), "too few arguments");
  LispObject dotted = form("(a . 5)");
  GcProtect gp2(dotted);
  // This leaves the bare 5 as the rest of the list. A rest that is neither nil nor a cons gets its
  // own message, distinct from running out of arguments.
  pop_arg(dotted);
  EXPECT_LISP_ERROR(pop_arg(dotted), "invalid argument list: 5");
}

TEST_F(SformsTest, PopEvalArgAndProgn) {
  symbol_value(sym("a")) = make_shortnum(7);
  LispObject forms = form("(a 'b)");
  GcProtect gp(forms);
  // Evaluation applies only to the form taken: a yields 7 and 'b is left unevaluated in the list.
  EXPECT_EQ(pop_eval_arg(forms), make_shortnum(7));
  EXPECT_EQ(printed(progn(form("(1 2 'c)"))), "c");
  EXPECT_EQ(progn(NIL), NIL);
  EXPECT_LISP_ERROR(progn(form("(1 . 2)")), "form body isn't true list: 2");
}

// Everywhere an argument-form list is walked, a weak cons serves as a list
// cell.  The cars here are immediates, which the collector never clears.
TEST_F(SformsTest, ArgumentListsMayBeWeakConses) {
  // The list is (nil 3). It makes or go on to 3, and stop at nil, and progn answer its last form,
  // while cond rejects nil because a clause must be a cons.
  LispObject forms = wcons(NIL, wcons(make_shortnum(3), NIL));
  GcProtect gp(forms);
  const Case cases[] = {{"or", "3"}, {"and", "nil"}, {"progn", "3"}, {"cond", "error: bad argument type: consp nil"}};
  for (const Case& c : cases) {
    // Only the head cell is new for each case. The weak cells are shared, so a special form that
    // altered its argument list would upset the cases after it.
    EXPECT_EQ(outcome(cons(sym(c.form), forms)), c.expected) << c.form;
  }
}

// ---- values of the special forms -----------------------------------------------------

TEST_F(SformsTest, FormValues) {
  // Some rows pin down finer rules. The else part of if is a whole body, so (if nil 1 2 3) gives
  // 3, and 0 counts as true. In (and nil . 2) the walk stops at nil and never meets the bad tail.
  // The let rows follow a setq that left a at 1, so the nil in (nil 2) comes from the binding of
  // the bare symbol a.
  const Case cases[] = {
      {"(quote (a . b))", "(a . b)"},
      {"(function car)", "car"},
      {"(function (lambda (x) x))", "(lambda (x) x)"},
      {"(locq a)", "a"},
      {"(progn)", "nil"},
      {"(progn 1 2)", "2"},
      {"(if nil 1)", "nil"},
      {"(if nil 1 2 3)", "3"},
      {"(if 0 1 2)", "1"},
      {"(while nil)", "nil"},
      {"(cond)", "nil"},
      {"(cond (nil 1))", "nil"},
      {"(cond (nil 1) (5))", "5"},
      {"(cond (t 1 2) (t 3))", "2"},
      {"(and)", "T"},
      {"(and 1 2)", "2"},
      {"(and 1 nil 2)", "nil"},
      {"(and nil . 2)", "nil"},
      {"(or)", "nil"},
      {"(or nil 3 4)", "3"},
      {"(setq)", "nil"},
      {"(setq a 1 b 2)", "2"},
      {"(let () 5)", "5"},
      {"(let (a (b 2)) (list a b))", "(nil 2)"},
      {"(let ((a 1 ignored)) a)", "1"},
      {"(fluid-let ((a 1)) a)", "1"},
      {"(eq 'a 'a)", "T"},
      {"(eq '(1) '(1))", "nil"},
      {"(equal '(1 (2)) '(1 (2)))", "T"},
      {"(equal nil 0)", "nil"},
      {"(type-of nil)", "null"},
      {"(type-of 'a)", "symbol"},
      {"(type-of '(1))", "cons"},
      {"(type-of 5)", "shortnum"},
      {"(type-of \"s\")", "string"},
      {"(set 'a 5)", "5"},
      {"(kwote 'x)", "(quote x)"},
      {"(make-setter-name 'vector-elt)", "vector-elt<-"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev_printed(c.form), c.expected) << c.form;
}

// The messages of malformed special forms and bad built-in arguments.
TEST_F(SformsTest, FormErrors) {
  // The message for a dotted tail depends on how the form walks its list: quote and setq report an
  // invalid argument list, progn and the else part of if a bad form body, and and or a bad list.
  // In a let, a bare symbol is a valid binding, but (a) is not, because a list must supply a value
  // form.
  const Case cases[] = {
      {"(quote)", "too few arguments"},
      {"(quote a b)", "too many arguments"},
      {"(quote a . b)", "invalid argument list: b"},
      {"(function)", "too few arguments"},
      {"(function a b)", "too many arguments"},
      {"(function 5)", "bad function: 5"},
      {"(function (macro . car))", "bad function: (macro . car)"},
      {"(locq 5)", "bad argument type: symbolp 5"},
      {"(progn 1 . 2)", "form body isn't true list: 2"},
      {"(if)", "too few arguments"},
      {"(if t)", "too few arguments"},
      {"(if nil 1 2 . 3)", "form body isn't true list: 3"},
      {"(while)", "too few arguments"},
      {"(cond (nil 1) nil)", "bad argument type: consp nil"},
      {"(cond 5)", "bad argument type: consp 5"},
      {"(and 1 . 2)", "bad list: 2"},
      {"(or nil . 2)", "bad list: 2"},
      {"(setq a)", "too few arguments"},
      {"(setq 5 1)", "bad argument type: symbolp 5"},
      {"(setq a 1 . 2)", "invalid argument list: 2"},
      {"(let)", "too few arguments"},
      {"(let 5 1)", "bad argument type: listp 5"},
      {"(let (nil) 1)", "bad binding: nil"},
      {"(let (5) 1)", "bad binding: 5"},
      {"(let ((5 1)) 1)", "bad argument type: symbolp 5"},
      {"(let ((a)) 1)", "too few arguments"},
      {"(let ((a 1) . b) 1)", "bad list: b"},
      {"(let ((t 1)) 1)", "incorrect object to bind: T"},
      {"(set 'a)", "too few arguments"},
      {"(set 'a 1 2)", "too many arguments"},
      {"(set 5 1)", "bad argument type: symbolp 5"},
      {"(make-setter-name 5)", "bad argument type: symbolp 5"},
      {"(exit 1 2)", "too many arguments"},
      {"(quit \"a\")", "bad argument type: fixnump: \"a\""},
  };
  for (const Case& c : cases) EXPECT_LISP_ERROR(ev(c.form), c.expected) << c.form;
}

TEST_F(SformsTest, FunctionAnswersTheVeryLambdaExpression) {
  LispObject f = form("(function (lambda (x) x))");
  GcProtect gp(f);
  // Compares object identity, which the printed result in FormValues cannot show: a copy of the
  // lambda expression would print the same but fail here.
  EXPECT_EQ(eval(f), car_ref(cdr_ref(f)));
}

TEST_F(SformsTest, WhileRepeatsUntilTheTestFails) {
  // The test holds for one pass: x becomes (T nil), then a takes the nil of b and the loop ends.
  EXPECT_EQ(ev_printed("(progn (setq a 't b nil x nil)"
                       "       (while a (setq x (list a x)) (setq a b))"
                       "       x)"),
            "(T nil)");
  // Within each pass x is assigned before a moves on, so (car a) is still the current element. x
  // grows from (1 nil) to (2 (1 nil)) to (3 (2 (1 nil))).
  EXPECT_EQ(ev_printed("(progn (setq a '(1 2 3) x nil)"
                       "       (while a (setq x (list (car a) x) a (cdr a)))"
                       "       x)"),
            "(3 (2 (1 nil)))");
}

// A loop of atoms gives the evaluator no cons to count down on; the loop
// polls the user break itself.
TEST_F(SformsTest, WhileOfAtomsCanBeInterrupted) {
  // The break is requested before the loop starts, since nothing inside (while t) could raise it.
  // It is withdrawn before the check, so later evaluations are not interrupted.
  testhost::set_usrbrk(1);
  std::string message = error_of([] { ev("(while t)"); });
  testhost::set_usrbrk(0);
  EXPECT_EQ(message, "unhandled keyboard interrupt");
}

// ---- assignment and binding -------------------------------------------------------

TEST_F(SformsTest, SetqAssignsEachPairBeforeTheNextValue) {
  // The value form of b runs after a has been assigned, so it yields 1. This is the opposite of
  // let, whose value forms run before anything is bound.
  EXPECT_EQ(ev_printed("(setq a 1 b a)"), "1");
  EXPECT_EQ(symbol_value(sym("b")), make_shortnum(1));
  // The pairs before a failing one are assigned.
  EXPECT_LISP_ERROR(ev("(setq x 1 y)"), "too few arguments");
  EXPECT_EQ(symbol_value(sym("x")), make_shortnum(1));
}

TEST_F(SformsTest, SetqAndSetGoThroughTheAssignCheck) {
  // defparameter is what marks p as protected; the plain assignment to the hook below bypasses
  // Lisp and so is not checked itself.
  ev("(defparameter p 1)");
  symbol_value(sym_symbol_assign_hook) = make_shortnum(1);  // not a function: refuse
  EXPECT_LISP_ERROR(ev("(setq p 2)"), "assign to protected symbol: p");
  EXPECT_LISP_ERROR(ev("(set 'p 2)"), "assign to protected symbol: p");
  // Allowed even while the hook refuses, because the value does not change.
  EXPECT_EQ(ev_printed("(setq p 1)"), "1");  // the value it already has
  symbol_value(sym_symbol_assign_hook) = NIL;
  EXPECT_EQ(symbol_value(sym("p")), make_shortnum(1));
  EXPECT_EQ(ev_printed("(setq p 2)"), "2");  // protection needs the hook
}

TEST_F(SformsTest, LetValueFormsSeeTheOuterBindings) {
  symbol_value(sym("a")) = make_shortnum(9);
  // b gets 9, the outer value of a. Binding one pair at a time would have given 1.
  EXPECT_EQ(ev_printed("(let ((a 1) (b a)) b)"), "9");
  EXPECT_EQ(symbol_value(sym("a")), make_shortnum(9));
  EXPECT_EQ(symbol_value(sym("b")), NIL);
}

// Pairs are bound in reverse order of the list, so of two bindings of one
// symbol the first is the one in force; both are undone.
TEST_F(SformsTest, LetBindsInReverseOrder) {
  symbol_value(sym("a")) = make_shortnum(9);
  // a is bound to 2 and then to 1 on top of it; leaving the let goes back through 2 to the outer
  // 9.
  EXPECT_EQ(ev_printed("(let ((a 1) (a 2)) a)"), "1");
  EXPECT_EQ(symbol_value(sym("a")), make_shortnum(9));
}

TEST_F(SformsTest, LetUndoesItsBindingsWhenAnErrorLeaves) {
  symbol_value(sym("x")) = make_shortnum(9);
  // Comparing the depth as well as the value catches a binding entry left behind even where x
  // happens to read correctly.
  std::uint32_t depth = bind_depth();
  const Case cases[] = {
      {"(let ((x 1)) (setq x 2) (car 5))", "bad argument type: listp 5"},  // in the body
      {"(let ((x 1) (y (car 5))) x)", "bad argument type: listp 5"},        // before binding
      {"(let ((t 1) (x 2)) x)", "incorrect object to bind: T"},            // x bound first
  };
  for (const Case& c : cases) {
    EXPECT_LISP_ERROR(ev(c.form), c.expected) << c.form;
    EXPECT_EQ(symbol_value(sym("x")), make_shortnum(9)) << c.form;
    EXPECT_EQ(bind_depth(), depth) << c.form;
  }
}

// ---- definitions -------------------------------------------------------------------

TEST_F(SformsTest, DefunStoresANamedLambdaAndProtectsTheName) {
  EXPECT_EQ(ev_printed("(defun f (x) \"doc\" x)"), "f");
  // The documentation string stays in the body as an ordinary form. A call evaluates it and drops
  // the result, so (f 3) still answers 3.
  EXPECT_EQ(printed(symbol_value(sym("f"))), "(lambda f (x) \"doc\" x)");
  EXPECT_TRUE(symbol_protected(sym("f")));
  EXPECT_EQ(ev_printed("(f 3)"), "3");
  EXPECT_EQ(ev_printed("(defun f () 1 2)"), "f");
  EXPECT_EQ(ev_printed("(f)"), "2");
}

TEST_F(SformsTest, DefmacroStoresTheMacroMarkerInFront) {
  EXPECT_EQ(ev_printed("(defmacro m (x) (kwote x))"), "m");
  // This is the pair (macro . (lambda m ...)) in list print. In the call below, x is bound to the
  // unevaluated (a b); kwote turns it into (quote (a b)), and evaluating that expansion gives (a
  // b).
  EXPECT_EQ(printed(symbol_value(sym("m"))), "(macro lambda m (x) (kwote x))");
  EXPECT_EQ(ev_printed("(m (a b))"), "(a b)");
}

TEST_F(SformsTest, SetterDefinitionSwapsTheFirstTwoParameters) {
  // The source puts the new value v before the object o, while the stored function takes the
  // object first. The dotted (r) reads as a third parameter, which keeps its place.
  LispObject def = form("(defun (setf foo) (v o . (r)) (list o v r))");
  GcProtect gp(def);
  EXPECT_EQ(eval(def), setter_name(sym("foo")));
  EXPECT_EQ(printed(symbol_value(sym("foo<-"))), "(lambda foo<- (o v r) (list o v r))");
  // The swap has to build new cells for the parameter list, because the definition form may be
  // evaluated again.
  EXPECT_EQ(printed(def), "(defun (setf foo) (v o r) (list o v r))");  // the source is untouched
  EXPECT_EQ(ev_printed("(foo<- 1 2 3)"), "(1 2 3)");
  EXPECT_EQ(symbol_value(sym("foo")), NIL);
  EXPECT_EQ(ev_printed("(defmacro (setf foo) (v o) (list 'quote (list o v)))"), "foo<-");
  // The macro replaces the function under the same setter name, with the same swap: o is a, v is
  // b, and the expansion is (quote (a b)).
  EXPECT_EQ(ev_printed("(foo<- a b)"), "(a b)");
}

TEST_F(SformsTest, SetterNamesAreInternedInOxa) {
  LispObject s = setter_name(sym("symbol-plist"));
  // The lookup must answer the very symbol that setter_name made, not merely one with an equal
  // name.
  EXPECT_EQ(s, find_oxa("symbol-plist<-"));
  EXPECT_EQ(printed(s), "symbol-plist<-");
}

// A malformed definition signals before anything is defined.
TEST_F(SformsTest, DefinitionErrors) {
  // The setter rows separate two checks. The swap needs two parameters in proper cells, so (v) and
  // (v . o) are bad setter lambda lists; (v o . r) has both and fails only on its tail.
  const Case cases[] = {
      {"(defun)", "too few arguments"},
      {"(defun f)", "too few arguments"},
      {"(defun f (x))", "too few arguments"},
      {"(defun f 5 1)", "bad lambda list: 5"},
      {"(defun f (x) 1 . 2)", "bad list: 2"},
      {"(defun f . 5)", "invalid argument list: 5"},
      {"(defun 5 (x) 1)", "bad function/macro name: 5"},
      {"(defun nil (x) 1)", "bad function/macro name: nil"},
      {"(defmacro (foo f) (v o) 1)", "bad function/macro name: (foo f)"},
      {"(defun (setf) (v o) 1)", "bad function/macro name: (setf)"},
      {"(defun (setf 5) (v o) 1)", "bad function/macro name: (setf 5)"},
      {"(defun (setf f g) (v o) 1)", "bad function/macro name: (setf f g)"},
      {"(defun (setf f))", "too few arguments"},
      {"(defun (setf f) v 1)", "bad setter lambda list v"},
      {"(defun (setf f) () 1)", "bad setter lambda list nil"},
      {"(defun (setf f) (v) 1)", "bad setter lambda list (v)"},
      {"(defun (setf f) (v . o) 1)", "bad setter lambda list (v . o)"},
      {"(defun (setf f) (v o . r) 1)", "bad list: r"},
      {"(defun (setf f) (v o))", "too few arguments"},
      {"(defun (setf f) (v o) 1 . 2)", "bad list: 2"},
      {"(defvar)", "too few arguments"},
      {"(defvar 5)", "bad argument type: symbolp 5"},
      {"(defvar x 1 2)", "bad argument type: stringp 2"},
      {"(defvar x 1 \"doc\" 2)", "too many arguments"},
      {"(defconstant c)", "too few arguments"},
      {"(defparameter p 1 \"doc\" 2)", "too many arguments"},
      {"(deftype)", "too few arguments"},
      {"(deftype 5)", "bad argument type: symbolp 5"},
      {"(deftype x 5)", "bad argument type: listp 5"},
      {"(deftype x () 1)", "too many arguments"},
  };
  for (const Case& c : cases) {
    EXPECT_LISP_ERROR(ev(c.form), c.expected) << c.form;
    // Checked after each row, so a definition that slipped through is reported against its own
    // form.
    for (const char* name : {"f", "f<-", "x", "c", "p"}) EXPECT_EQ(symbol_value(sym(name)), NIL) << c.form;
  }
}

TEST_F(SformsTest, DefinitionsGoThroughTheRedefinitionCheck) {
  // The hook records the symbol it was called for, so seen tells whether the check ran.
  symbol_value(sym_symbol_redefinition_hook) = form("(lambda (s v) (setq seen s))");
  ev("(defun f (x) 1)");
  EXPECT_EQ(symbol_value(sym("seen")), NIL);  // no old value: no check
  ev("(defun f (x) 2)");
  EXPECT_EQ(symbol_value(sym("seen")), sym("f"));
  // Cleared so that the next check proves the call made by defvar, not the earlier one made by
  // defun.
  symbol_value(sym("seen")) = NIL;
  ev("(defvar f 3)");
  EXPECT_EQ(symbol_value(sym("seen")), sym("f"));
  symbol_value(sym_symbol_redefinition_hook) = NIL;
}

// Each case starts from x = 2 with x protected.
TEST_F(SformsTest, VariableDefinitionsSetTheFlags) {
  struct {
    const char* form;
    const char* value;
    bool protect;
  } cases[] = {
      {"(defvar x 1)", "1", false},  // assigned although x had a value
      {"(defvar x)", "2", false},    // no value form: the value stays
      {"(defvar x 5 \"doc\")", "5", false},
      {"(defparameter x 3 \"doc\")", "3", true},
      {"(defparameter x)", "2", true},
      {"(defconstant x 4)", "4", true},
  };
  LispObject x = sym("x");
  for (const auto& c : cases) {
    symbol_value(x) = make_shortnum(2);
    // Starting with protection on and the declared bit off makes both flag checks meaningful:
    // defvar has to remove the protection, and each form has to set the declared bit itself.
    symbol_flags(x) = static_cast<std::uint16_t>((symbol_flags(x) | SYM_PROTECTED) & ~SYM_DECLARED);
    EXPECT_EQ(ev_printed(c.form), "x") << c.form;
    EXPECT_EQ(printed(symbol_value(x)), c.value) << c.form;
    EXPECT_EQ(symbol_protected(x), c.protect) << c.form;
    EXPECT_TRUE(symbol_flags(x) & SYM_DECLARED) << c.form;
  }
}

// The value form runs only when the whole form is known to be good.
TEST_F(SformsTest, VariableDefinitionChecksBeforeEvaluating) {
  // The extra argument 2 is refused as a documentation string before the setq runs, so side keeps
  // its nil.
  EXPECT_LISP_ERROR(ev("(defvar x (setq side 1) 2)"), "bad argument type: stringp 2");
  EXPECT_EQ(symbol_value(sym("side")), NIL);
}

TEST_F(SformsTest, DeftypeHandsTheDefinitionToTheHook) {
  LispObject hook = intern("*deftype-hook*");
  EXPECT_EQ(ev_printed("(deftype foo (a b))"), "foo");  // no hook
  // The hook returns a different symbol from the type name, which shows that deftype discards the
  // result. An omitted definition reaches the hook as nil.
  symbol_value(hook) = form("(lambda (s d) (setq got (list s d)) 'ignored)");
  EXPECT_EQ(ev_printed("(deftype foo (a b))"), "foo");
  EXPECT_EQ(printed(symbol_value(sym("got"))), "(foo (a b))");
  EXPECT_EQ(ev_printed("(deftype foo)"), "foo");
  EXPECT_EQ(printed(symbol_value(sym("got"))), "(foo nil)");
  symbol_value(hook) = NIL;
}

// ---- exit ----------------------------------------------------------------------------

// exit and quit never return: they throw the exit unwinding through every
// Lisp frame, and leave their code as the status the process ends with.
// The test cuts the interpreter's stacks back afterwards, as the host entry
// does.
TEST_F(SformsTest, ExitStartsTheExitUnwinding) {
  struct Case {
    const char* text;
    int status;
  } cases[] = {{"(exit)", 0}, {"(exit nil)", 0}, {"(quit 3)", 3}, {"(exit 100000)", 100000},
               {"(progn (exit 1) (setq x 1))", 1}, {"(exit -2)", -2}};
  for (const Case& c : cases) {
    // The levels are taken before each case because the throw leaves whatever the interrupted
    // evaluation had pushed on these stacks.
    std::uint32_t values = stack_count(value_stack), saved = stack_count(save_stack);
    std::uint32_t depth = bind_depth();
    // A status that no case expects, so an exit that failed to store its code would be noticed.
    exit_status = 77;
    int thrown = 0;
    try {
      ev(c.text);
    } catch (char ch) {
      thrown = ch;
    }
    stack_cut(value_stack, values);
    stack_cut(save_stack, saved);
    // Takes the bindings back to their old depth, so the next case starts from the same state.
    unbind_to(depth);
    EXPECT_EQ(thrown, EXIT_UNWIND) << c.text;
    EXPECT_EQ(exit_status, c.status) << c.text;
  }
  exit_status = 0;
  // The setq after (exit 1) must not have run: exit leaves the enclosing progn at once.
  EXPECT_EQ(symbol_value(sym("x")), NIL);
}

}  // namespace
