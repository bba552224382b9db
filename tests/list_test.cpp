// The list library: predicates and accessors, constructors, length and
// indexing, copying and concatenation, search, reversal and removal, tconc,
// merge and sort, the printed form, and the conventions every walker
// shares (list cells, "bad list:", the break poll, protection of partial
// results).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/llist.h"
#include "kern/fns/lvector.h"
#include "kern/io/print.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/location.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// ---- test data -------------------------------------------------------------

// Objects a test holds across the allocations that build its data.
LispObject pins[256];
// Registers the array with the collector, so an object in a slot stays alive across later
// allocations. The slots in use are those below pin_count.
GC_PROTECT_BLOCK(pins, 256);
int pin_count = 0;

// Returns its argument so that calls nest, as in pin(call(...)). When all 256 slots are taken the
// expectation fails and the object comes back unpinned, instead of being written past the end of
// the array.
LispObject pin(LispObject o) {
  EXPECT_LT(pin_count, 256);
  if (pin_count < 256) pins[pin_count++] = o;
  return o;
}

LispObject num(std::int32_t v) { return make_fixnum(v); }

// Reads the notation of the tables: integers, symbols, "strings", nil,
// (lists) with an optional ". tail", and #w(...) for a list whose cells
// are weak conses.
class Notation {
 public:
  // Keeps the pointer without copying, so the text must outlive the reader. Input has to be well
  // formed: every "(" and every opening quote needs its partner.
  explicit Notation(const char* text) : p_(text) {}

  // Reads one object from p_ and leaves p_ just past it, which is what lets read_list call it once
  // per element. Lists recur through read_list, so nesting is as deep as the text asks.
  LispObject read() {
    skip_blanks();
    if (*p_ == '(') {
      ++p_;
      return read_list();
    }
    // Has to be tested before the token branch. "(" is a delimiter there, so #w would otherwise
    // come out as a symbol followed by an ordinary list.
    if (std::strncmp(p_, "#w(", 3) == 0) {
      p_ += 3;
      return weaken(read_list());
    }
    if (*p_ == '"') {
      // There are no escapes: the string ends at the next quote. For "ab" the closing quote is 3
      // past p_, so the length is 3 - 1 = 2.
      const char* end = std::strchr(p_ + 1, '"');
      LispObject s = make_string_copy(p_ + 1, static_cast<std::int32_t>(end - p_ - 1));
      p_ = end + 1;
      return s;
    }
    const char* start = p_;
    while (*p_ && !delimiter(*p_)) ++p_;
    std::string token(start, p_);
    char* stop = nullptr;
    long v = std::strtol(token.c_str(), &stop, 10);
    // A token is a number only if strtol consumes all of it: -1 becomes a fixnum, while a token
    // such as 1a stops at the letter and is interned as a symbol.
    if (!token.empty() && *stop == '\0') return num(static_cast<std::int32_t>(v));
    // Mapped to the constant directly, so an argument written nil is the same object the tests
    // compare with NIL.
    if (token == "nil") return NIL;
    return intern(token.c_str());
  }

 private:
  static bool delimiter(char c) { return c == ' ' || c == '(' || c == ')'; }
  void skip_blanks() {
    while (*p_ == ' ') ++p_;
  }

  // Entered with p_ just past "(" and left just past the matching ")". Elements are added in
  // reading order.
  LispObject read_list() {
    ListBuilder b;
    for (;;) {
      skip_blanks();
      if (*p_ == ')') {
        ++p_;
        return b.finish();
      }
      // The dot counts as a tail marker only when a blank follows, so a token that merely begins
      // with a dot is still read as an element. The tail may be any object: (1 . #w(2 3)) is one
      // cons whose cdr is a weak cell.
      if (p_[0] == '.' && p_[1] == ' ') {
        ++p_;
        LispObject tail = read();
        skip_blanks();
        ++p_;  // ")"
        return b.finish(tail);
      }
      b.add(read());
    }
  }

  // The same elements and tail on weak-cons cells.  The elements are pinned:
  // a weak car alone would let the collector clear them.
  static LispObject weaken(LispObject list) {
    // The weak cells are made from the last to the first, because each needs its cdr ready. Both
    // the source list and the part already built stay protected, since every wcons may collect.
    LispObject result = NIL;
    GcProtect gp(list, result);
    std::vector<LispObject> cars;
    LispObject p = list;
    // Walks true conses only. Whatever follows the last of them, an atom or cells that are already
    // weak, is kept unchanged as the tail. Each element uses up one pin slot.
    for (; consp(p); p = cdr_ref(p)) cars.push_back(pin(car_ref(p)));
    result = p;
    for (auto i = cars.rbegin(); i != cars.rend(); ++i) result = wcons(*i, result);
    return result;
  }

  const char* p_;
};

// Reads one object from the notation and pins it, so its result can be held in a plain local for
// the rest of the test, or of the table row when run calls it.
LispObject L(const char* text) { return pin(Notation(text).read()); }

// n + cycle cells holding 0, 1, ...; the last points back to cell n.
LispObject circular(int n, int cycle) {
  // With n = 1 and cycle = 2 the cells hold 0, 1, 2 and the last one points back to the cell
  // holding 1, so a walk sees 0 1 2 1 2 and so on. The cycle must be at least 1, or cells[n] would
  // lie past the end.
  std::vector<LispObject> cells;
  LispObject head = NIL;
  GcProtect gp(head);
  for (int i = n + cycle - 1; i >= 0; --i) head = cons(num(i), head);
  // Runs before the circle is closed. Afterwards this loop would never meet NIL.
  for (LispObject p = head; p != NIL; p = cdr_ref(p)) cells.push_back(p);
  cdr_ref(cells.back()) = cells[n];
  return pin(head);
}

// The printed value, or "error: " and the message.
std::string outcome(const char* fn, const std::vector<LispObject>& args) {
  // Printing happens inside the guarded lambda too, so an error raised by the printer is reported
  // like one raised by the function. An empty message from error_of means that nothing was
  // signalled.
  std::string value;
  std::string error = error_of([&] { value = printed(call(fn, args)); });
  return error.empty() ? value : "error: " + error;
}

// A table row: a function, its arguments in the notation, and the printed
// value or error it must give.
struct Case {
  // The function is named by its Lisp name and looked up at call time. An empty args vector means
  // a call without arguments, which the "too few arguments" rows use.
  const char* fn;
  std::vector<const char*> args;
  const char* expected;
};

// Gives the failing row in readable form, for example "eqcar (a b) a".
std::string describe(const Case& c) {
  std::string d = c.fn;
  for (const char* a : c.args) d += std::string(" ") + a;
  return d;
}

// The cells along the cdrs, and every cons reachable through cars and cdrs.
std::vector<LispObject> spine(LispObject list) {
  // Collects cells in order, so comparing two spines compares identity and order, not contents. A
  // dotted tail is not part of the result, and a circular list must not be passed because the loop
  // would not end.
  std::vector<LispObject> cells;
  for (; list_cell_p(list); list = cdr_ref(list)) cells.push_back(list);
  return cells;
}
// Stops at a cons it has already entered, so shared structure and circles end the walk. It recurs
// on cars and loops on cdrs, which keeps the recursion as deep as the nesting rather than as long
// as the list. Weak cells fail consp and are not followed.
void all_conses(LispObject x, std::set<LispObject>& out) {
  for (; consp(x) && out.insert(x).second; x = cdr_ref(x)) all_conses(car_ref(x), out);
}
// Only conses count. Two structures that hold the same string or symbol still share nothing in
// this sense.
bool share_a_cons(LispObject a, LispObject b) {
  std::set<LispObject> ca, cb;
  all_conses(a, ca);
  all_conses(b, cb);
  return std::any_of(ca.begin(), ca.end(), [&](LispObject c) { return cb.count(c) != 0; });
}

// Predicates for sort and merge: fixnums, and the fixnum cars of pairs.
LispObject less_fixnum(LispObject a, LispObject b) { return lisp_bool(fixnum_value(a) < fixnum_value(b)); }
// Looks at the key alone, so two pairs with equal keys compare false both ways. The stability
// checks tell such pairs apart by their cdrs.
LispObject less_car(LispObject a, LispObject b) {
  return lisp_bool(fixnum_value(car_ref(a)) < fixnum_value(car_ref(b)));
}
// Collects before every comparison, so any cell the sort holds without
// protection is reclaimed and its contents lost.
LispObject less_collecting(LispObject a, LispObject b) {
  collect_forced("list test");
  return less_fixnum(a, b);
}

// Every test begins and ends with an empty pin array, so no test keeps another's objects alive or
// inherits its used slots.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override { unpin(); }
  void TearDown() override { unpin(); }
  static void unpin() {
    // Resetting the count alone would leave the old objects reachable through the array, so the
    // slots are cleared as well.
    for (int i = 0; i < pin_count; ++i) pins[i] = NIL;
    pin_count = 0;
  }
  // Runs the rows in order and goes on after a mismatch, naming the row that failed.
  void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Only the pins added by this row are released afterwards; those the test made before
      // calling run stay. Without this, a long table would run through the 256 slots.
      int mark = pin_count;
      std::vector<LispObject> args;
      for (const char* a : c.args) args.push_back(L(a));
      EXPECT_EQ(outcome(c.fn, args), c.expected) << describe(c);
      while (pin_count > mark) pins[--pin_count] = NIL;
    }
  }
};

}  // namespace

// Makes the C++ predicates callable under Lisp names, so sort and merge receive them as the
// interned symbol, like any other function argument.
LISP_SUBR("_listtest-less", less_fixnum);
LISP_SUBR("_listtest-less-car", less_car);
LISP_SUBR("_listtest-less-collecting", less_collecting);

// ---- predicates and accessors ----------------------------------------------

TEST_F(ListTest, Predicates) {
  // A weak cons prints like a list but answers nil to consp and listp and T to atom. endp accepts
  // it as a cell all the same, and signals only for something that is neither nil nor a cell.
  // eqcar treats nil as having a nil car, but gives nil for other atoms even when both arguments
  // are the same.
  run({
      {"consp", {"(1)"}, "T"},     {"consp", {"nil"}, "nil"},  {"consp", {"#w(1)"}, "nil"},
      {"consp", {"5"}, "nil"},     {"listp", {"nil"}, "T"},    {"listp", {"(1 . 2)"}, "T"},
      {"listp", {"#w(1)"}, "nil"}, {"listp", {"a"}, "nil"},    {"atom", {"(1)"}, "nil"},
      {"atom", {"#w(1)"}, "T"},    {"atom", {"nil"}, "T"},     {"atom", {"\"s\""}, "T"},
      {"endp", {"nil"}, "T"},      {"endp", {"(1)"}, "nil"},   {"endp", {"#w(1)"}, "nil"},
      {"endp", {"5"}, "error: bad list: 5"},
      {"eqcar", {"(a b)", "a"}, "T"}, {"eqcar", {"(a b)", "b"}, "nil"}, {"eqcar", {"nil", "nil"}, "T"},
      {"eqcar", {"nil", "a"}, "nil"}, {"eqcar", {"5", "5"}, "nil"},   {"eqcar", {"(nil)", "nil"}, "T"},
      {"eqcar", {"((1))", "(1)"}, "nil"},  // eq, not equal
  });
}

TEST_F(ListTest, CarCdrAndTwoStepAccessors) {
  // The car and cdr of nil are nil, so (cddr '(1)) is nil rather than an error. In the weak-cons
  // row the message shows (1) because weak cells print as ordinary lists.
  run({
      {"car", {"nil"}, "nil"},
      {"car", {"(1 2)"}, "1"},
      {"cdr", {"(1 2)"}, "(2)"},
      {"car", {"5"}, "error: bad argument type: listp 5"},
      {"cdr", {"#w(1)"}, "error: bad argument type: listp (1)"},
      {"caar", {"((1 . 2))"}, "1"},
      {"cdar", {"((1 . 2))"}, "2"},
      {"cadr", {"(1 2)"}, "2"},
      {"cddr", {"(1 2 3)"}, "(3)"},
      {"cddr", {"(1)"}, "nil"},
      {"caar", {"nil"}, "nil"},
      {"cadr", {"(1 . 2)"}, "error: bad argument type: listp 2"},
      {"caar", {"(1)"}, "error: bad argument type: listp 1"},
      {"cadr", {"a"}, "error: bad argument type: listp a"},  // the first non-list, passed on
  });
}

// A full binary tree numbered like a heap (car of node k is 2k, cdr 2k+1)
// shows every one of the 24 long accessors take its letters in the right
// order.
TEST_F(ListTest, EveryLongAccessorFollowsItsName) {
  // Interior nodes are conses and only the leaves carry their number. The car half is protected
  // while the cdr half is built, since that recursion allocates.
  struct Tree {
    static LispObject build(int depth, int k) {
      if (depth == 0) return num(k);
      LispObject a = build(depth - 1, 2 * k);
      GcProtect gp(a);
      return cons(a, build(depth - 1, 2 * k + 1));
    }
  };
  // Depth 4 gives leaves 16 to 31. cadddr goes from 1 to 3, 7, 15 and then 30, so it must answer
  // 30; a swapped letter would end at another leaf.
  LispObject tree = pin(Tree::build(4, 1));
  int tested = 0;
  // Three letters give 8 names and four give 16, which make up the 24 counted at the end.
  for (int letters = 3; letters <= 4; ++letters) {
    for (int bits = 0; bits < (1 << letters); ++bits) {
      std::string name = "c";
      // Bit 0 is the letter next to the final "r", so the name is spelled from the highest bit
      // down. With three letters, bits = 3 (binary 011) spells caddr.
      for (int i = letters - 1; i >= 0; --i) name += (bits >> i & 1) ? 'd' : 'a';
      name += "r";
      LispObject expected = tree;  // the letter next to "r" is applied first
      // Runs from bit 0 upwards, the reverse of the spelling loop. For caddr that is cdr, cdr,
      // car.
      for (int i = 0; i < letters; ++i) expected = (bits >> i & 1) ? cdr_ref(expected) : car_ref(expected);
      EXPECT_EQ(call(name.c_str(), {tree}), expected) << name;
      ++tested;
    }
  }
  EXPECT_EQ(tested, 24);
}

TEST_F(ListTest, LongAccessorsStopAtNilAndNameTheNonCons) {
  // The error names the object on which the walk got stuck, not the original argument: caddr of (1
  // . 2) steps to 2 and cannot go on from there. Unlike the two-step accessors, these messages
  // carry no listp.
  run({
      {"caddr", {"(1 . 2)"}, "error: bad argument type: 2"},
      {"caddr", {"(1 2 3)"}, "3"},
      {"cdddr", {"(1 2)"}, "nil"},
      {"caaar", {"nil"}, "nil"},
      {"cadddr", {"(1 2 3 4)"}, "4"},
      {"cddddr", {"(1 2 3 4 5)"}, "(5)"},
      {"caadr", {"(1 (2 3))"}, "2"},
      {"caadr", {"(1 2)"}, "error: bad argument type: 2"},
      {"cadar", {"#w((1 2))"}, "error: bad argument type: ((1 2))"},  // a weak cons is no cons here
      {"cdddr", {"\"s\""}, "error: bad argument type: \"s\""},
  });
}

// rplaca and rplacd answer the cell they changed, setcar and setcdr the value they stored. The
// identity checks against c also show that no new cell was made.
TEST_F(ListTest, FieldSettersAnswerCellOrValue) {
  LispObject c = L("(1 . 2)");
  EXPECT_EQ(call("rplaca", {c, num(3)}), c);
  EXPECT_EQ(call("rplacd", {c, num(4)}), c);
  EXPECT_EQ(printed(c), "(3 . 4)");
  EXPECT_EQ(call("setcar", {c, num(5)}), num(5));
  EXPECT_EQ(call("setcdr", {c, NIL}), NIL);
  EXPECT_EQ(printed(c), "(5)");
  // Reading the car of nil is allowed, but nil has no slot to write, so all four setters refuse
  // it. They refuse weak cells as well.
  for (const char* fn : {"rplaca", "rplacd", "setcar", "setcdr"}) {
    EXPECT_EQ(outcome(fn, {NIL, num(1)}), "error: bad argument type: consp nil") << fn;
    EXPECT_EQ(outcome(fn, {L("#w(1)"), num(1)}), "error: bad argument type: consp (1)") << fn;
  }
}

TEST_F(ListTest, CellLocationsReadAndWriteTheSlots) {
  LispObject c = L("(1 . 2)");
  // A location stands for the slot itself and not for the value found there. The cell is never
  // written directly below, so printing (6 . 7) shows that both stores went through the locations.
  LispObject car_loc = pin(call("car&", {c}));
  LispObject cdr_loc = pin(call("cdr&", {c}));
  EXPECT_EQ(call("location-value", {car_loc}), num(1));
  EXPECT_EQ(call("location-value", {cdr_loc}), num(2));
  EXPECT_EQ(call("location-owner", {car_loc}), c);
  call("location-value<-", {cdr_loc, num(7)});
  call("location-value<-", {car_loc, num(6)});
  EXPECT_EQ(printed(c), "(6 . 7)");
  run({
      {"car&", {"5"}, "error: bad argument type: consp 5"},
      {"cdr&", {"#w(1)"}, "error: bad argument type: consp (1)"},
      {"car&", {}, "error: too few arguments"},
      {"cdr&", {"(1)", "(2)"}, "error: too many arguments"},
  });
}

// ---- constructors ------------------------------------------------------------

TEST_F(ListTest, Constructors) {
  // list* uses its last argument as the tail: 1, 2 and (3 4) give (1 2 3 4), and a single argument
  // comes back unchanged. acons insists on a list for its third argument, although a plain dotted
  // pair could hold an atom there. make-list fills with nil when no element is given.
  run({
      {"ncons", {"a"}, "(a)"},
      {"xcons", {"1", "2"}, "(2 . 1)"},
      {"acons", {"k", "v", "((a . 1))"}, "((k . v) (a . 1))"},
      {"acons", {"k", "v", "nil"}, "((k . v))"},
      {"acons", {"k", "v", "5"}, "error: bad argument type: listp 5"},
      {"list", {}, "nil"},
      {"list", {"1", "(2)", "nil"}, "(1 (2) nil)"},
      {"list*", {}, "error: too few arguments"},
      {"list*", {"1"}, "1"},
      {"list*", {"1", "2"}, "(1 . 2)"},
      {"list*", {"1", "2", "(3 4)"}, "(1 2 3 4)"},
      {"make-list", {"3", "x"}, "(x x x)"},
      {"make-list", {"2"}, "(nil nil)"},
      {"make-list", {"0", "x"}, "nil"},
      {"make-list", {"-1"}, "error: bad argument value: non-negative: -1"},
      {"make-list", {"a"}, "error: bad argument type: fixnump: a"},
      {"make-list", {}, "error: too few arguments"},
      {"make-list", {"1", "2", "3"}, "error: too many arguments"},
  });
  EXPECT_EQ(outcome("ncons", {}), "error: too few arguments");
  EXPECT_EQ(outcome("xcons", {num(1), num(2), num(3)}), "error: too many arguments");
}

// ---- length and indexing -----------------------------------------------------

TEST_F(ListTest, LengthAndIndexing) {
  // length signals at a dotted tail where list-length answers nil, yet both refuse an argument
  // that is no list at all. nthcdr may land on an atom but not step beyond it: 1 step into (1 . 2)
  // gives 2, and 2 steps fail. nth past the end is nil, while nth<- signals because there is no
  // cell to store into. last counts cells, so a dotted tail stays attached to the final one.
  run({
      {"length", {"nil"}, "0"},
      {"length", {"(1 2 3)"}, "3"},
      {"length", {"(1 . #w(2 3))"}, "3"},  // weak-cons cells count
      {"length", {"(1 . 2)"}, "error: bad list: 2"},
      {"length", {"5"}, "error: bad argument type: listp 5"},
      {"list-length", {"(1 2)"}, "2"},
      {"list-length", {"nil"}, "0"},
      {"list-length", {"(1 . 2)"}, "nil"},
      {"list-length", {"5"}, "error: bad argument type: listp 5"},
      {"nthcdr", {"0", "(1 2)"}, "(1 2)"},
      {"nthcdr", {"2", "(1 2 3)"}, "(3)"},
      {"nthcdr", {"5", "(1 2)"}, "nil"},
      {"nthcdr", {"1", "(1 . 2)"}, "2"},
      {"nthcdr", {"2", "(1 . 2)"}, "error: bad list: 2"},
      {"nthcdr", {"-1", "(1)"}, "error: bad argument value: non-negative: -1"},
      {"nthcdr", {"a", "(1)"}, "error: bad argument type: fixnump: a"},
      {"nth", {"0", "(a b)"}, "a"},
      {"nth", {"1", "#w(a b)"}, "b"},
      {"nth", {"2", "(a b)"}, "nil"},
      {"nth", {"1", "(a . b)"}, "error: bad list: b"},
      {"nth<-", {"1", "(a b)", "x"}, "x"},
      {"nth<-", {"5", "(1 2)", "x"}, "error: bad argument value: list index out of range: 5"},
      {"nth<-", {"2", "(1 2)", "x"}, "error: bad argument value: list index out of range: 2"},
      {"nth<-", {"0", "nil", "x"}, "error: bad argument value: list index out of range: 0"},
      {"last", {"(1 2 3)"}, "(3)"},
      {"last", {"(1 2 3)", "2"}, "(2 3)"},
      {"last", {"(1 2 3)", "5"}, "(1 2 3)"},
      {"last", {"(1 2 3)", "0"}, "nil"},
      {"last", {"(1 2 . 3)"}, "(2 . 3)"},
      {"last", {"nil"}, "nil"},
      {"last", {"(1)", "-1"}, "error: bad argument value: non-negative: -1"},
      {"last", {"5"}, "error: bad argument type: listp 5"},
      {"last", {}, "error: too few arguments"},
      {"last", {"(1)", "1", "1"}, "error: too many arguments"},
  });
  // The table sees only the returned value; this checks that the list itself was changed.
  LispObject l = L("(a b c)");
  call("nth<-", {num(2), l, num(9)});
  EXPECT_EQ(printed(l), "(a b 9)");
}

// Every shape of circle: a cycle of 1 to 9 cells behind 0 to 9 others, so
// the two pointers meet at every relative position.
TEST_F(ListTest, CircularListsAreFoundAtAnyShape) {
  // n = 0 is a pure circle without a lead-in, and cycle = 1 is a cell whose cdr is itself. length
  // must signal for every shape and list-length must answer nil.
  for (int n = 0; n < 10; ++n) {
    for (int cycle = 1; cycle < 10; ++cycle) {
      LispObject c = circular(n, cycle);
      EXPECT_EQ(outcome("length", {c}), "error: circular list encountered") << n << "+" << cycle;
      EXPECT_EQ(call("list-length", {c}), NIL) << n << "+" << cycle;
      unpin();
    }
  }
  const std::int32_t n = gc_stress_interval != 0 ? 2001 : 100001;  // each cell collects under stress
  // The opposite case: a long straight list must be counted exactly and not taken for a circle.
  LispObject big = pin(call("make-list", {num(n)}));
  EXPECT_EQ(call("length", {big}), num(n));
  EXPECT_EQ(call("list-length", {big}), num(n));
}

// ---- copying and concatenation -----------------------------------------------

TEST_F(ListTest, CopyingAndConcatenation) {
  // append needs proper lists everywhere but in last place, where any object can be the tail; a
  // lone argument must still be a list. nconc follows a similar rule but returns a lone atom
  // unchanged, and a dotted list before the last argument is an error. subst compares the
  // top-level elements only, by equal: (1) is replaced, while the (1) inside ((1)) stays.
  run({
      {"copy-tree", {"((1 2) (3 . 4) . 5)"}, "((1 2) (3 . 4) . 5)"},
      {"copy-tree", {"a"}, "a"},
      {"copy-tree", {"(1 . #w(2))"}, "(1 2)"},
      {"append", {}, "nil"},
      {"append", {"(1)", "2"}, "(1 . 2)"},
      {"append", {"5"}, "error: bad argument type: listp 5"},
      {"append", {"(1 2)"}, "(1 2)"},
      {"append", {"(1)", "nil", "(2 3)", "(4)"}, "(1 2 3 4)"},
      {"append", {"nil", "5"}, "5"},
      {"append", {"#w(1 2)", "(3)"}, "(1 2 3)"},
      {"append", {"(1 . 2)", "(3)"}, "error: bad list: 2"},
      {"append", {"5", "(3)"}, "error: bad argument type: listp 5"},
      {"nconc", {}, "nil"},
      {"nconc", {"5"}, "5"},
      {"nconc", {"nil", "(1)", "nil", "(2)", "3"}, "(1 2 . 3)"},
      {"nconc", {"nil", "nil"}, "nil"},
      {"nconc", {"nil", "5"}, "5"},
      {"nconc", {"(1)", "5", "(2)"}, "error: bad argument type: listp 5"},
      {"nconc", {"(1)", "(2 . 3)", "(4)"}, "error: bad list: 3"},
      {"ldiff", {"(1 2 3)", "nil"}, "(1 2 3)"},
      {"ldiff", {"(1 2 3)", "(2 3)"}, "(1 2 3)"},  // equal, not eq: all of it
      {"ldiff", {"nil", "nil"}, "nil"},
      {"ldiff", {"5", "nil"}, "error: bad argument type: listp 5"},
      {"ldiff", {"(1)", "5"}, "error: bad argument type: listp 5"},
      {"ldiff", {"(1 . 2)", "nil"}, "error: bad list: 2"},
      {"subst", {"x", "(1)", "((1) 2 (1) ((1)))"}, "(x 2 x ((1)))"},
      {"subst", {"x", "1", "nil"}, "nil"},
      {"subst", {"x", "1", "5"}, "error: bad argument type: listp 5"},
      {"subst", {"x", "1", "(1 . 2)"}, "error: bad list: 2"},
  });
  // ldiff recognises the tail by identity, so it has to be given an actual cell of l. Passing l
  // itself leaves nothing in front of the tail.
  LispObject l = L("(1 2 3 4)");
  EXPECT_EQ(printed(call("ldiff", {l, cdr_ref(cdr_ref(l))})), "(1 2)");
  EXPECT_EQ(printed(call("ldiff", {l, l})), "nil");
}

TEST_F(ListTest, CopiesShareNoCellWithTheirSource) {
  LispObject tree = L("((1 (2)) (3 . 4) 5 . 6)");
  // Equal contents alone would also hold if the source itself were returned, so the absence of
  // common conses is checked separately.
  LispObject copy = pin(call("copy-tree", {tree}));
  EXPECT_TRUE(lisp_equal(copy, tree));
  EXPECT_FALSE(share_a_cons(copy, tree));
  LispObject s = L("(\"a\" . \"b\")");
  LispObject scopy = pin(call("copy-tree", {s}));
  EXPECT_EQ(car_ref(scopy), car_ref(s));  // atoms are shared
  EXPECT_EQ(cdr_ref(scopy), cdr_ref(s));

  LispObject a = L("(1 2)"), b = L("(3 4)"), c = L("(5)");
  LispObject ab = pin(call("append", {a, b, c}));
  EXPECT_EQ(printed(ab), "(1 2 3 4 5)");
  ASSERT_EQ(spine(ab).size(), 5u);
  // Index 4 is the fifth cell, after the four copied ones that hold 1 to 4.
  EXPECT_EQ(spine(ab)[4], c);  // the last argument is the tail itself
  EXPECT_FALSE(share_a_cons(call("ldiff", {ab, c}), a));
  EXPECT_EQ(printed(a), "(1 2)");
  EXPECT_EQ(printed(b), "(3 4)");

  for (const char* fn : {"reverse", "remove", "remq"}) {
    std::vector<LispObject> args = {L("(1 2 3)")};
    // remove and remq take the item before the list and reverse takes only the list, so the list
    // is args.back() in each case.
    if (std::strcmp(fn, "reverse") != 0) args.insert(args.begin(), num(9));
    LispObject out = pin(call(fn, args));
    EXPECT_FALSE(share_a_cons(out, args.back())) << fn;  // a copy even when nothing is removed
  }
  LispObject sub = L("(1 2 3)");
  // 9 does not occur in the list, so nothing is replaced, and subst must still build new cells.
  EXPECT_FALSE(share_a_cons(pin(call("subst", {num(0), num(9), sub})), sub));
}

// ---- destructive functions -------------------------------------------------------

TEST_F(ListTest, DestructiveFunctionsRelinkOnlyTheirOwnCells) {
  LispObject a = L("(1 2)"), b = L("(3)"), c = L("(4 5)");
  // The cells are recorded before the call, because afterwards the cdrs no longer describe the
  // original lists.
  std::vector<LispObject> before = spine(a), bc = spine(b), cc = spine(c);
  before.insert(before.end(), bc.begin(), bc.end());
  before.insert(before.end(), cc.begin(), cc.end());
  LispObject joined = call("nconc", {NIL, a, b, NIL, c});
  // The leading NIL is skipped, so the result is the first list that has cells.
  EXPECT_EQ(joined, a);
  EXPECT_EQ(spine(joined), before);

  LispObject r = L("(1 2 3 4)");
  std::vector<LispObject> cells = spine(r);
  LispObject rev = pin(call("nreverse", {r}));
  std::vector<LispObject> reversed(cells.rbegin(), cells.rend());
  EXPECT_EQ(spine(rev), reversed);
  EXPECT_EQ(printed(rev), "(4 3 2 1)");

  LispObject t = L("(x y)");
  LispObject s = L("(1 2)");
  std::vector<LispObject> sc = spine(s);
  // Turns s around in place and hangs t behind it: (1 2) onto (x y) gives (2 1 x y). The cell that
  // held 2 now comes first, followed by the one that held 1 and then the untouched first cell of
  // t.
  LispObject recon = pin(call("nreconc", {s, t}));
  EXPECT_EQ(printed(recon), "(2 1 x y)");
  EXPECT_EQ(spine(recon)[0], sc[1]);
  EXPECT_EQ(spine(recon)[1], sc[0]);
  EXPECT_EQ(spine(recon)[2], t);

  LispObject d = L("(1 2 1 3 1)");
  std::vector<LispObject> dc = spine(d);
  LispObject kept = call("delq", {num(1), d});
  // The first cell is among those removed, so the result starts at dc[1], and a caller has to use
  // the returned list rather than the old head.
  EXPECT_EQ(spine(kept), (std::vector<LispObject>{dc[1], dc[3]}));
  LispObject e = L("((1) 2 (1))");
  std::vector<LispObject> ec = spine(e);
  // The (1) passed here is a fresh object, so this match depends on equal where delq would find
  // nothing.
  EXPECT_EQ(spine(call("delete", {L("(1)"), e})), (std::vector<LispObject>{ec[1]}));
  EXPECT_EQ(printed(call("delete", {num(1), L("#w(1 2 1)")})), "(2)");  // weak cells are unlinked too
  EXPECT_EQ(call("delq", {num(1), L("(1 1)")}), NIL);
}

TEST_F(ListTest, ReversalAndRemoval) {
  // The reversing functions and remove accept conses only, so a weak cell in the list is reported
  // as a bad list, although length and append walk through it. The second argument of revappend
  // and nreconc may be any object, since it just becomes the tail. remove compares by equal and
  // remq by eq, and both signal at a dotted tail.
  run({
      {"reverse", {"(1 2 3)"}, "(3 2 1)"},
      {"reverse", {"nil"}, "nil"},
      {"reverse", {"(1 . 2)"}, "error: bad list: 2"},
      {"reverse", {"(1 . #w(2))"}, "error: bad list: (2)"},  // conses only
      {"revappend", {"(1 2)", "(3)"}, "(2 1 3)"},
      {"revappend", {"nil", "5"}, "5"},
      {"revappend", {"(1 . 2)", "nil"}, "error: bad list: 2"},
      {"nreverse", {"(1)"}, "(1)"},
      {"nreverse", {"nil"}, "nil"},
      {"nreverse", {"#w(1)"}, "error: bad list: (1)"},
      {"nreverse", {"(1 2 . 3)"}, "error: bad list: 3"},
      {"remq", {"1", "(1 . 2)"}, "error: bad list: 2"},
      {"nreconc", {"(1 2)", "3"}, "(2 1 . 3)"},
      {"nreconc", {"(1 2 . 4)", "3"}, "error: bad list: 4"},
      {"remove", {"(1)", "((1) 2 (1))"}, "(2)"},
      {"remove", {"9", "(1 2)"}, "(1 2)"},
      {"remove", {"1", "(1 . 2)"}, "error: bad list: 2"},
      {"remove", {"1", "#w(1 2)"}, "error: bad list: (1 2)"},
      {"remq", {"(1)", "((1) 2)"}, "((1) 2)"},  // eq: a fresh (1) is another object
      {"remq", {"a", "(a b a)"}, "(b)"},
      {"delete", {"1", "(1 . 2)"}, "error: bad list: 2"},
      {"delq", {"a", "(b a . c)"}, "error: bad list: c"},
      {"delete", {"\"s\"", "(\"s\" 1)"}, "(1)"},
      {"remove", {"1"}, "error: too few arguments"},
      {"delq", {"1", "nil", "nil"}, "error: too many arguments"},
  });
}

// nreverse relinks as it walks; when the walk cannot finish, at a dotted
// tail or when the break poll jumps out, the caller's list is left whole.
TEST_F(ListTest, InterruptedNreverseLeavesTheListWhole) {
  LispObject l = L("(1 2 3 4 . 5)");
  // Recorded so that the check after the error covers cell identity and order as well as the
  // printed contents.
  std::vector<LispObject> cells = spine(l);
  EXPECT_EQ(outcome("nreverse", {l}), "error: bad list: 5");
  EXPECT_EQ(printed(l), "(1 2 3 4 . 5)");
  EXPECT_EQ(spine(l), cells);

  LispObject big = pin(call("make-list", {num(2000)}));
  cells = spine(big);
  // A reported break makes the next poll jump out. With 2000 cells that happens partway through
  // the walk, after some links have already been turned. The counter is set back to 0 right after
  // the call, or later walks would be stopped too.
  testhost::set_usrbrk(1);
  EXPECT_EQ(outcome("nreconc", {big, num(1)}), "error: unhandled keyboard interrupt");
  testhost::set_usrbrk(0);
  EXPECT_EQ(spine(big), cells);
  // The spine check cannot see what the last cdr holds when it is an atom, so this makes sure that
  // the new tail 1 was not left there.
  EXPECT_EQ(cdr_ref(cells.back()), NIL);
}

// ---- search ----------------------------------------------------------------------

TEST_F(ListTest, Search) {
  // position compares by equal and posq by eq; posn is in between, matching strings by content but
  // not lists. adjoin adds (1) even though an equal list is present, and it requires true conses.
  // The association functions signal at an entry that is not a pair, nil included, and name the
  // rest of the list from that entry on: ((a . 1) 5) reports (5).
  run({
      {"member", {"(1)", "((1) 2)"}, "((1) 2)"},
      {"member", {"\"b\"", "(\"a\" \"b\")"}, "(\"b\")"},
      {"member", {"3", "(1 2)"}, "nil"},
      {"member", {"3", "(1 . 2)"}, "error: bad list: 2"},
      {"member", {"2", "#w(1 2)"}, "(2)"},
      {"memq", {"b", "(a b c)"}, "(b c)"},
      {"memq", {"(1)", "((1))"}, "nil"},
      {"memq", {"a", "5"}, "error: bad list: 5"},
      {"position", {"(1)", "(0 (1))"}, "1"},
      {"position", {"9", "(0 1)"}, "nil"},
      {"position", {"9", "(0 . 1)"}, "error: bad list: 1"},
      {"posn", {"(1)", "((1))"}, "nil"},
      {"posn", {"\"s\"", "(1 \"s\")"}, "1"},
      {"posn", {"#w(1)", "(#w(1))"}, "nil"},
      {"posq", {"b", "(a b)"}, "1"},
      {"posq", {"c", "(a b)"}, "nil"},
      {"posq", {"c", "(a . b)"}, "error: bad list: b"},
      {"posn", {"c", "(a . b)"}, "error: bad list: b"},
      {"adjoin", {"a", "(a b)"}, "(a b)"},
      {"adjoin", {"c", "(a b)"}, "(c a b)"},
      {"adjoin", {"(1)", "((1))"}, "((1) (1))"},
      {"adjoin", {"a", "nil"}, "(a)"},
      {"adjoin", {"a", "5"}, "error: bad argument type: listp 5"},
      {"adjoin", {"a", "#w(b)"}, "error: bad argument type: listp (b)"},
      {"adjoin", {"a", "(b . c)"}, "error: bad list: c"},
      {"assoc", {"(1)", "((a . 1) ((1) . 2))"}, "((1) . 2)"},
      {"assoc", {"z", "((a . 1))"}, "nil"},
      {"assq", {"b", "((a . 1) (b . 2))"}, "(b . 2)"},
      {"assq", {"x", "(nil (x . 1))"}, "error: bad association list: (nil (x . 1))"},
      {"assq", {"x", "((a . 1) 5)"}, "error: bad association list: (5)"},
      {"assq", {"x", "((a . 1) . 5)"}, "error: bad association list: 5"},
      {"assq", {"a", "((a . 1) . 5)"}, "(a . 1)"},  // entries after the answer are not looked at
      {"assoc", {"x", "5"}, "error: bad association list: 5"},
      {"rassoc", {"(2)", "((a . 1) (b 2))"}, "(b 2)"},
      {"rassoc", {"3", "((a . 1) b)"}, "error: bad association list: (b)"},
      {"member", {"1"}, "error: too few arguments"},
      {"position", {"1", "nil", "nil"}, "error: too many arguments"},
      {"posn", {"1"}, "error: too few arguments"},
      {"assoc", {"1"}, "error: too few arguments"},
      {"assq", {"1", "nil", "nil"}, "error: too many arguments"},
      {"rassoc", {}, "error: too few arguments"},
  });
  EXPECT_EQ(outcome("memq", {num(1)}), "error: too few arguments");  // nsubr count check
}

// ---- tconc ---------------------------------------------------------------------------

TEST_F(ListTest, TconcQueues) {
  // The queue is a cons whose car is the list and whose cdr is the last cell of that list, so an
  // element is added without a walk. Passing nil creates it; with a single element both halves are
  // the same cell, which the next line checks.
  LispObject tc = pin(call("tconc", {NIL, num(1)}));
  EXPECT_EQ(car_ref(tc), cdr_ref(tc));
  EXPECT_EQ(call("tconc", {tc, num(2)}), tc);
  EXPECT_EQ(call("lconc", {tc, L("(3 4)")}), tc);
  EXPECT_EQ(call("tconc", {tc, num(5)}), tc);
  EXPECT_EQ(printed(car_ref(tc)), "(1 2 3 4 5)");
  // The invariant must hold after splicing as well: lconc has to move the cdr to the last cell of
  // what it added, or the 5 would have gone to the wrong place.
  EXPECT_EQ(cdr_ref(tc), call("last", {car_ref(tc)}));

  // A cons of nil and nil is the empty queue. Appending nil leaves it as it is. After adding 1
  // both halves are the cell (1), which prints as ((1) 1).
  LispObject empty = L("(nil)");
  EXPECT_EQ(call("lconc", {empty, NIL}), empty);
  EXPECT_EQ(call("tconc", {empty, num(1)}), empty);
  EXPECT_EQ(printed(empty), "((1) 1)");
  LispObject spliced = L("(7 8)");
  LispObject tc2 = pin(call("lconc", {NIL, spliced}));
  EXPECT_EQ(car_ref(tc2), spliced);  // the list itself becomes part of the queue
  EXPECT_EQ(cdr_ref(tc2), cdr_ref(spliced));
  // The two halves must be both nil or both cells; (nil . 1) and ((1) . 2) each break that. lconc
  // also needs a proper list to find its last cell, so (1 . 2) is refused.
  run({
      {"lconc", {"nil", "nil"}, "(nil)"},
      {"tconc", {"5", "1"}, "error: bad argument type: tconc structure: 5"},
      {"tconc", {"(nil . 1)", "1"}, "error: bad argument type: tconc structure: (nil . 1)"},
      {"tconc", {"((1) . 2)", "1"}, "error: bad argument type: tconc structure: ((1) . 2)"},
      {"lconc", {"(1 . 2)", "(1)"}, "error: bad argument type: tconc structure: (1 . 2)"},
      {"lconc", {"nil", "5"}, "error: bad argument type: listp 5"},
      {"lconc", {"(nil)", "(1 . 2)"}, "error: bad list: 2"},
  });
}

// ---- merge and sort --------------------------------------------------------------

TEST_F(ListTest, MergeRule) {
  // Two eq elements that meet at the heads are merged into one. Small integers with the same value
  // are eq, which is why (1 2) and (1 3) give (1 2 3).
  LispObject less = intern("_listtest-less");
  auto merged = [&](const char* a, const char* b) { return outcome("merge", {L(a), L(b), less}); };
  EXPECT_EQ(merged("(1 2)", "(1 3)"), "(1 2 3)");  // the 1 of the first list is dropped
  EXPECT_EQ(merged("(1 3 5)", "(2 4 6)"), "(1 2 3 4 5 6)");
  EXPECT_EQ(merged("nil", "(1 2)"), "(1 2)");
  EXPECT_EQ(merged("(1 2)", "nil"), "(1 2)");
  EXPECT_EQ(merged("(1 . 2)", "(1)"), "error: bad list: 2");
  EXPECT_EQ(merged("(1)", "(2 . 3)"), "error: bad list: 3");
  // The check covers the first list even though the second is empty and there is nothing to merge.
  EXPECT_EQ(outcome("merge", {circular(1, 2), NIL, less}), "error: circular list encountered");
  EXPECT_EQ(outcome("merge", {NIL, NIL}), "error: too few arguments");

  // Equal elements that are different objects: those of the first list
  // come first.
  LispObject a = L("((1 . a) (2 . a))"), b = L("((1 . b) (2 . b))");
  // The pairs with equal keys are separate objects, so none of them is dropped, unlike the
  // integers above.
  EXPECT_EQ(printed(call("merge", {a, b, intern("_listtest-less-car")})), "((1 . a) (1 . b) (2 . a) (2 . b))");
}

TEST_F(ListTest, SortEdgeCases) {
  LispObject less = intern("_listtest-less");
  run({
      {"sort", {"nil", "_listtest-less"}, "nil"},
      {"sort", {"(3)", "_listtest-less"}, "(3)"},
      {"sort", {"(3 1 2)", "_listtest-less"}, "(1 2 3)"},
      {"sort", {"(2 2)", "_listtest-less"}, "(2)"},  // eq heads meet: one is dropped
      {"sort", {"(1 . 2)", "_listtest-less"}, "error: bad list: 2"},
      {"sort", {"5", "_listtest-less"}, "error: bad argument type: listp 5"},
      {"sort", {"(1)"}, "error: too few arguments"},
  });
  // Must signal rather than loop for ever. A pure circle has no end at which splitting or counting
  // could stop.
  EXPECT_EQ(outcome("sort", {circular(0, 3), less}), "error: circular list encountered");
  EXPECT_EQ(printed(call("sort", {L("#w(3 1 2)"), less})), "(1 2 3)");
}

// Pairs (key . index) with many equal keys: the result holds every pair
// (distinct objects are never dropped), in key order, equal keys in their
// original order; the cells are the input's own.
TEST_F(ListTest, SortOfManyRandomKeysIsSortedAndStable) {
  const int n = gc_stress_interval != 0 ? 2000 : 100000;
  // The fixed seed gives the same keys on every run, so a failure can be repeated.
  std::mt19937 random(12345);
  LispObject list = NIL;
  GcProtect gp(list);
  // Consing onto the front while counting down makes the indexes rise from 0 along the list, so
  // original order means rising index. With 1000 possible keys, 100000 pairs give about 100 for
  // each key.
  for (int i = n - 1; i >= 0; --i) {
    LispObject pair = cons(num(static_cast<std::int32_t>(random() % 1000)), num(i));
    list = cons(pair, list);
  }
  std::set<LispObject> cells_before;
  for (LispObject c : spine(list)) cells_before.insert(c);
  list = call("sort", {list, intern("_listtest-less-car")});
  std::vector<LispObject> cells = spine(list);
  ASSERT_EQ(cells.size(), static_cast<std::size_t>(n));
  // Together with the size check this shows that no cell was lost, added or used twice: the sort
  // only relinked the input.
  EXPECT_EQ(std::set<LispObject>(cells.begin(), cells.end()), cells_before);
  for (std::size_t i = 1; i < cells.size(); ++i) {
    LispObject prev = car_ref(cells[i - 1]), cur = car_ref(cells[i]);
    std::int32_t pk = fixnum_value(car_ref(prev)), ck = fixnum_value(car_ref(cur));
    ASSERT_LE(pk, ck) << i;
    if (pk == ck) {
      // Strictly less, because the indexes are all different; a lower index after a higher one
      // within a key would mean the sort is not stable.
      ASSERT_LT(fixnum_value(cdr_ref(prev)), fixnum_value(cdr_ref(cur))) << i;
    }
  }

  // Plain integers: sorted, and each value kept (eq duplicates may drop).
  std::vector<std::int32_t> values;
  LispObject ints = NIL;
  GcProtect gp2(ints);
  for (int i = 0; i < n; ++i) {
    // The values run from -50000 to 49999, so negative numbers and repeats both occur.
    values.push_back(static_cast<std::int32_t>(random() % 100000) - 50000);
    ints = cons(num(values.back()), ints);
  }
  ints = call("sort", {ints, intern("_listtest-less")});
  std::vector<std::int32_t> out;
  for (LispObject c : spine(ints)) out.push_back(fixnum_value(car_ref(c)));
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
  // How many repeats survive depends on which of them meet as heads, so both sides are reduced to
  // distinct values before comparing. For 5 5 3 the sort may give (3 5) or (3 5 5), and either
  // becomes 3 5. unique drops only neighbours and so needs sorted input.
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<std::int32_t> distinct = out;
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(distinct, values);
}

// The predicate collects before every comparison: halves held only by the
// sort must survive with their contents.
TEST_F(ListTest, SortKeepsItsCellsAcrossCollections) {
  LispObject list = NIL;
  GcProtect gp(list);
  // 7919 and 200 have no common factor, so i * 7919 % 200 takes each value from 0 to 199 once, in
  // scattered order: 0, 119, 38 and so on. With no repeats, all 200 cells must survive.
  for (int i = 0; i < 200; ++i) list = cons(make_longnum(1000000000 + (i * 7919) % 200), list);
  list = call("sort", {list, intern("_listtest-less-collecting")});
  std::vector<LispObject> cells = spine(list);
  ASSERT_EQ(cells.size(), 200u);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The type is checked before the value is read, so an element whose storage was reclaimed and
    // reused shows up as a failure here. In sorted order cell i must hold 1000000000 + i.
    ASSERT_TRUE(longnump(car_ref(cells[i]))) << i;
    EXPECT_EQ(fixnum_value(car_ref(cells[i])), 1000000000 + static_cast<std::int32_t>(i)) << i;
  }
}

// ---- conventions shared by the walkers ------------------------------------------

// A reported break stops every walker within one poll interval: a list
// longer than that cannot be walked to its end.
TEST_F(ListTest, WalkersPollTheBreakCounter) {
  // big and twin are separate lists with equal contents, so equal has to walk them to answer. The
  // lists hold only 1s, and alist only (1 . 1), so a search for 2 cannot end early with a match.
  LispObject big = pin(call("make-list", {num(1200), num(1)}));
  LispObject twin = pin(call("make-list", {num(1200), num(1)}));
  LispObject alist = pin(call("make-list", {num(1200), L("(1 . 1)")}));
  // The rows share the same lists, so a function interrupted halfway must leave big long enough to
  // be walked by the next one.
  struct Walk {
    const char* fn;
    std::vector<LispObject> args;
  } walks[] = {
      {"length", {big}},           {"list-length", {big}},        {"nthcdr", {num(1199), big}},
      {"last", {big}},             {"copy-tree", {big}},          {"append", {big, NIL}},
      {"member", {num(2), big}},   {"memq", {num(2), big}},       {"position", {num(2), big}},
      {"posq", {num(2), big}},     {"assq", {num(2), alist}},     {"rassoc", {num(2), alist}},
      {"reverse", {big}},          {"nreverse", {big}},           {"remove", {num(2), big}},
      {"delq", {num(2), big}},     {"subst", {num(0), num(2), big}}, {"lconc", {NIL, big}},
      {"sort", {big, intern("_listtest-less")}}, {"equal", {big, twin}},
  };
  for (const Walk& w : walks) {
    // Set again for every row and cleared straight after the call, so each walker meets a pending
    // break of its own.
    testhost::set_usrbrk(1);
    EXPECT_EQ(outcome(w.fn, w.args), "error: unhandled keyboard interrupt") << w.fn;
    testhost::set_usrbrk(0);
  }
  testhost::set_usrbrk(1);
  // The printer is not called through a function name, so error_of is used directly and the
  // message has no "error: " prefix.
  EXPECT_EQ(error_of([&] { printed(big); }), "unhandled keyboard interrupt");
  testhost::set_usrbrk(0);
}

// Every builder under collections at each allocation: the elements are
// fresh objects that nothing else holds.
TEST_F(ListTest, BuildersKeepEveryElementUnderStress) {
  // Stays in force to the end of the test, so building the data and printing the results run under
  // it too.
  StressScope stress;
  // Builds ("0" "1" ...) from the back. Each string is reachable only through the list, so a cell
  // lost by a builder would lose its string as well.
  auto strings = [](int n) {
    LispObject l = NIL;
    GcProtect gp(l);
    for (int i = n - 1; i >= 0; --i) l = cons(make_string_copy(std::to_string(i).c_str()), l);
    return pin(l);
  };
  LispObject s = strings(40);
  const std::string expected = printed(s);
  EXPECT_EQ(printed(pin(copy_list(s))), expected);
  EXPECT_EQ(printed(pin(call("copy-tree", {s}))), expected);
  EXPECT_EQ(printed(pin(call("append", {s, NIL}))), expected);
  // The elements are strings, so the fixnum matches none of them and the whole list has to come
  // through the copy.
  EXPECT_EQ(printed(pin(call("remove", {num(1), s}))), expected);
  EXPECT_EQ(printed(pin(call("subst", {num(1), num(2), s}))), expected);
  EXPECT_EQ(printed(pin(call("ldiff", {s, NIL}))), expected);
  // Reversing twice restores the order. The inner result is pinned because the outer call
  // allocates while it reads it.
  EXPECT_EQ(printed(pin(call("reverse", {pin(call("reverse", {s}))}))), expected);
  auto str = [](const char* text) { return pin(make_string_copy(text)); };
  EXPECT_EQ(printed(pin(call("list", {str("a"), str("b"), str("c")}))), "(\"a\" \"b\" \"c\")");
  EXPECT_EQ(printed(pin(call("list*", {str("a"), str("b")}))), "(\"a\" . \"b\")");
  EXPECT_EQ(printed(pin(call("acons", {str("k"), str("v"), NIL}))), "((\"k\" . \"v\"))");
  // This string is passed without a pin, so the call itself must keep it alive while the cells are
  // made. The tconc calls below work the same way.
  EXPECT_EQ(printed(pin(call("make-list", {num(3), make_string_copy("x")}))), "(\"x\" \"x\" \"x\")");
  LispObject tc = pin(call("tconc", {NIL, make_string_copy("q")}));
  call("tconc", {tc, make_string_copy("r")});
  EXPECT_EQ(printed(car_ref(tc)), "(\"q\" \"r\")");
}

// The print rule of lists and vectors under *print-level* and
// *print-length*.
TEST_F(ListTest, PrintLevelAndLength) {
  // NIL in level or length means no limit. A length of 2 cuts (1 2 3 . 4), but (1 2 . 3) prints
  // whole because only an atom is left after two elements. Level counts nesting from 0 for the
  // outermost list: at level 2, ((1 (2)) 3) prints its first two depths and shows (2) as ( ... ).
  struct PrintCase {
    const char* text;
    LispObject level, length;
    const char* expected;
  } cases[] = {
      {"(1 2 3)", NIL, num(2), "(1 2 ... )"},
      {"(1 2 3)", NIL, num(3), "(1 2 3)"},
      {"(1 2 3)", NIL, num(0), "( ... )"},
      {"(1 2 . 3)", NIL, num(2), "(1 2 . 3)"},
      {"(1 2 3 . 4)", NIL, num(2), "(1 2 ... )"},
      {"(1 nil)", NIL, NIL, "(1 nil)"},
      {"((1 (2)) 3)", num(0), NIL, "( ... )"},
      {"((1 (2)) 3)", num(1), NIL, "(( ... ) 3)"},
      {"((1 (2)) 3)", num(2), NIL, "((1 ( ... )) 3)"},
      {"((1 (2)) 3)", num(3), NIL, "((1 (2)) 3)"},
      {"((1 2 3) 4 5)", num(2), num(2), "((1 2 ... ) 4 ... )"},
      {"#w(1 #w(2))", num(1), NIL, "(1 ( ... ))"},
      {"(1 . #w(2 3))", NIL, num(2), "(1 2 ... )"},
  };
  for (const PrintCase& c : cases) {
    // Both variables are bound for one row only and restored when the scopes end, so no limit
    // carries over to the next row.
    VarScope level(sym_print_level, c.level), length(sym_print_length, c.length);
    EXPECT_EQ(printed(L(c.text)), c.expected) << c.text;
  }
  LispObject v = pin(make_vector(3, num(7)));
  LispObject nested = pin(cons(v, NIL));
  {
    VarScope length(sym_print_length, num(2));
    // A vector cut by length ends in "...)" with no blank before the parenthesis, unlike a list.
    EXPECT_EQ(printed(v), "#(7 7 ...)");
    EXPECT_EQ(printed(circular(1, 2)), "(0 1 ... )");  // a circle prints within the limit
  }
  {
    VarScope level(sym_print_level, num(1));
    // The outer list is at depth 0 and prints, while the vector inside it is at depth 1 and is
    // elided.
    EXPECT_EQ(printed(nested), "(#( ... ))");
    EXPECT_EQ(printed(v), "#(7 7 7)");  // each print starts at depth 0
  }
  // With both scopes closed the limits are gone and the same object prints in full.
  EXPECT_EQ(printed(nested), "(#(7 7 7))");
}
