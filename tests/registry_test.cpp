// Type registry, integers, registration records and the link pass.
#include <string>

#include "kern/dm/dm.h"
#include "kern/fns/lcons.h"
#include "kern/io/print.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// Looks the function up by its Lisp name and applies it with the argument count taken from the
// list, so an empty list makes a call with zero arguments. The arguments are copied into a vector
// because apply takes a count and a pointer to them.
LispObject call(const char* name, std::initializer_list<LispObject> args) {
  std::vector<LispObject> v(args);
  return apply(find_symbol(name), static_cast<int>(v.size()), v.data());
}

// A value is a shortnum from -2^30 to 2^30 - 1 and a longnum beyond that. So 1073741823 is a
// shortnum and 1073741824 a longnum, yet both satisfy fixnump and give their value back through
// fixnum_value. The lowest 32-bit value is written as a subtraction because 2147483648 does not
// fit a 32-bit int.
TEST(Integers, ShortnumLongnumBoundary) {
  struct Case {
    std::int32_t v;
    bool shortnum;
  } cases[] = {{1073741823, true}, {-1073741824, true}, {1073741824, false}, {-1073741825, false},
               {0, true},          {2147483647, false}, {-2147483647 - 1, false}};
  for (const Case& c : cases) {
    LispObject o = make_fixnum(c.v);
    EXPECT_EQ(shortnump(o), c.shortnum) << c.v;
    EXPECT_TRUE(fixnump(o)) << c.v;
    EXPECT_EQ(fixnum_value(o), c.v);
    EXPECT_EQ(lisp_type_id(o), c.shortnum ? TID_SHORTNUM : TID_LONGNUM);
  }
}

TEST(Integers, FixnumLimitsAreProtectedLongnums) {
  LispObject mp = symbol_value(find_symbol("most-positive-fixnum"));
  LispObject mn = symbol_value(find_symbol("most-negative-fixnum"));
  EXPECT_EQ(call("fixnump", {mp}), T);
  EXPECT_EQ(call("shortnump", {mp}), NIL);
  EXPECT_EQ(call("longnump", {mn}), T);
  EXPECT_EQ(fixnum_value(mp), 2147483647);
  EXPECT_EQ(fixnum_value(mn), -2147483647 - 1);
  EXPECT_TRUE(symbol_protected(find_symbol("most-positive-fixnum")));
}

// With the radix on, the prefix comes before the sign and the digits above 9 are lower case: -5 in
// base 2 gives #B-101, and 35 in base 36 gives #36Rz.
TEST(Integers, PrintRespectsBaseAndRadix) {
  VarScope base(find_symbol("*print-base*")), radix(find_symbol("*print-radix*"));
  struct Case {
    std::int32_t v;
    int base;
    bool radix;
    const char* text;
  } cases[] = {{255, 10, false, "255"},  {255, 16, true, "#Xff"},   {-5, 2, true, "#B-101"},
               {8, 8, true, "#O10"},     {35, 36, true, "#36Rz"},   {7, 40, false, "7"},
               {-2147483647 - 1, 10, false, "-2147483648"}};
  for (const Case& c : cases) {
    // Both variables are set for each case, so no case depends on what the one before it left
    // behind.
    base.set(make_fixnum(c.base));
    radix.set(c.radix ? T : NIL);
    EXPECT_EQ(print_to_string(make_fixnum(c.v)), c.text);
  }
}

TEST(TypeRegistry, LookupsAndBuiltinTypes) {
  EXPECT_EQ(lisp_type_id(NIL), TID_NIL);
  EXPECT_EQ(lisp_type_id(make_fixnum(5)), TID_SHORTNUM);
  EXPECT_EQ(lisp_type_id(T), TID_SYMBOL);
  EXPECT_EQ(call("find-builtin-type", {find_symbol("cons")}), find_symbol("cons"));
  EXPECT_EQ(call("find-builtin-type", {find_symbol("T")}), NIL);
  // NIL has its own type id, TID_NIL, and is refused here as a non-symbol, whereas T is a symbol
  // that merely names no type and gives NIL.
  EXPECT_LISP_ERROR(call("find-builtin-type", {NIL}), "bad argument type: symbolp nil");

  // One entry per registered type, in reverse registry order, ids as fixnums.
  LispObject list = call("_builtin-types-list", {});
  int n = 0;
  for (TypeDescriptor* d = type_registry_first(); d; d = d->next) ++n;
  std::vector<LispObject> entries;
  for (LispObject l = list; l != NIL; l = cdr_ref(l)) entries.push_back(car_ref(l));
  // This has to stop the test on a mismatch, since the loop below indexes entries by a counter
  // that starts at n.
  ASSERT_EQ(static_cast<int>(entries.size()), n);
  int i = n;
  // The registry is walked forwards and the entries backwards: with three types, the first
  // descriptor is compared with entries[2] and the last with entries[0].
  for (TypeDescriptor* d = type_registry_first(); d; d = d->next) {
    LispObject e = entries[--i];
    EXPECT_EQ(car_ref(e), *d->type_symbol);
    EXPECT_EQ(fixnum_value(cdr_ref(e)), d->type_id);
  }
}

// Types registered after linking get dynamic ids in steps of ten and their
// symbols at once.
LispObject late_sym_a = NIL, late_sym_b = NIL;
TEST(TypeRegistry, LateRegistrationGetsNextDynamicId) {
  // New types go to the head of the registry, so the head's id is the latest one given out. It
  // must be read before a is constructed, which replaces the head.
  std::int16_t first = type_registry_first()->type_id;
  // The descriptors are static because the registry keeps pointing at them after the test returns.
  static TypeDescriptor a(&late_sym_a, "late-type-a", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
  static TypeDescriptor b(&late_sym_b, "late-type-b", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
  // The first dynamic type gets DINMIN_ID itself. If the head already had DINMIN_ID + 20, a would
  // get DINMIN_ID + 30 and b DINMIN_ID + 40.
  EXPECT_EQ(a.type_id, first >= DINMIN_ID ? first + 10 : DINMIN_ID);
  EXPECT_EQ(b.type_id, a.type_id + 10);
  EXPECT_EQ(type_registry_first(), &b);
  EXPECT_EQ(late_sym_a, find_symbol("late-type-a"));
  EXPECT_TRUE(symbol_flags(late_sym_b) & SYM_DECLARED);
}

TEST(Printer, DefaultPrinterHonoursAlPrint) {
  static LispObject sym = NIL;
  static TypeDescriptor odd(&sym, "odd-thing", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
  static FixedPool pool(12, &odd, 40, 80);
  // The pool takes the descriptor and the id that registration gave it, so that an object
  // allocated from it prints under the name odd-thing.
  pool.descriptor = &odd;
  pool.type_id = odd.type_id;
  LispObject o = pool.alloc();
  char expect[64];
  // The default form shows the object word as eight zero-padded hex digits: a value of 0x1a2b
  // would give #<odd-thing @00001a2b>. With %al-print% set to T, the address part is left out.
  std::snprintf(expect, sizeof expect, "#<odd-thing @%08x>", o);
  EXPECT_EQ(print_to_string(o), expect);
  VarScope al_print(find_symbol("%al-print%"), T);
  EXPECT_EQ(print_to_string(o), "#<odd-thing>");
}

TEST(Subrs, LinkedUnderTheirNamesAndProtected) {
  LispObject s = find_symbol("fixnump");
  ASSERT_TRUE(symbolp(s));
  LispObject f = symbol_value(s);
  EXPECT_EQ(lisp_type_id(f), TID_NSUBR);
  EXPECT_EQ(nsubr_arity(f), 1);
  // The link runs both ways: the symbol's value is the function object, and the function object
  // leads back to the same symbol.
  EXPECT_EQ(subr_symbol(f), s);
  EXPECT_TRUE(symbol_protected(s));
  EXPECT_EQ(lisp_type_id(symbol_value(find_symbol("_builtin-types-list"))), TID_NSUBR);
  EXPECT_EQ(lisp_type_id(symbol_value(find_symbol("_msg-err"))), TID_SSUBR);
  EXPECT_TRUE(symbol_protected(T));
  EXPECT_EQ(symbol_value(T), T);
}

TEST(Subrs, CallCountChecks) {
  EXPECT_LISP_ERROR(call("fixnump", {}), "too few arguments");
  EXPECT_LISP_ERROR(call("fixnump", {NIL, NIL}), "too many arguments");
  // With no arguments this function is expected to report a bad argument type, not the too few
  // arguments that fixnump gives.
  EXPECT_LISP_ERROR(call("_bat-err", {}), "bad argument type");
}

// Leading digits count and what follows them is ignored, so 12x gives 12. Text without leading
// digits, and 0 itself, give level 1.
TEST(Startup, DebugLevelRule) {
  struct Case {
    const char* value;
    int level;
  } cases[] = {{"", 1}, {"0", 1}, {"abc", 1}, {"12x", 12}, {"3", 3}};
  for (const Case& c : cases) EXPECT_EQ(parse_debug_level(c.value), c.level) << c.value;
}

// Hooks of equal priority run newest first; lower priorities first.
std::string hook_trace;
TEST(Startup, HookOrder) {
  InitHook* h = init_hooks_first(0);
  // Comparing neighbours is enough to prove the whole list is sorted, and the condition also copes
  // with an empty list.
  for (; h && h->next; h = h->next) EXPECT_LE(h->priority, h->next->priority);
  hook_trace.clear();
  // Construct three in-context hooks and run that list by hand.
  static InitHook a([] { hook_trace += "a"; }, 5, 1);
  static InitHook b([] { hook_trace += "b"; }, 5, 1);
  static InitHook c([] { hook_trace += "c"; }, 1, 1);
  for (InitHook* k = init_hooks_first(1); k; k = k->next) k->function();
  EXPECT_EQ(hook_trace, "cba");
}

}  // namespace

namespace {

// A link pass over records of the test's own, on private lists: the
// kernel's records and the objects made from them stay as they are, and so
// does the pass counter.  A pass with errors ends in the fatal stop (the
// exit unwinding), which is caught here.
struct PrivateRecords {
  SymDef* symdefs = nullptr;
  SubrDef* subrdefs = nullptr;

  void add(SymDef& d) { d.move_to(symdefs); }
  void add(SubrDef& d) { d.move_to(subrdefs); }
  // Returns true if the pass completes and false if it ends in the fatal stop, which arrives as a
  // thrown char. Captured output is cleared first, so prompt_output() afterwards covers just the
  // latest pass. The pass counter is put back on both paths.
  bool link() {
    testhost::clear();
    std::int16_t passes = link_pass_count;
    bool ok = true;
    try {
      link_pass(symdefs, subrdefs);
    } catch (char c) {
      EXPECT_EQ(c, EXIT_UNWIND);
      ok = false;
    }
    link_pass_count = passes;
    return ok;
  }
};

TEST(LinkPass, DuplicateRecordWarnsOnlyWhenVerbose) {
  LispObject var = NIL;
  PrivateRecords records;
  SymDef first(&var, "link-test-dup");
  records.add(first);
  ASSERT_TRUE(records.link());
  // The variable now holds the symbol, so a second record with the same variable and name counts
  // as a duplicate and not as a reassignment.
  ASSERT_EQ(var, find_symbol("link-test-dup"));
  SymDef again(&var, "link-test-dup");
  records.add(again);
  ASSERT_TRUE(records.link());
  // This must be checked before the next link(), which clears the captured output.
  EXPECT_EQ(testhost::prompt_output().find("duplicated"), std::string::npos);
  {
    // The inner block limits the verbose setting to this one pass over the same two records.
    VarScope verbose(find_symbol("*verbose-dll-init*"), T);
    ASSERT_TRUE(records.link());
  }
  EXPECT_NE(testhost::prompt_output().find("INISYM:warning: symbol name link-test-dup duplicated in DEFSSYM...\n"),
            std::string::npos);
}

TEST(LinkPass, ReassignedVariableIsAnErrorAndSkipsSubrs) {
  LispObject var = NIL;
  PrivateRecords records;
  SymDef a(&var, "link-test-a");
  records.add(a);
  // This pass assigns link-test-a to var. In the next pass that record still agrees with the
  // variable, while b asks for another name and causes the error.
  ASSERT_TRUE(records.link());
  // The cast turns the lambda into a function pointer of the zero-argument kind, so the record is
  // built for that call shape.
  SubrDef never("link-test-never", static_cast<Nsubr0Fn>([]() -> LispObject { return NIL; }));
  SymDef b(&var, "link-test-b");
  records.add(never);
  records.add(b);
  EXPECT_FALSE(records.link());
  const std::string& out = testhost::prompt_output();
  EXPECT_NE(out.find("INISYM:error: C-var assigned to link-test-a, attempt to reassign to link-test-b\n"),
            std::string::npos);
  EXPECT_NE(out.find("*** INISYM: Errors detected ***\n"), std::string::npos);
  EXPECT_EQ(find_symbol("link-test-never"), NIL);  // subrs were not linked
}

TEST(LinkPass, VariableHoldingANonSymbol) {
  // The variable is already occupied before any pass. As 7 is no symbol, the message gives its
  // type, shortnum, where the previous test's message gives a symbol name.
  LispObject var = make_fixnum(7);
  PrivateRecords records;
  SymDef a(&var, "link-test-num");
  records.add(a);
  EXPECT_FALSE(records.link());
  EXPECT_NE(testhost::prompt_output().find(
                "INISYM:error: C-var assigned to lisp shortnum, attempt to reassign to symbol link-test-num\n"),
            std::string::npos);
}

TEST(LinkPass, SubrByNilVariable) {
  LispObject var = NIL;
  PrivateRecords records;
  // This record finds its symbol through a variable instead of a name, so a variable still holding
  // NIL leaves nothing to attach the function to and the pass fails.
  SubrDef d(&var, static_cast<Nsubr1Fn>([](LispObject o) { return o; }));
  records.add(d);
  EXPECT_FALSE(records.link());
  EXPECT_NE(testhost::prompt_output().find("INISUBR: error: C-var points to NIL\n"), std::string::npos);
}

// A pass over a private list makes that list's functions and leaves the
// kernel's built-in function objects as they are.
TEST(LinkPass, PrivatePassLeavesTheKernelsFunctions) {
  // Taken before the pass so that the comparison at the end shows whether car still has the very
  // same function object.
  LispObject car_fn = symbol_value(find_symbol("car"));
  PrivateRecords records;
  SubrDef d("link-test-own", static_cast<Nsubr1Fn>([](LispObject o) { return o; }));
  records.add(d);
  ASSERT_TRUE(records.link());
  LispObject own = find_symbol("link-test-own");
  ASSERT_TRUE(symbolp(own));
  EXPECT_EQ(lisp_type_id(symbol_value(own)), TID_NSUBR);
  EXPECT_EQ(call("link-test-own", {make_fixnum(5)}), make_fixnum(5));
  EXPECT_EQ(symbol_value(find_symbol("car")), car_fn);
  // The symbol outlives the test, so its protection is lifted and its function dropped. The cast
  // is needed because ~ promotes its operand to int, while the flags are 16 bits wide.
  symbol_flags(own) &= static_cast<std::uint16_t>(~SYM_PROTECTED);
  symbol_value(own) = NIL;
}

}  // namespace
