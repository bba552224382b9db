// Packages: case-insensitive interning, the two named tables and private
// ones, the keyword and interned-bit rules, bucket removal, hashes, the
// current package, rehashing, apropos and mapatoms, corrupt buckets, and the
// collector's unintern pass.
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

namespace {

LispObject str(const char* s) { return make_string_copy(s); }
LispObject num(std::int32_t v) { return make_fixnum(v); }
std::string name_of(LispObject s) { return std::string(string_chars(symbol_name(s)), string_length(symbol_name(s))); }

// Objects a table of cases holds across the allocations that build it.
LispObject pins[64];
GC_PROTECT_BLOCK(pins, 64);
int pin_count = 0;
LispObject pin(LispObject o) { return pins[pin_count++ % 64] = o; }

// Each test gets a private table of one bucket, so that every name
// collides, and the current package is restored afterwards.
class Packages : public ::testing::Test {
 protected:
  void TearDown() override {
    current_package = saved_;
    symbol_value(sym_gc_unintern_symbols) = NIL;
  }
  LispObject in_table(const char* name) { return intern_in(str(name), table_, false); }

  LispObject saved_ = current_package;
  LispObject table_ = make_vector(1);
  GcProtect<1> keep_{table_};
};

}  // namespace

// ---- interning -------------------------------------------------------------------

TEST_F(Packages, LookupIgnoresCaseNameKeepsIt) {
  LispObject a = call("intern", {str("pkgTest-Case")});
  EXPECT_EQ(call("intern", {str("PKGTEST-CASE")}), a);
  EXPECT_EQ(call("find-symbol", {str("pkgtest-case")}), a);
  EXPECT_EQ(name_of(a), "pkgTest-Case");
  EXPECT_EQ(intern("PkgTest-case"), a);
  EXPECT_EQ(find_symbol("pkgtest-absent"), NIL);
  EXPECT_EQ(call("find-symbol", {str("pkgtest-absent")}), NIL);
}

// A new symbol is named by a copy of the string, which the caller may go on
// changing.
TEST_F(Packages, StringNameIsCopiedSymbolIsFoundByName) {
  LispObject name = str("pkgtest-shared");
  LispObject other = NIL;
  GcProtect gp(name, other);
  LispObject s = call("intern", {name, table_});
  EXPECT_NE(symbol_name(s), name);
  EXPECT_EQ(name_of(s), "pkgtest-shared");
  other = make_symbol(str("PKGTEST-SHARED"));
  EXPECT_EQ(call("intern", {other, table_}), s);  // a different object of that name
  EXPECT_EQ(call("find-symbol", {other, table_}), s);
}

TEST_F(Packages, OxaAndAutolispHoldDifferentSymbols) {
  LispObject oxa = call("intern", {str("pkgtest-both"), kw_oxa});
  GcProtect gp(oxa);
  LispObject al = call("intern", {str("pkgtest-both"), kw_autolisp});
  EXPECT_NE(oxa, al);
  EXPECT_EQ(intern_autolisp("PKGTEST-BOTH"), al);
  EXPECT_EQ(call("al-sym?", {oxa}), al);
  EXPECT_EQ(call("oxa-sym?", {al}), oxa);
  EXPECT_EQ(call("find-in-package?", {al, kw_oxa}), oxa);
  LispObject only_oxa = intern_oxa("pkgtest-only-oxa");
  EXPECT_EQ(call("al-sym?", {only_oxa}), only_oxa);
  LispObject nameless = make_symbol(NIL);
  EXPECT_EQ(call("oxa-sym?", {nameless}), nameless);
  EXPECT_EQ(call("oxa-sym?", {num(5)}), num(5));
  EXPECT_LISP_ERROR(call("find-in-package?", {oxa, num(5)}), "bad argument type: package: 5");
}

TEST_F(Packages, KeywordRuleInOxaOnly) {
  LispObject k = intern_oxa(":PKGTEST-KW");
  EXPECT_EQ(symbol_value(k), k);
  EXPECT_TRUE(symbol_protected(k));
  LispObject al = intern_autolisp(":PKGTEST-KW");
  EXPECT_EQ(symbol_value(al), NIL);
  EXPECT_FALSE(symbol_protected(al));
  EXPECT_EQ(call("keywordp", {k}), T);
  EXPECT_EQ(call("keywordp", {al}), T);
  LispObject colon = intern_oxa(":");
  EXPECT_EQ(call("keywordp", {colon}), NIL);
  EXPECT_EQ(symbol_value(colon), NIL);
  EXPECT_EQ(call("keywordp", {str(":PKGTEST-KW")}), NIL);
  EXPECT_EQ(call("keywordp", {make_symbol(NIL)}), NIL);
  EXPECT_EQ(symbol_value(kw_oxa), kw_oxa);  // the static keywords too
}

TEST_F(Packages, InternedBitOnlyInCurrentPackage) {
  EXPECT_TRUE(symbol_flags(intern_oxa("pkgtest-bit")) & SYM_INTERNED);
  EXPECT_FALSE(symbol_flags(intern_autolisp("pkgtest-bit")) & SYM_INTERNED);
  EXPECT_FALSE(symbol_flags(in_table("pkgtest-bit")) & SYM_INTERNED);
}

TEST_F(Packages, InternByIdentity) {
  LispObject s = call("make-symbol", {str(":pkgtest-loose")});
  GcProtect gp(s);
  EXPECT_EQ(call("find-symbol", {str(":pkgtest-loose")}), NIL);
  EXPECT_EQ(call("intern", {s, kw_oxa}), s);
  EXPECT_EQ(find_oxa(":PKGTEST-LOOSE"), s);
  EXPECT_TRUE(symbol_flags(s) & SYM_INTERNED);
  EXPECT_EQ(symbol_value(s), s);  // now a keyword
  LispObject t = make_symbol(str("pkgtest-loose2"));
  EXPECT_EQ(intern_symbol(t), t);
  EXPECT_EQ(find_symbol("pkgtest-loose2"), t);
}

TEST_F(Packages, InternErrors) {
  for (const char* fn : {"intern", "find-symbol"}) {
    EXPECT_LISP_ERROR(call(fn, {num(5)}), "bad argument type: stringp 5") << fn;
    EXPECT_LISP_ERROR(call(fn, {make_symbol(NIL)}), "can't intern nameless symbol") << fn;
    EXPECT_LISP_ERROR(call(fn, {str("x"), num(5)}), "bad argument type: package: 5") << fn;
    EXPECT_LISP_ERROR(call(fn), "too few arguments") << fn;
    EXPECT_LISP_ERROR(call(fn, {str("x"), NIL, NIL}), "too many arguments") << fn;
  }
  // A vector without buckets cannot hold symbols.
  EXPECT_LISP_ERROR(call("intern", {str("x"), make_vector(0)}), "bad argument type: package: #()");
}

// ---- unintern --------------------------------------------------------------------

TEST_F(Packages, UninternBucketSurgery) {
  // Symbols entered in order into one bucket; the newest stands first and
  // the oldest is the final cdr.
  struct Case {
    std::vector<const char*> names;
    const char* remove;
    const char* bucket_after;
  } cases[] = {
      {{"a"}, "a", "#(nil)"},
      {{"a", "b"}, "a", "#(b)"},
      {{"a", "b"}, "b", "#(a)"},
      {{"a", "b", "c"}, "a", "#((b . c))"},
      {{"a", "b", "c"}, "c", "#((b . a))"},
      {{"a", "b", "c", "d"}, "c", "#((d b . a))"},
      {{"a", "b", "c", "d"}, "a", "#((c b . d))"},
  };
  for (const Case& c : cases) {
    table_ = make_vector(1);
    LispObject victim = NIL;
    GcProtect gp(victim);
    for (const char* n : c.names) {
      LispObject s = in_table(n);
      if (std::string(n) == c.remove) victim = s;
    }
    EXPECT_EQ(call("unintern", {victim, table_}), T) << c.bucket_after;
    EXPECT_EQ(printed(table_), c.bucket_after);
    EXPECT_EQ(call("unintern", {victim, table_}), NIL);  // gone: nothing changes
    EXPECT_EQ(printed(table_), c.bucket_after);
    for (const char* n : c.names) {
      LispObject found = call("find-symbol", {str(n), table_});
      EXPECT_EQ(found == NIL, std::string(n) == c.remove) << n << " in " << c.bucket_after;
    }
  }
}

TEST_F(Packages, UninternByIdentityOnly) {
  in_table("a");
  LispObject look_alike = make_symbol(str("A"));
  EXPECT_EQ(call("unintern", {look_alike, table_}), NIL);
  EXPECT_EQ(printed(table_), "#(a)");
  EXPECT_EQ(call("unintern", {make_symbol(NIL), table_}), NIL);
  EXPECT_LISP_ERROR(call("unintern", {num(5)}), "bad argument type: symbolp 5");
}

TEST_F(Packages, UninternFromCurrentPackageClearsInternedBit) {
  LispObject s = intern("pkgtest-leaving");
  GcProtect gp(s);
  LispObject in_al = intern_in(s, autolisp_table, false);
  EXPECT_EQ(in_al, s);
  EXPECT_EQ(call("unintern", {s, kw_autolisp}), T);  // not the current package
  EXPECT_TRUE(symbol_flags(s) & SYM_INTERNED);
  EXPECT_EQ(call("unintern", {s}), T);
  EXPECT_FALSE(symbol_flags(s) & SYM_INTERNED);
  EXPECT_EQ(find_symbol("pkgtest-leaving"), NIL);
  symbol_value(sym_print_readably) = T;
  EXPECT_EQ(printed(s), "#:pkgtest-leaving");
  symbol_value(sym_print_readably) = NIL;
}

// ---- hashes ------------------------------------------------------------------------

TEST_F(Packages, HashValues) {
  struct Case {
    const char* fn;
    LispObject arg, size;
    std::int32_t expected;
  } cases[] = {
      {"hash-string-equal", pin(str("a")), NIL, 65},
      {"hash-string-equal", pin(str("A")), NIL, 65},
      {"hash-string-equal", pin(str("abcdefghij")), NIL, 144632490},  // folds the top nibble
      {"hash-string-equal", pin(str("ABCDEFGHIJ")), num(0), 144632490},
      {"hash-string-equal", pin(str("car")), num(7), 4},
      {"hash-string-equal", intern("car"), num(1999), 283},
      {"hash-string-equal", pin(str("")), NIL, 0},
      {"hash-eq", num(5), NIL, 5},
      {"hash-eq", num(5), num(3), 2},
      {"hash-eq", num(-5), NIL, -5},
      {"hash-eq", num(-5), num(3), 2},  // taken as unsigned
      {"hash-eq", pin(make_fixnum(2000000000)), num(0), 2000000000},
      {"hash-eq", NIL, NIL, 0},
  };
  for (const Case& c : cases) {
    std::vector<LispObject> args = {c.arg};
    if (c.size != NIL) args.push_back(c.size);
    EXPECT_EQ(fixnum_value(call(c.fn, args)), c.expected) << c.fn << " " << printed(c.arg);
  }
  LispObject s = intern("pkgtest-hash");
  EXPECT_EQ(fixnum_value(call("hash-eq", {s})), static_cast<std::int32_t>(((s >> 2) * 0x1E3779B7u) & 0x3FFFFFFFu));
}

TEST_F(Packages, HashErrors) {
  for (const char* fn : {"hash-string-equal", "hash-eq"}) {
    EXPECT_LISP_ERROR(call(fn, {str("a"), str("b")}), "bad argument type: fixnump: \"b\"") << fn;
    EXPECT_LISP_ERROR(call(fn, {str("a"), num(-1)}), "bad argument value: non-negative: -1") << fn;
    EXPECT_LISP_ERROR(call(fn), "too few arguments") << fn;
  }
  EXPECT_LISP_ERROR(call("hash-string-equal", {num(5)}), "bad argument type: (or stringp symbolp): 5");
}

// ---- the current package and rehashing ---------------------------------------------

TEST_F(Packages, InPackage) {
  EXPECT_EQ(call("_in-package"), kw_oxa);
  EXPECT_EQ(call("_in-package", {NIL}), kw_oxa);
  EXPECT_EQ(call("_in-package", {table_}), kw_oxa);
  EXPECT_EQ(call("_in-package", {kw_autolisp}), table_);
  EXPECT_EQ(call("_in-package", {kw_oxa}), kw_autolisp);
  EXPECT_EQ(current_package, oxa_table);
  EXPECT_LISP_ERROR(call("_in-package", {num(5)}), "bad argument type: package: 5");
  EXPECT_EQ(current_package, oxa_table);
}

TEST_F(Packages, PackageVector) {
  EXPECT_EQ(call("_package-vector"), oxa_table);
  EXPECT_EQ(call("_package-vector", {kw_autolisp}), autolisp_table);
  EXPECT_EQ(call("_package-vector", {table_}), table_);
  EXPECT_EQ(vector_length(oxa_table), 1999);
  EXPECT_EQ(vector_length(autolisp_table), 991);
  EXPECT_LISP_ERROR(call("_package-vector", {intern("pkgtest-kw")}), "bad argument type: package: pkgtest-kw");
}

TEST_F(Packages, RehashPrivateTable) {
  for (const char* n : {"p", "q", "r", "s", "t"}) in_table(n);
  LispObject fresh = call("_atoms-rehash", {num(3), table_});
  GcProtect gp(fresh);
  EXPECT_EQ(vector_length(fresh), 3);
  for (const char* n : {"p", "q", "r", "s", "t"}) {
    LispObject old_sym = call("find-symbol", {str(n), table_});
    EXPECT_EQ(call("find-symbol", {str(n), fresh}), old_sym) << n;
  }
  EXPECT_EQ(current_package, oxa_table);
}

TEST_F(Packages, RehashCurrentPackage) {
  LispObject fresh = call("_atoms-rehash", {num(2003)});
  EXPECT_EQ(current_package, fresh);
  EXPECT_EQ(call("_package-vector", {kw_oxa}), saved_);
  EXPECT_EQ(call("find-symbol", {str("car")}), find_oxa("car"));
  EXPECT_EQ(find_symbol("T"), T);
  current_package = saved_;
}

TEST_F(Packages, RehashErrors) {
  EXPECT_LISP_ERROR(call("_atoms-rehash", {num(0)}), "bad argument value: nonpositive: 0");
  EXPECT_LISP_ERROR(call("_atoms-rehash", {num(-3)}), "bad argument value: nonpositive: -3");
  EXPECT_LISP_ERROR(call("_atoms-rehash", {str("x")}), "bad argument type: fixnump: \"x\"");
  EXPECT_LISP_ERROR(call("_atoms-rehash", {num(1), num(2)}), "bad argument type: package: 2");
}

// ---- enumeration ---------------------------------------------------------------------

TEST_F(Packages, Apropos) {
  for (const char* n : {"car", "CDR", "xCarx", "Scar", "cadr", "CARt", ""}) in_table(n);
  // The walk goes newest to oldest in one bucket; the result reverses it.
  EXPECT_EQ(printed(call("apropos", {str("car"), table_})), "(car xCarx Scar CARt)");
  EXPECT_EQ(printed(call("apropos", {str("CAR"), table_, T})), "(car CARt)");
  EXPECT_EQ(printed(call("apropos", {intern("cdr"), table_})), "(CDR)");
  EXPECT_EQ(printed(call("apropos", {str(""), table_})), "(car CDR xCarx Scar cadr CARt)");
  EXPECT_EQ(printed(call("apropos", {str("zzz"), table_})), "nil");
  EXPECT_LISP_ERROR(call("apropos", {num(5)}), "bad argument type: (or stringp symbolp): 5");
  EXPECT_LISP_ERROR(call("apropos", {str("a"), NIL, NIL, NIL}), "too many arguments");
}

TEST_F(Packages, AproposFindsAcrossBucketsOfOxa) {
  LispObject found = call("apropos", {str("pkgtest-ApRoPoS")});
  EXPECT_EQ(found, NIL);
  LispObject s = intern("PkgTest-Apropos-1");
  GcProtect gp(s);
  found = call("apropos", {str("pkgtest-apropos")});
  EXPECT_EQ(printed(found), "(PkgTest-Apropos-1)");
}

namespace {
std::vector<LispObject> visited;
LispObject visit(LispObject s) {
  visited.push_back(s);
  return NIL;
}
LISP_SUBR("_pkgtest-visit", visit);
}  // namespace

TEST_F(Packages, Mapatoms) {
  for (const char* n : {"m1", "m2", "m3"}) in_table(n);
  LispObject side = make_vector(5);
  GcProtect gp(side);
  intern_in(str("m4"), side, false);
  visited.clear();
  EXPECT_EQ(call("mapatoms", {find_oxa("_pkgtest-visit"), table_}), NIL);
  std::string names;
  for (LispObject s : visited) names += name_of(s) + " ";
  EXPECT_EQ(names, "m3 m2 m1 ");
  visited.clear();
  call("mapatoms", {find_oxa("_pkgtest-visit"), side});
  EXPECT_EQ(visited.size(), 1u);
}

// ---- corrupt buckets -----------------------------------------------------------------

TEST_F(Packages, CorruptBucketsStopTheWalkers) {
  const std::string head = "Assert failed in file KERN\\SRC\\HASH, line ";
  struct Case {
    LispObject bucket;
    std::string message;
  } cases[] = {
      {num(5), head + "214:\r\nsymbolp(hp)\r\n"},
      {pin(cons(num(5), intern("a"))), head + "210:\r\nsymbolp(car_ref(hp))\r\n"},
      {pin(make_symbol(NIL)), head + "236:\r\nsymbolp(sym) && stringp(symnam(sym))\r\n"},
  };
  for (Case& c : cases) {
    vector_elt(table_, 0) = c.bucket;
    EXPECT_LISP_ERROR(call("mapatoms", {find_oxa("_pkgtest-visit"), table_}), c.message);
    EXPECT_LISP_ERROR(call("apropos", {str("a"), table_}), c.message);
    EXPECT_LISP_ERROR(call("_atoms-rehash", {num(3), table_}), c.message);
    EXPECT_LISP_ERROR(call("intern", {str("b"), table_}), c.message);
  }
}

// ---- the collector's unintern pass ---------------------------------------------------

TEST_F(Packages, CollectorDropsSymbolsWithNothingButMembership) {
  // The package must be held by nothing but the current-package root: a
  // table reachable from elsewhere is marked whole.
  current_package = make_vector(1);
  auto enter = [](const char* n) { return intern_in(str(n), current_package, false); };
  LispObject held = NIL;
  GcProtect gp(held);
  enter("drop1");
  symbol_value(enter("keep-val")) = num(1);
  enter("drop2");
  symbol_plist(enter("keep-plist")) = num(1);
  symbol_flags(enter("keep-flag")) |= SYM_TRACED;
  enter("drop3");
  held = enter("keep-held");
  EXPECT_TRUE(symbol_flags(held) & SYM_INTERNED);

  symbol_value(sym_gc_unintern_symbols) = T;
  collect_forced("test");
  symbol_value(sym_gc_unintern_symbols) = NIL;

  EXPECT_EQ(printed(current_package), "#((keep-flag keep-plist keep-val . keep-held))");
  for (const char* n : {"drop1", "drop2", "drop3"}) EXPECT_EQ(find_symbol(n), NIL) << n;
  collect_forced("test");  // the dropped symbols are gone; the kept ones stay
  EXPECT_EQ(printed(current_package), "#((keep-flag keep-plist keep-val . keep-held))");
}

TEST_F(Packages, CollectorKeepsAPackageReachableFromElsewhere) {
  current_package = table_;  // also held by the fixture
  in_table("plain");
  symbol_value(sym_gc_unintern_symbols) = T;
  collect_forced("test");
  EXPECT_EQ(printed(table_), "#(plain)");
}

TEST_F(Packages, CollectorKeepsEverythingWithoutTheSwitch) {
  current_package = table_;
  in_table("plain");
  collect_forced("test");
  EXPECT_EQ(printed(table_), "#(plain)");
  EXPECT_EQ(printed(call("find-symbol", {str("car"), kw_oxa})), "car");
}
