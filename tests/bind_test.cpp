// Dynamic binding and locations: binding and unbinding symbols and
// locations, the binding mark, _unbinded-value, _bind-alist, the pair
// binding of the byte-code machine, and the location type.
#include <cstdio>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/lvector.h"
#include "kern/io/print.h"
#include "kern/src/bind.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/location.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"

namespace {

LispObject num(std::int32_t v) { return make_fixnum(v); }

// Gives the eight lower-case, zero-padded digits that expected messages use for an object's
// address: 0x1a2b becomes "00001a2b".
std::string hex8(std::uint32_t w) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", w);
  return buf;
}

// Every test leaves the bind stack as it found it, also when it fails.
class BindTest : public ::testing::Test {
 protected:
  // Being the first member, it is set up before SetUp runs and is destroyed after the test body,
  // so bindings left by a failed expectation come off then.
  BindScope scope_;
  LispObject x = intern("bindtest-x");
  LispObject y = intern("bindtest-y");
  // The start values are written directly, not bound, so no unbinding restores them. Running this
  // before each test is what makes 100 and nil the values that later checks expect back.
  void SetUp() override {
    symbol_value(x) = num(100);
    symbol_value(y) = NIL;
  }
};

}  // namespace

// ---- binding symbols ----------------------------------------------------------------

TEST_F(BindTest, BindAndUnbindRestoreThePreviousValue) {
  struct Case {
    LispObject before;
    LispObject bound;
  } cases[] = {{num(100), num(1)}, {NIL, num(2)}, {num(3), NIL}};
  for (const Case& c : cases) {
    symbol_value(x) = c.before;
    // Depth counts stack entries, not bindings. Each binding pushes its place and the old value,
    // so one binding raises the depth by 2, while _bind and _unbind count it as 1.
    std::uint32_t depth = bind_depth();
    EXPECT_EQ(call("_bind", {x, c.bound}), num(1));
    EXPECT_EQ(symbol_value(x), c.bound);
    EXPECT_EQ(bind_depth(), depth + 2);
    EXPECT_EQ(call("_unbind", {num(1)}), num(1));
    EXPECT_EQ(symbol_value(x), c.before);
    EXPECT_EQ(bind_depth(), depth);
  }
}

TEST_F(BindTest, SameSymbolTwice) {
  // Pairs are bound from left to right, and each saves the value it finds: x saves 100, y saves
  // nil, then x saves 1. Undoing one gives x back 1; undoing two more restores y and then x to
  // 100.
  EXPECT_EQ(call("_bind", {x, num(1), y, num(2), x, num(3)}), num(3));
  EXPECT_EQ(symbol_value(x), num(3));
  call("_unbind", {num(1)});
  EXPECT_EQ(symbol_value(x), num(1));  // the later binding is undone first
  call("_unbind", {num(2)});
  EXPECT_EQ(symbol_value(x), num(100));
  EXPECT_EQ(symbol_value(y), NIL);
}

TEST_F(BindTest, PlacesThatCannotBeBound) {
  LispObject str = make_string_copy("s");
  // The string is held only by C++ variables, so it needs protection while the calls below may
  // allocate.
  GcProtect gp(str);
  struct Case {
    LispObject place;
    std::string message;
  } cases[] = {
      {T, "incorrect object to bind: T"},
      {NIL, "incorrect object to bind: nil"},
      {num(5), "incorrect object to bind: 5"},
      {str, "incorrect object to bind: \"s\""},
  };
  for (const Case& c : cases) EXPECT_LISP_ERROR(call("_bind", {c.place, num(1)}), c.message);
  EXPECT_LISP_ERROR(call("_bind", {x, num(1), y}), "too few arguments");
  EXPECT_EQ(symbol_value(x), num(100));  // an odd count binds nothing
  EXPECT_EQ(symbol_value(T), T);
}

TEST_F(BindTest, UnbindingMoreThanWasBound) {
  // The error below depends on an empty start: with an older binding on the stack, unbinding two
  // would succeed and undo that one as well.
  ASSERT_EQ(bind_depth(), 0u);  // no test leaves a binding behind
  call("_bind", {x, num(1)});
  // Unbinding goes one binding at a time. The first step restores x, and only the second finds the
  // stack empty, so the error does not bring back the value 1.
  EXPECT_LISP_ERROR(call("_unbind", {num(2)}), "pop from empty stack @" + hex8(bind_stack));
  EXPECT_EQ(symbol_value(x), num(100));  // the binding there was is undone
  EXPECT_LISP_ERROR(call("_unbind", {num(-1)}), "bad argument value: non-negative: -1");
  EXPECT_LISP_ERROR(call("_unbind", {}), "too few arguments");
  EXPECT_LISP_ERROR(call("_unbind", {num(1), num(1)}), "too many arguments");
}

TEST_F(BindTest, UnbindedValue) {
  std::uint32_t depth = bind_depth();
  call("_bind", {x, num(1), y, num(7)});
  call("_bind", {x, num(2)});
  // The second argument is a depth, and the answer is the value the symbol had when the stack was
  // that deep. The saved values of x are 100 and then 1: the starting depth gives 100, four
  // entries further gives 1, and the present depth gives the current 2.
  EXPECT_EQ(call("_unbinded-value", {x, num(static_cast<std::int32_t>(depth))}), num(100));
  EXPECT_EQ(call("_unbinded-value", {x, num(static_cast<std::int32_t>(depth + 4))}), num(1));
  EXPECT_EQ(call("_unbinded-value", {x, num(static_cast<std::int32_t>(bind_depth()))}), num(2));
  EXPECT_EQ(call("_unbinded-value", {y, num(static_cast<std::int32_t>(depth))}), NIL);
  EXPECT_EQ(call("_unbinded-value", {T, num(0)}), T);  // any symbol may be asked

  // One past the present depth is the smallest position refused at the upper end; the present
  // depth itself was accepted above.
  LispObject beyond = num(static_cast<std::int32_t>(bind_depth() + 1));
  EXPECT_LISP_ERROR(call("_unbinded-value", {num(5), num(0)}), "bad argument type: locationp 5");
  EXPECT_LISP_ERROR(call("_unbinded-value", {x, num(-1)}), "bad argument value: bind stack position: -1");
  EXPECT_LISP_ERROR(call("_unbinded-value", {x, beyond}), "bad argument value: bind stack position: " + printed(beyond));
  EXPECT_LISP_ERROR(call("_unbinded-value", {x, NIL}), "bad argument value: bind stack position: nil");
}

TEST_F(BindTest, BindAlist) {
  LispObject alist = cons(y, NIL);
  GcProtect gp(alist);
  // The list is now ((x . 5) y). A pair binds its car to its cdr, a bare symbol is bound to nil,
  // and the answer counts both kinds.
  alist = cons(cons(x, num(5)), alist);
  EXPECT_EQ(call("_bind-alist", {alist}), num(2));
  EXPECT_EQ(symbol_value(x), num(5));
  EXPECT_EQ(symbol_value(y), NIL);
  EXPECT_EQ(call("_bind-alist", {NIL}), num(0));
  EXPECT_LISP_ERROR(call("_bind-alist", {cons(NIL, NIL)}), "incorrect object to bind: nil");
  EXPECT_LISP_ERROR(call("_bind-alist", {cons(cons(T, num(1)), NIL)}), "incorrect object to bind: T");
  // This list is (x . 4), whose tail is neither a cons nor nil. Whatever was bound before the
  // error is left for the fixture's scope to undo.
  EXPECT_LISP_ERROR(call("_bind-alist", {cons(x, num(4))}), "bad list: 4");
}

TEST_F(BindTest, BindStackIsTheBindingMark) {
  LispObject s = call("_bind-stack");
  EXPECT_EQ(s, bind_stack);
  EXPECT_TRUE(stackp(s));
  call("_bind", {x, num(1)});
  // The mark is the live stack object and not a copy, so it shows a binding made after it was
  // fetched.
  EXPECT_EQ(call("stack-length", {s}), num(static_cast<std::int32_t>(bind_depth())));
  EXPECT_EQ(stack_elt(s, 0), num(100));  // the old value on top
  EXPECT_EQ(stack_elt(s, 1), x);
  EXPECT_LISP_ERROR(call("_bind-stack", {num(1)}), "too many arguments");
}

TEST_F(BindTest, ScopeUnbindsWhenAnErrorUnwinds) {
  std::uint32_t depth = bind_depth();
  // The inner scope has to undo both bindings, four entries, while the error passes through it.
  // The fixture's scope ends too late to satisfy the checks that follow.
  EXPECT_LISP_ERROR(
      {
        BindScope scope;
        bind(x, num(1));
        bind(y, num(2));
        lisp_error("unwinding");
      },
      "unwinding");
  EXPECT_EQ(bind_depth(), depth);
  EXPECT_EQ(symbol_value(x), num(100));
  EXPECT_EQ(symbol_value(y), NIL);
}

TEST_F(BindTest, PairsFromTheValueStack) {
  LispObject vs = make_stack(STACK_HOST_HEAP);
  GcProtect gp(vs);
  stack_push(vs, num(99));  // below the pairs
  // The stack holds 99, x, 1, y, 2 from the bottom up. Two pairs take four entries, so y is bound
  // before x and only 99 remains.
  for (LispObject o : {x, num(1), y, num(2)}) stack_push(vs, o);
  // Taken from the top: the value first, then its place.
  bind_pairs_from(vs, 2);
  EXPECT_EQ(stack_count(vs), 1u);
  EXPECT_EQ(symbol_value(x), num(1));
  EXPECT_EQ(symbol_value(y), num(2));
  unbind_n(2);
  EXPECT_EQ(symbol_value(x), num(100));
}

// ---- locations --------------------------------------------------------------------

TEST_F(BindTest, SymbolValueLocation) {
  LispObject l = call("symbol-value&", {x});
  GcProtect gp(l);
  EXPECT_EQ(call("locationp", {l}), T);
  EXPECT_EQ(call("locationp", {x}), NIL);
  EXPECT_EQ(call("location-owner", {l}), x);
  // The value slot lies 12 bytes into the symbol's node; other tests here build locations with
  // that number directly.
  EXPECT_EQ(call("_location-offset", {l}), num(12));
  EXPECT_EQ(call("location-value", {l}), num(100));
  EXPECT_EQ(call("location-value<-", {l, num(6)}), num(6));
  EXPECT_EQ(symbol_value(x), num(6));
  EXPECT_LISP_ERROR(call("symbol-value&", {num(1)}), "bad argument type: symbolp 1");
  const char* fns[] = {"location-value", "location-owner", "_location-offset"};
  for (const char* fn : fns) EXPECT_LISP_ERROR(call(fn, {x}), "bad argument type: locationp bindtest-x") << fn;
  EXPECT_LISP_ERROR(call("location-value<-", {num(1), num(2)}), "bad argument type: locationp 1");
}

TEST_F(BindTest, BindingALocation) {
  LispObject v = make_vector(3, num(8));
  GcProtect gp(v);
  // Word 3 of the vector's node holds the address of its body, and elements are four bytes wide,
  // so adding 4 reaches element 1.
  LispObject l = make_location_at(v, node_word(v, 3) + 4);  // element 1 of the body
  GcProtect gl(l);
  EXPECT_EQ(call("_bind", {l, num(5)}), num(1));
  EXPECT_EQ(vector_elt(v, 1), num(5));
  call("_unbind", {num(1)});
  EXPECT_EQ(vector_elt(v, 1), num(8));
  EXPECT_EQ(call("_location-offset", {l}), NIL);  // the slot is not in the node
}

TEST_F(BindTest, LocationOffsetInsideTheNodeOnly) {
  struct Case {
    // Offsets are in bytes. The word at 20 is still inside the symbol's node, while 24 is already
    // past it; offset 0 also answers nil.
    std::uint32_t offset;
    LispObject expected;
  } cases[] = {{0, NIL}, {8, num(8)}, {20, num(20)}, {24, NIL}, {4096, NIL}};
  for (const Case& c : cases) EXPECT_EQ(call("_location-offset", {make_location(x, c.offset)}), c.expected) << c.offset;
}

TEST_F(BindTest, LocationPrintingAndEquality) {
  LispObject a = call("symbol-value&", {x});
  GcProtect ga(a);
  LispObject b = call("symbol-value&", {x});
  GcProtect gb(b);
  // Two calls make two distinct objects, yet they are equal because owner and slot agree. A
  // different owner, or the same owner with slot 16 instead of 12, makes them unequal.
  EXPECT_TRUE(lisp_equal(a, b));
  EXPECT_NE(a, b);
  EXPECT_FALSE(lisp_equal(a, call("symbol-value&", {y})));
  EXPECT_FALSE(lisp_equal(a, make_location(x, 16)));
  EXPECT_EQ(printed(a), "#<location @" + hex8(a) + " in (symbol @" + hex8(x) + ", @@" + hex8(x + 12) + ")>");
  // With this variable set, the printer drops the addresses of the location and its owner but
  // keeps the slot address after "@@". The text is stored first so that the variable is back to
  // nil before the comparison.
  symbol_value(sym_al_print) = T;
  std::string quiet = printed(a);
  symbol_value(sym_al_print) = NIL;
  EXPECT_EQ(quiet, "#<location in (symbol, @@" + hex8(x + 12) + ")>");
}

TEST_F(BindTest, LocationKeepsItsOwnerAlive) {
  LispObject l = NIL;
  // Protection starts while l is still nil and has to cover the location assigned in the block
  // below, so it is tied to the variable, not to its first value.
  GcProtect gp(l);
  {
    LispObject owner = make_symbol(make_string_copy("bindtest-owned"));
    // This protection ends with the block. From then on the location is what must keep the symbol,
    // its name and the held string alive through both collections.
    GcProtect go(owner);
    LispObject held = make_string_copy("held");
    symbol_value(owner) = held;
    l = make_location(owner, 12);
  }
  collect("test");
  collect("test");
  LispObject owner = location_owner(l);
  // The free bit is looked at first, since a reclaimed node could still hold its old contents and
  // pass the checks after it.
  EXPECT_EQ(node_of(owner)->gc & GC_FREE, 0u);
  EXPECT_TRUE(symbolp(owner));
  EXPECT_EQ(printed(owner), "bindtest-owned");
  EXPECT_EQ(printed(call("location-value", {l})), "\"held\"");
}

TEST_F(BindTest, LocationOutsideLispMemoryIsRefused) {
  // Making the location succeeds even with this address; the range is checked when the slot is
  // read, written or bound.
  LispObject l = make_location_at(x, 0xfffffff0u);
  GcProtect gp(l);
  // The message prints the address as a signed fixnum, so 0xfffffff0 appears as -16.
  std::string refused = "bad argument value: address outside lisp memory: " + printed(num(static_cast<std::int32_t>(0xfffffff0u)));
  std::uint32_t depth = bind_depth();
  EXPECT_LISP_ERROR(call("location-value", {l}), refused);
  EXPECT_LISP_ERROR(call("location-value<-", {l, num(1)}), refused);
  // Binding must read the old value through the location before saving it, so the refusal comes
  // before the stack changes.
  EXPECT_LISP_ERROR(call("_bind", {l, num(1)}), refused);
  EXPECT_EQ(bind_depth(), depth);  // nothing was pushed
}
