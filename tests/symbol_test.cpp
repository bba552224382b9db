// Symbols: predicates and cells, flags, gensym and make-symbol naming,
// list->string, the assign and redefinition hooks, and weak conses.
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/lvector.h"
#include "kern/io/print.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

LispObject str(const char* s) { return make_string_copy(s); }
LispObject num(std::int32_t v) { return make_fixnum(v); }
std::string name_of(LispObject s) { return text_of(symbol_name(s)); }


// Objects a table of cases holds across the allocations that build it.
LispObject pins[128];
// Registers the whole array with the collector, so an object stored in it stays alive without a
// GcProtect of its own.
GC_PROTECT_BLOCK(pins, 128);
int pin_count = 0;
// The slot index wraps at 128 and the count is never reset, so the 129th pin overwrites the first.
// One table must therefore keep no more than 128 pinned objects alive at once.
LispObject pin(LispObject o) { return pins[pin_count++ % 128] = o; }

// The inner cons allocates before x is stored anywhere, so x has to be protected across that call.
LispObject list2(LispObject x, LispObject y) {
  GcProtect gp(x);
  return cons(x, cons(y, NIL));
}

}  // namespace

// Two results may surprise: nil is not a symbol here, and the number 0 counts as true, so `not`
// gives nil for it.
TEST(SymbolPredicates, Table) {
  LispObject a = intern("a");
  struct Case {
    const char* fn;
    LispObject arg;
    LispObject expected;
  } cases[] = {
      {"symbolp", NIL, NIL}, {"symbolp", a, T},     {"symbolp", num(0), NIL}, {"not", num(0), NIL},
      {"not", NIL, T},       {"null", NIL, T},      {"null", a, NIL},         {"wconsp", a, NIL},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.fn, {c.arg}), c.expected) << c.fn << " " << printed(c.arg);
}

TEST(SymbolPredicates, NonSymbolArgumentsAreRefused) {
  const char* fns[] = {"symbol-value", "symbol-function", "symbol-name", "boundp", "makunbound",
                       "_symbol-flags", "_protect", "_unprotect", "_protectedp"};
  for (const char* fn : fns) {
    EXPECT_LISP_ERROR(call(fn, {num(5)}), "bad argument type: symbolp 5") << fn;
    // nil goes the same way as a number, because symbolp is false for it. These functions do not
    // treat it as a symbol that has a name and a value.
    EXPECT_LISP_ERROR(call(fn, {NIL}), "bad argument type: symbolp nil") << fn;
  }
}

TEST(SymbolCells, ValueAndFunctionAreOneCell) {
  LispObject x = intern("symtest-cell");
  symbol_value(x) = num(42);
  // Only the value was set above, yet symbol-function returns the same object, so storing either
  // one replaces the other.
  EXPECT_EQ(call("symbol-value", {x}), call("symbol-function", {x}));
  EXPECT_EQ(call("boundp", {x}), T);
  symbol_value(x) = NIL;  // a nil value counts as unbound
  EXPECT_EQ(call("boundp", {x}), NIL);
  EXPECT_EQ(text_of(call("symbol-name", {x})), "symtest-cell");
  // Asking for the name of a nameless symbol does not create one. Printing it does, as the
  // make-symbol tests below show.
  EXPECT_EQ(call("symbol-name", {make_symbol(NIL)}), NIL);
}

TEST(SymbolCells, MakunboundClearsValueAndProtection) {
  LispObject x = intern("symtest-unbound");
  symbol_value(x) = num(1);
  // The flag is set by hand to show that makunbound succeeds on a protected symbol and takes the
  // protection away with the value.
  symbol_flags(x) |= SYM_PROTECTED;
  EXPECT_EQ(call("makunbound", {x}), x);
  EXPECT_EQ(symbol_value(x), NIL);
  EXPECT_FALSE(symbol_protected(x));

  // T carries protection as well, so its refusal does not follow from that flag alone. Value and
  // flags are compared afterwards to show that the error comes before either is touched.
  std::uint16_t flags = symbol_flags(T);
  EXPECT_LISP_ERROR(call("makunbound", {T}), "attempt to unbound T");
  EXPECT_EQ(symbol_value(T), T);
  EXPECT_EQ(symbol_flags(T), flags);
}

TEST(SymbolFlags, SettersAndRange) {
  LispObject x = intern("symtest-flags");
  // The symbol is interned and outlives the test, and the test ends with all sixteen bits set,
  // protection included. The old flags are put back at the end for that reason.
  std::uint16_t saved = symbol_flags(x);
  EXPECT_EQ(call("_symbol-flags<-", {x, num(5)}), num(5));
  // The add and clear forms work on bits and return the new flags: 5 is binary 0101, adding 8
  // gives 1101 or 13, and clearing 1 leaves 1100 or 12.
  EXPECT_EQ(call("_symbol-flags-add", {x, num(8)}), num(13));
  EXPECT_EQ(call("_symbol-flags-clear", {x, num(1)}), num(12));
  EXPECT_EQ(call("_symbol-flags", {x}), num(12));
  EXPECT_EQ(call("_symbol-flags<-", {x, num(65535)}), num(65535));
  EXPECT_EQ(symbol_flags(x), 65535);

  const char* setters[] = {"_symbol-flags<-", "_symbol-flags-add", "_symbol-flags-clear"};
  for (const char* fn : setters) {
    // 65536 is the first value past sixteen bits and would become 0 if it were cut down to fit, so
    // it must be refused before the store.
    EXPECT_LISP_ERROR(call(fn, {x, num(65536)}), "bad argument value: unsigned short: 65536") << fn;
    EXPECT_LISP_ERROR(call(fn, {x, num(-1)}), "bad argument value: unsigned short: -1") << fn;
    EXPECT_LISP_ERROR(call(fn, {x, NIL}), "bad argument value: unsigned short: nil") << fn;
  }
  EXPECT_EQ(symbol_flags(x), 65535);  // nothing changed before the signals
  symbol_flags(x) = saved;
}

TEST(SymbolFlags, ProtectUnprotect) {
  LispObject x = intern("symtest-protect");
  EXPECT_EQ(call("_protect", {x}), x);
  EXPECT_EQ(call("_protectedp", {x}), T);
  EXPECT_EQ(call("_unprotect", {x}), x);
  EXPECT_EQ(call("_protectedp", {x}), NIL);
  EXPECT_EQ(call("_protectedp", {T}), T);
}

TEST(SymbolFlags, SlotOffsetLists) {
  // Neighbouring offsets are 4 apart, three for a symbol and two for a weak cons. Adding, removing
  // or moving a listed slot changes these texts.
  EXPECT_EQ(printed(call("_symbol-lso-list")), "(12 16 20)");
  EXPECT_EQ(printed(call("_wcons-lso-list")), "(8 12)");
}

// ---- gensym and make-symbol ------------------------------------------------------

class Gensym : public ::testing::Test {
 protected:
  // gensym writes to both variables, and the tests assign them directly. Rebinding each to its
  // current value lets a test change them freely, with the old values back when the fixture is
  // destroyed.
  VarScope prefix_{sym_gensym_prefix, symbol_value(sym_gensym_prefix)};
  VarScope counter_{sym_gensym_counter, symbol_value(sym_gensym_counter)};
};

TEST_F(Gensym, PrefixThenCounterSequence) {
  std::int32_t n = fixnum_value(symbol_value(sym_gensym_counter));
  LispObject a = call("gensym", {str("ABC")});
  GcProtect gp(a);
  // No argument is given, yet the name still starts with ABC: a string argument replaces the
  // stored prefix and does not apply to one call only.
  LispObject b = call("gensym");
  EXPECT_EQ(name_of(a), "ABC" + std::to_string(n));
  EXPECT_EQ(name_of(b), "ABC" + std::to_string(n + 1));
  EXPECT_EQ(symbol_flags(a), 0);  // interned nowhere
  EXPECT_EQ(find_symbol(name_of(a).c_str()), NIL);
  EXPECT_EQ(fixnum_value(symbol_value(sym_gensym_counter)), n + 2);
}

TEST_F(Gensym, CounterArgumentAndSymbolPrefix) {
  symbol_value(sym_gensym_prefix) = make_static_string("G");
  // A number argument is used for this name and the counter continues after it, so 100 gives G100
  // and leaves 101. The symbol passed next supplies its name as the new prefix and takes that 101.
  EXPECT_EQ(name_of(call("gensym", {num(100)})), "G100");
  EXPECT_EQ(symbol_value(sym_gensym_counter), num(101));
  EXPECT_EQ(name_of(call("gensym", {intern("Pre")})), "Pre101");
  EXPECT_EQ(name_of(call("gensym", {make_fixnum(2147483647)})), "Pre2147483647");
}

TEST_F(Gensym, BadArguments) {
  EXPECT_LISP_ERROR(call("gensym", {num(-1)}), "bad argument value: -1");
  EXPECT_LISP_ERROR(call("gensym", {make_vector(0)}), "bad argument value: #()");
  EXPECT_LISP_ERROR(call("gensym", {num(1), num(2)}), "too many arguments");
  // The counter is an ordinary variable that can hold any object, so gensym has to check its type
  // when it reads it.
  symbol_value(sym_gensym_counter) = intern("symtest-not-a-number");
  EXPECT_LISP_ERROR(call("gensym"), "bad argument type: fixnump: symtest-not-a-number");
}

TEST(MakeSymbol, NamelessSymbolNamesItselfStably) {
  LispObject s = call("make-symbol");
  GcProtect gp(s);
  // This must come before the first print, since printing is what gives the symbol its name.
  EXPECT_EQ(symbol_name(s), NIL);
  std::string first = printed(s);
  char expected[32];
  // The name is built from the object's own handle, padded to eight hex digits: a handle of
  // 0x1a2b0 gives _SYM_@0001a2b0.
  std::snprintf(expected, sizeof expected, "_SYM_@%08x", s);
  EXPECT_EQ(first, expected);
  EXPECT_EQ(printed(s), first);
  EXPECT_EQ(name_of(s), first);  // the name is kept
}

TEST(MakeSymbol, NameIsShared) {
  LispObject name = str("symtest-shared");
  GcProtect gp(name);
  LispObject s = call("make-symbol", {name});
  // These checks compare handles, not text. The symbol keeps the very string it was given, and a
  // symbol made from another symbol takes that same string, so a change to its bytes would show in
  // both names. A nil argument means no name.
  EXPECT_EQ(symbol_name(s), name);
  EXPECT_EQ(symbol_name(call("make-symbol", {s})), name);
  EXPECT_EQ(symbol_name(call("make-symbol", {NIL})), NIL);
  EXPECT_LISP_ERROR(call("make-symbol", {num(3)}), "bad argument type: (or stringp symbolp): 3");
}

TEST(MakeSymbol, UninternedPrintsReadablyWithPrefix) {
  LispObject s = call("make-symbol", {str("symtest-u")});
  GcProtect gp(s);
  EXPECT_EQ(printed(s), "symtest-u");
  // The prefix appears only under readable printing and only for a symbol that is not interned,
  // which is why the same symbol is printed before and after this binding.
  VarScope readably(sym_print_readably, T);
  EXPECT_EQ(printed(s), "#:symtest-u");
  EXPECT_EQ(printed(intern("symtest-i")), "symtest-i");
}

// ---- list->string --------------------------------------------------------------

TEST(ListToString, Codes) {
  EXPECT_EQ(text_of(call("list->string", {cons(num(72), cons(num(105), NIL))})), "Hi");
  EXPECT_EQ(string_length(call("list->string", {NIL})), 0);
  // A weak cons is accepted as a list cell, and code 0 is an ordinary byte: the length 2 comes
  // from the list, not from a search for the ending NUL.
  LispObject w = wcons(num(0), cons(num(255), NIL));
  LispObject z = call("list->string", {w});
  EXPECT_EQ(string_length(z), 2);
  // Plain char may be signed, in which case byte 255 would read as -1 without the cast.
  EXPECT_EQ(static_cast<unsigned char>(string_chars(z)[1]), 255);
}

TEST(ListToString, Errors) {
  EXPECT_LISP_ERROR(call("list->string", {num(5)}), "bad argument type: listp 5");
  EXPECT_LISP_ERROR(call("list->string", {cons(num(256), NIL)}), "bad char code in list: 256");
  EXPECT_LISP_ERROR(call("list->string", {cons(num(65), cons(num(-1), NIL))}), "bad char code in list: -1");
  // For a dotted list the message names the tail that is not a list, here 66, and not the whole
  // argument.
  EXPECT_LISP_ERROR(call("list->string", {cons(num(65), num(66))}), "bad list: 66");
  LispObject loop = cons(num(65), cons(num(66), cons(num(67), NIL)));
  // Ties the last of three cells back to the first, so a walk that waits for nil would never end.
  // The case after it is the shortest such loop, one cell pointing to itself.
  cdr_ref(cdr_ref(cdr_ref(loop))) = loop;
  EXPECT_LISP_ERROR(call("list->string", {loop}), "circular list encountered");
  LispObject self = cons(num(65), NIL);
  cdr_ref(self) = self;
  EXPECT_LISP_ERROR(call("list->string", {self}), "circular list encountered");
}

// ---- assignment and definition hooks ---------------------------------------------

namespace {

struct HookCall {
  LispObject sym, value, old_value;
};
std::vector<HookCall> hook_calls;
bool hook_refuses = false;

// Records what the symbol holds at the moment of the call, which lets a test tell whether the hook
// ran before the store. The call is recorded even when the hook then refuses. The result 99
// differs from the values the tests store, so storing it by mistake would be noticed.
LispObject test_hook(LispObject s, LispObject v) {
  hook_calls.push_back({s, v, symbol_value(s)});
  if (hook_refuses) lisp_error("refused by hook");
  return num(99);
}
LISP_SUBR("_symtest-hook", test_hook);

class SymbolHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record and the refusal switch are globals shared by all tests of this fixture, so each
    // test has to start by resetting them.
    hook_calls.clear();
    hook_refuses = false;
    testhost::clear();
  }
  // Tests here overwrite T itself, which later tests rely on as the true value. The direct write
  // goes around symbol_assign, because a hook set by the test is still in place when TearDown
  // runs.
  void TearDown() override { symbol_value(T) = T; }
  VarScope assign_hook_{sym_symbol_assign_hook, NIL};
  VarScope redef_hook_{sym_symbol_redefinition_hook, NIL};
};

}  // namespace

TEST_F(SymbolHooks, ProtectionNeedsAHook) {
  // T is protected, but with a nil hook the flag alone does not stop the store.
  symbol_assign(T, num(5));
  EXPECT_EQ(symbol_value(T), num(5));
}

TEST_F(SymbolHooks, NonFunctionHookRefusesProtectedStore) {
  // Any value that is neither nil nor a function will do to turn refusal on; 1 stands for that
  // case.
  symbol_value(sym_symbol_assign_hook) = num(1);
  EXPECT_LISP_ERROR(symbol_assign(T, num(5)), "assign to protected symbol: T");
  EXPECT_EQ(symbol_value(T), T);
  LispObject free_sym = intern("symtest-unprotected");
  symbol_assign(free_sym, num(7));  // unprotected symbols never see the hook
  EXPECT_EQ(symbol_value(free_sym), num(7));
}

TEST_F(SymbolHooks, FunctionHookRunsBeforeTheStore) {
  symbol_value(sym_symbol_assign_hook) = find_symbol("_symtest-hook");
  symbol_assign(T, num(5));
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_EQ(hook_calls[0].sym, T);
  EXPECT_EQ(hook_calls[0].value, num(5));
  EXPECT_EQ(hook_calls[0].old_value, T);
  EXPECT_EQ(symbol_value(T), num(5));

  symbol_assign(T, num(5));  // the value it already has
  // Storing the value already held skips the hook, so the count stays at 1.
  EXPECT_EQ(hook_calls.size(), 1u);

  hook_refuses = true;
  // The error leaves symbol_assign before its store, so T still holds the 5 from the earlier step.
  EXPECT_LISP_ERROR(symbol_assign(T, num(6)), "refused by hook");
  EXPECT_EQ(symbol_value(T), num(5));
}

TEST_F(SymbolHooks, RedefinitionWarning) {
  LispObject foo = intern("symtest-foo");
  // A nil value counts as unbound, so the first definition below has nothing to redefine.
  symbol_value(foo) = NIL;
  // T is not a function, so a redefinition prints the built-in warning and then goes ahead.
  symbol_value(sym_symbol_redefinition_hook) = T;
  symbol_define(foo, num(1));  // no old value: no warning
  EXPECT_EQ(testhost::prompt_output(), "");
  symbol_define(foo, num(1));  // the same value: nothing happens
  EXPECT_EQ(testhost::prompt_output(), "");
  symbol_define(foo, num(2));
  EXPECT_EQ(testhost::prompt_output(), "; *** WARNING: symbol redefined: symtest-foo\n");
  EXPECT_EQ(symbol_value(foo), num(2));

  symbol_value(sym_symbol_redefinition_hook) = NIL;
  // Captured output piles up until it is cleared, and the earlier warning would hide whether a nil
  // hook is silent.
  testhost::clear();
  symbol_define(foo, num(3));
  EXPECT_EQ(testhost::prompt_output(), "");
  EXPECT_EQ(symbol_value(foo), num(3));
}

TEST_F(SymbolHooks, RedefinitionHookFunction) {
  LispObject foo = intern("symtest-bar");
  symbol_value(foo) = num(1);
  symbol_value(sym_symbol_redefinition_hook) = find_symbol("_symtest-hook");
  // A function hook takes the place of the printed warning. Its result is ignored, and the new
  // value is stored after it returns.
  symbol_define(foo, num(2));
  ASSERT_EQ(hook_calls.size(), 1u);
  EXPECT_EQ(hook_calls[0].sym, foo);
  EXPECT_EQ(hook_calls[0].old_value, num(1));
  EXPECT_EQ(symbol_value(foo), num(2));
  EXPECT_EQ(testhost::prompt_output(), "");
}

// ---- weak conses ------------------------------------------------------------------

TEST(WeakCons, CarClearedChainKept) {
  LispObject kept = NIL, tail = NIL, w = NIL;
  // This guards the variables, not the values they hold now, so later assignments are covered and
  // setting one to nil drops its hold.
  GcProtect gp(kept, tail, w);
  kept = cons(num(1), NIL);
  tail = cons(num(9), NIL);
  w = wcons(tail, NIL);  // a weak car that stays reachable through `tail`
  w = wcons(cons(num(2), NIL), w);
  w = wcons(kept, w);
  w = wcons(cons(num(3), NIL), w);
  cdr_ref(cdr_ref(cdr_ref(cdr_ref(w)))) = tail;  // the chain ends in a cons
  tail = NIL;  // now held only by the last cdr
  collect_forced("test");
  // The cars (3) and (2) had no other holder and become nil, while (1) lives through `kept`. The
  // fourth car, (9), is reachable only through the chain's own last cdr, so the collector must
  // finish following the cdrs before it decides which cars are dead. The final 9 is that same cons
  // read as the list's tail.
  EXPECT_EQ(printed(w), "(nil (1) nil (9) 9)");
  EXPECT_EQ(car_ref(cdr_ref(w)), kept);
}

TEST(WeakCons, TypeAndListBehaviour) {
  LispObject w = wcons(num(1), wcons(num(2), NIL));
  GcProtect gp(w);
  EXPECT_EQ(call("wconsp", {w}), T);
  EXPECT_FALSE(consp(w));
  // A weak cons passes listp but not consp, so code that tests consp alone would miss it.
  EXPECT_TRUE(listp(w));
  EXPECT_EQ(printed(w), "(1 2)");
  LispObject v = call("wcons", {num(1), wcons(num(2), NIL)});
  EXPECT_TRUE(wconsp(v));
  EXPECT_TRUE(lisp_equal(w, v));
  EXPECT_FALSE(lisp_equal(w, cons(num(1), cons(num(2), NIL))));  // types differ
}

// ---- the cons and vector types ------------------------------------------------------

TEST(ConsVectorTypes, PrintedForms) {
  LispObject a = intern("a");
  struct Case {
    LispObject o;
    const char* text;
  } cases[] = {
      {pin(cons(num(1), cons(num(2), num(3)))), "(1 2 . 3)"},
      {pin(list2(NIL, cons(a, NIL))), "(nil (a))"},
      {pin(cons(num(1), wcons(num(2), NIL))), "(1 2)"},
      {pin(make_vector(0)), "#()"},
      {pin(make_vector(3, a)), "#(a a a)"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.o), c.text);
  LispObject v = make_vector(2, num(7));
  GcProtect gp(v);
  LispObject sym_size = find_symbol("*print-vector-size*");
  // find_symbol gives nil for an unknown name and nil is not a symbol, so a missing variable stops
  // the test here, before it is bound.
  ASSERT_TRUE(symbolp(sym_size));
  VarScope size(sym_size, T);
  EXPECT_EQ(printed(v), "#2(7 7)");
}

TEST(ConsVectorTypes, Equality) {
  // The table makes the same number again with a second make_fixnum call, so the comparison must
  // go by value, even two lists deep.
  LispObject big = pin(make_fixnum(2000000000));
  struct Case {
    LispObject a, b;
    bool equal;
  } cases[] = {
      {pin(list2(num(1), list2(num(2), big))), pin(list2(num(1), list2(num(2), make_fixnum(2000000000)))), true},
      {pin(list2(num(1), num(2))), pin(list2(num(1), num(3))), false},
      {pin(cons(num(1), num(2))), pin(cons(num(1), num(2))), true},
      {pin(cons(num(1), num(2))), pin(cons(num(1), NIL)), false},
      {pin(list2(num(1), num(2))), pin(cons(num(1), NIL)), false},
      {pin(make_vector(2, num(1))), pin(make_vector(2, num(1))), true},
      {pin(make_vector(2, num(1))), pin(make_vector(3, num(1))), false},
      {pin(make_vector(1, list2(num(1), num(2)))), pin(make_vector(1, list2(num(1), num(2)))), true},
      {pin(make_vector(1, num(1))), pin(cons(num(1), NIL)), false},
      {pin(make_vector(0)), pin(make_vector(0)), true},
  };
  // Both sides are printed on failure because the rows have no names. Type and length count as
  // well as contents: a vector never equals a list here, even with the same single element.
  for (const Case& c : cases) EXPECT_EQ(lisp_equal(c.a, c.b), c.equal) << printed(c.a) << " " << printed(c.b);
}

TEST(ConsVectorTypes, ContentsSurviveCollection) {
  LispObject v = make_vector(3);
  GcProtect gp(v);
  vector_elt(v, 0) = cons(num(1), cons(num(2), NIL));
  vector_elt(v, 2) = make_vector(1, cons(num(3), NIL));
  for (int i = 0; i < 3; ++i) {
    // Each round drops a vector and collects, so later rounds may reuse freed memory. If a part of
    // v were freed by mistake, its contents could be overwritten and the final text would differ.
    make_vector(50, cons(num(i), NIL));  // garbage whose body the sweep returns
    collect_forced("test");
  }
  // The inner lists and the nested vector are reachable only through v, so this also shows that
  // marking goes down through vector elements. The middle slot was never set and still reads nil.
  EXPECT_EQ(printed(v), "#((1 2) nil #((3)))");
}
