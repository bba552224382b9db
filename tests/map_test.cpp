// The mapping and sequence functions from the native side: the value
// stack after every way a walk ends, the break poll on circular lists,
// results and elements kept while collections run, predicates that change
// the list under the walk, and a long mapping under collections.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/llist.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/src/eval.h"
#include "kern/src/inisym.h"
#include "kern/src/stack.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {


LispObject read_text(const std::string& text) {
  LispObject s = make_string_copy(text.c_str(), static_cast<std::int32_t>(text.size()));
  return car_ref(read_from_string(s, true, NIL, 0, static_cast<std::int32_t>(text.size()), false));
}

// The printed value of the form, or "error: " and the message.
std::string outcome(const std::string& text) {
  std::string out;
  std::string message = error_of([&] {
    LispObject v = eval(read_text(text));
    out = print_to_string(v);
  });
  return message.empty() ? out : "error: " + message;
}


// A fresh list of the strings "0" .. "n-1".
LispObject numbered_strings(std::int32_t n) {
  LispObject l = NIL;
  GcProtect gp(l);
  for (std::int32_t i = n - 1; i >= 0; --i) l = cons(make_string_copy(std::to_string(i).c_str()), l);
  return l;
}

// ---- test functions ------------------------------------------------------------------
//
// Native predicates that act on the list under the walk, held in
// mapt_list: each runs a full collection before it answers, so whatever
// the walk does not hold itself is gone when it continues.

LispObject mapt_list = NIL;
GC_PROTECT_STATIC(mapt_list);
int mapt_calls = 0;

// Answers nil after replacing the car of the cell holding x with nil.
LispObject mapt_drop_element(LispObject x) {
  ++mapt_calls;
  for (LispObject c = mapt_list; consp(c); c = cdr_ref(c))
    if (car_ref(c) == x) car_ref(c) = NIL;
  collect_forced(nullptr);
  return NIL;
}

// Answers T (delete this one) after cutting the list behind the cell
// holding x, so the cells after it are held by the walk alone.
LispObject mapt_cut_after(LispObject x) {
  ++mapt_calls;
  for (LispObject c = mapt_list; consp(c); c = cdr_ref(c))
    if (car_ref(c) == x) {
      cdr_ref(c) = NIL;
      mapt_list = NIL;
      collect_forced(nullptr);
      return T;
    }
  return NIL;
}

// Counts its calls and answers its arguments as a list.
LispObject mapt_args(int argc, LispObject* argv) {
  ++mapt_calls;
  return list_of(argc, argv);
}

LISP_SUBR("mapt-drop-element", mapt_drop_element);
LISP_SUBR("mapt-cut-after", mapt_cut_after);
LISP_SUBR("mapt-args", mapt_args);

class MapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mapt_list = NIL;
    mapt_calls = 0;
  }
  void TearDown() override { mapt_list = NIL; }
};

// ---- the value stack -------------------------------------------------------------------

// Every way a walk ends leaves the value stack as it found it: a list
// ending while the arguments of a step are half pushed, an early exit, an
// empty list, a dotted tail met in the middle of a step, an error in the
// function.
TEST_F(MapTest, ValueStackIsBackAtItsDepthAfterEveryEnd) {
  struct Case {
    const char* form;
    const char* expected;
  };
  const Case cases[] = {
      {"(mapcar (quote mapt-args) (quote (1 2 3)) (quote (a b)) (quote (x y z)))", "((1 a x) (2 b y))"},
      {"(mapc (quote mapt-args) (quote (1 2)) nil)", "(1 2)"},
      {"(mapcan (quote mapt-args) (quote (1 2)) (quote (a)))", "(1 a)"},
      {"(maplist (quote mapt-args) (quote (1 2)) (quote (a b c)))", "(((1 2) (a b c)) ((2) (b c)))"},
      {"(mapcon (quote mapt-args) (quote (1)) (quote (a)))", "((1) (a))"},
      {"(mapl (quote mapt-args) (quote (1 2 . 3)) (quote (a b c)))", "error: bad list: 3"},
      {"(some (quote mapt-args) (quote (1 2)) (quote (a b)))", "(1 a)"},
      {"(every (quote mapt-args) (quote (1 2)) (quote (a)))", "T"},
      {"(notany (quote mapt-args) (quote (1)) (quote (a)))", "nil"},
      {"(notevery (quote mapt-args) (quote (1)) (quote (a . b)))", "nil"},
      {"(every (quote mapt-args) (quote (1 2)) (quote (a . b)))", "error: bad list: b"},
      {"(mapcar (quote car) (quote (1 2)) (quote (a b)))", "error: too many arguments"},
      {"(reduce (quote mapt-args) (quote (1 2 3)))", "((1 2) 3)"},
      {"(member-if (quote mapt-args) (quote (1 2)))", "(1 2)"},
      {"(remove-if (quote mapt-args) (quote (1 2)))", "nil"},
  };
  for (const Case& c : cases) {
    const std::uint32_t depth = stack_count(value_stack);
    EXPECT_EQ(outcome(c.form), c.expected) << c.form;
    EXPECT_EQ(stack_count(value_stack), depth) << c.form;
  }
}

// The quantifiers stop at the decisive step: the predicate runs no further.
TEST_F(MapTest, QuantifiersStopAtTheDecisiveStep) {
  struct Case {
    const char* form;
    const char* expected;
    int calls;
  };
  const Case cases[] = {
      {"(some (quote mapt-args) (quote (1 2 3)))", "(1)", 1},
      {"(every (quote mapt-args) (quote (1 2 3)))", "T", 3},
      {"(notany (quote mapt-args) (quote (1 2 3)))", "nil", 1},
      {"(notevery (quote mapt-args) (quote (1 2 3)))", "nil", 3},
      {"(some (quote mapt-args) (quote (1 2 3)) nil)", "nil", 0},
      {"(member-if (quote mapt-args) (quote (1 2 3)))", "(1 2 3)", 1},
      {"(member-if-not (quote mapt-args) (quote (1 2 3)))", "nil", 3},
  };
  for (const Case& c : cases) {
    mapt_calls = 0;
    EXPECT_EQ(outcome(c.form), c.expected) << c.form;
    EXPECT_EQ(mapt_calls, c.calls) << c.form;
  }
}

// A walk over a circular list polls the user break, so the user can stop
// it whatever the function is.
TEST_F(MapTest, WalksOverCircularListsCanBeInterrupted) {
  LispObject circle = read_text("(1 2 3)");
  GcProtect gp(circle);
  cdr_ref(cdr_ref(cdr_ref(circle))) = circle;
  LispObject f = intern("identity");
  LispObject never = intern("null");  // nil for every element: no early exit
  struct Walk {
    const char* name;
    LispObject fn;
  };
  const Walk walks[] = {
      {"mapc", f},   {"mapcar", f},      {"mapcan", never},        {"mapl", f},        {"maplist", f},
      {"mapcon", never}, {"reduce", intern("+&")}, {"every", f},   {"some", never},    {"notany", never},
      {"notevery", f},   {"member-if", never}, {"member-if-not", f}, {"remove-if", f}, {"remove-if-not", never},
      {"delete-if", never}, {"delete-if-not", f},
  };
  for (const Walk& w : walks) {
    testhost::set_usrbrk(1);
    EXPECT_LISP_ERROR(call(w.name, {w.fn, circle}), "unhandled keyboard interrupt") << w.name;
    testhost::set_usrbrk(0);
  }
}

// ---- collections ---------------------------------------------------------------------

// remove-if keeps the element the predicate was asked about, although the
// predicate has dropped the list's reference to it and collected.
TEST_F(MapTest, RemoveIfKeepsTheElementThePredicateDropped) {
  StressScope stress;
  mapt_list = numbered_strings(5);
  LispObject kept = call("remove-if", {intern("mapt-drop-element"), mapt_list});
  GcProtect gp(kept);
  EXPECT_EQ(mapt_calls, 5);
  EXPECT_EQ(print_to_string(mapt_list), "(nil nil nil nil nil)");
  ASSERT_EQ(list_length(kept), 5);
  int i = 0;
  for (LispObject c = kept; c != NIL; c = cdr_ref(c), ++i) {
    ASSERT_TRUE(stringp(car_ref(c)));
    EXPECT_EQ(text_of(car_ref(c)), std::to_string(i));
  }
}

// delete-if holds the rest of the walk: the predicate cut the list behind
// the first cell and collected, and the walk still sees every cell.
TEST_F(MapTest, DeleteIfHoldsTheRestOfTheWalk) {
  StressScope stress;
  mapt_list = numbered_strings(6);
  LispObject result = call("delete-if", {intern("mapt-cut-after"), mapt_list});
  GcProtect gp(result);
  EXPECT_EQ(mapt_calls, 6);
  EXPECT_EQ(print_to_string(result), "(\"1\" \"2\" \"3\" \"4\" \"5\")");
}

// The values of the map functions, the joined lists and the accumulator
// of reduce are fresh objects held by the function alone while every
// allocation collects.
TEST_F(MapTest, ResultsSurviveCollectionsAtEveryAllocation) {
  StressScope stress;
  struct Case {
    const char* form;
    const char* expected;
  };
  const Case cases[] = {
      {"(mapcar (quote list) (quote (1 2 3)) (quote (a b c)))", "((1 a) (2 b) (3 c))"},
      {"(maplist (quote copy-tree) (quote (1 2 3)))", "((1 2 3) (2 3) (3))"},
      {"(mapcan (quote list) (quote (1 2 3)) (quote (a b c)))", "(1 a 2 b 3 c)"},
      {"(mapcon (quote copy-tree) (quote (1 2 3)))", "(1 2 3 2 3 3)"},
      {"(reduce (quote list) (quote (1 2 3 4)) (list 0))", "(((((0) 1) 2) 3) 4)"},
      {"(remove-if-not (quote consp) (list (list 1) 2 (list 3)))", "((1) (3))"},
      {"(some (quote list) (quote (1)))", "(1)"},
      {"(mapc (quote list) (list (list 1) 2))", "((1) 2)"},
      {"(mapl (quote list) (list (list 1) 2))", "((1) 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.form), c.expected) << c.form;
}

// mapcar over 100000 fresh strings: the result under construction is held
// across every call while collections run throughout (at every 499th
// allocation: with the whole list live, one at each allocation would take
// minutes).
TEST_F(MapTest, LongMappingKeepsEveryElement) {
  constexpr std::int32_t n = 100000;
  StressScope stress(499);
  LispObject input = numbered_strings(n);
  GcProtect gp(input);
  LispObject result = call("mapcar", {intern("list"), input});
  GcProtect gr(result);
  ASSERT_EQ(list_length(result), n);
  std::int32_t i = 0;
  for (LispObject c = result, in = input; c != NIL; c = cdr_ref(c), in = cdr_ref(in), ++i) {
    LispObject e = car_ref(c);
    ASSERT_TRUE(consp(e)) << i;
    ASSERT_EQ(car_ref(e), car_ref(in)) << i;
    ASSERT_EQ(cdr_ref(e), NIL) << i;
    ASSERT_EQ(text_of(car_ref(e)), std::to_string(i));
  }
}

}  // namespace
