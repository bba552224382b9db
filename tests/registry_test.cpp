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

LispObject call(const char* name, std::initializer_list<LispObject> args) {
  std::vector<LispObject> v(args);
  return apply(find_symbol(name), static_cast<int>(v.size()), v.data());
}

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

TEST(Integers, PrintRespectsBaseAndRadix) {
  LispObject base = find_symbol("*print-base*"), radix = find_symbol("*print-radix*");
  struct Case {
    std::int32_t v;
    int base;
    bool radix;
    const char* text;
  } cases[] = {{255, 10, false, "255"},  {255, 16, true, "#Xff"},   {-5, 2, true, "#B-101"},
               {8, 8, true, "#O10"},     {35, 36, true, "#36Rz"},   {7, 40, false, "7"},
               {-2147483647 - 1, 10, false, "-2147483648"}};
  for (const Case& c : cases) {
    symbol_value(base) = make_fixnum(c.base);
    symbol_value(radix) = c.radix ? T : NIL;
    EXPECT_EQ(print_to_string(make_fixnum(c.v)), c.text);
  }
  symbol_value(base) = NIL;
  symbol_value(radix) = NIL;
}

TEST(TypeRegistry, LookupsAndBuiltinTypes) {
  EXPECT_EQ(lisp_type_id(NIL), TID_NIL);
  EXPECT_EQ(lisp_type_id(make_fixnum(5)), TID_SHORTNUM);
  EXPECT_EQ(lisp_type_id(T), TID_SYMBOL);
  EXPECT_EQ(call("find-builtin-type", {find_symbol("cons")}), find_symbol("cons"));
  EXPECT_EQ(call("find-builtin-type", {find_symbol("T")}), NIL);
  EXPECT_LISP_ERROR(call("find-builtin-type", {NIL}), "bad argument type: symbolp nil");

  // One entry per registered type, in reverse registry order, ids as fixnums.
  LispObject list = call("_builtin-types-list", {});
  int n = 0;
  for (TypeDescriptor* d = type_registry_first(); d; d = d->next) ++n;
  std::vector<LispObject> entries;
  for (LispObject l = list; l != NIL; l = cdr_ref(l)) entries.push_back(car_ref(l));
  ASSERT_EQ(static_cast<int>(entries.size()), n);
  int i = n;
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
  std::int16_t first = type_registry_first()->type_id;
  static TypeDescriptor a(&late_sym_a, "late-type-a", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
  static TypeDescriptor b(&late_sym_b, "late-type-b", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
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
  pool.descriptor = &odd;
  pool.type_id = odd.type_id;
  LispObject o = pool.alloc();
  char expect[64];
  std::snprintf(expect, sizeof expect, "#<odd-thing @%08x>", o);
  EXPECT_EQ(print_to_string(o), expect);
  symbol_value(find_symbol("%al-print%")) = T;
  EXPECT_EQ(print_to_string(o), "#<odd-thing>");
  symbol_value(find_symbol("%al-print%")) = NIL;
}

TEST(Subrs, LinkedUnderTheirNamesAndProtected) {
  LispObject s = find_symbol("fixnump");
  ASSERT_TRUE(symbolp(s));
  LispObject f = symbol_value(s);
  EXPECT_EQ(lisp_type_id(f), TID_NSUBR);
  EXPECT_EQ(nsubr_arity(f), 1);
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
  EXPECT_LISP_ERROR(call("_bat-err", {}), "bad argument type");
}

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

// A second link pass over records made at run time; a pass with errors ends
// in the fatal stop (the exit unwinding), which is caught here.
bool run_link_pass() {
  testhost::clear();
  try {
    link_pass();
    return true;
  } catch (char c) {
    EXPECT_EQ(c, EXIT_UNWIND);
    return false;
  }
}

TEST(LinkPass, DuplicateRecordWarnsOnlyWhenVerbose) {
  static LispObject var = NIL;
  SymDef first(&var, "link-test-dup");
  ASSERT_TRUE(run_link_pass());
  ASSERT_EQ(var, find_symbol("link-test-dup"));
  SymDef again(&var, "link-test-dup");
  ASSERT_TRUE(run_link_pass());
  EXPECT_EQ(testhost::prompt_output().find("duplicated"), std::string::npos);
  symbol_value(find_symbol("*verbose-dll-init*")) = T;
  bool ok = run_link_pass();
  symbol_value(find_symbol("*verbose-dll-init*")) = NIL;
  ASSERT_TRUE(ok);
  EXPECT_NE(testhost::prompt_output().find("INISYM:warning: symbol name link-test-dup duplicated in DEFSSYM...\n"),
            std::string::npos);
}

TEST(LinkPass, ReassignedVariableIsAnErrorAndSkipsSubrs) {
  static LispObject var = NIL;
  SymDef a(&var, "link-test-a");
  ASSERT_TRUE(run_link_pass());
  SubrDef never("link-test-never", static_cast<Nsubr0Fn>([]() -> LispObject { return NIL; }));
  SymDef b(&var, "link-test-b");
  EXPECT_FALSE(run_link_pass());
  const std::string& out = testhost::prompt_output();
  EXPECT_NE(out.find("INISYM:error: C-var assigned to link-test-a, attempt to reassign to link-test-b\n"),
            std::string::npos);
  EXPECT_NE(out.find("*** INISYM: Errors detected ***\n"), std::string::npos);
  EXPECT_EQ(find_symbol("link-test-never"), NIL);  // subrs were not linked
}

TEST(LinkPass, VariableHoldingANonSymbol) {
  static LispObject var = NIL;
  var = make_fixnum(7);
  SymDef a(&var, "link-test-num");
  EXPECT_FALSE(run_link_pass());
  EXPECT_NE(testhost::prompt_output().find(
                "INISYM:error: C-var assigned to lisp shortnum, attempt to reassign to symbol link-test-num\n"),
            std::string::npos);
}

TEST(LinkPass, SubrByNilVariable) {
  static LispObject var = NIL;
  SubrDef d(&var, static_cast<Nsubr1Fn>([](LispObject o) { return o; }));
  EXPECT_FALSE(run_link_pass());
  EXPECT_NE(testhost::prompt_output().find("INISUBR: error: C-var points to NIL\n"), std::string::npos);
}

}  // namespace
