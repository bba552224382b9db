// Packages: the two package tables and the current package, the string and
// identity hashes, interning and lookup, removal, enumeration, rehashing,
// and the collector's root marker that may drop unreferenced symbols.
//
// A package table is a plain vector of buckets.  A bucket is nil, a lone
// symbol, or a chain of conses whose cars are symbols and whose final cdr is
// the oldest symbol, so k symbols take k - 1 conses.
#include "hash.h"

#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../fns/lvector.h"
#include "cons.h"
#include "err.h"
#include "eval.h"
#include "inisym.h"
#include "symbol.h"

LispObject oxa_table = NIL;
LispObject autolisp_table = NIL;
LispObject current_package = NIL;

DEFSSYM(kw_oxa, ":OXA");
DEFSSYM(kw_autolisp, ":AUTOLISP");
DEFSSYM(sym_gc_unintern_symbols, "*gc-unintern-symbols*");

namespace {

constexpr const char* HASH = "KERN\\SRC\\HASH";
constexpr std::int32_t OXA_BUCKETS = 1999;
constexpr std::int32_t AUTOLISP_BUCKETS = 991;

// The assertions about table contents carry fixed line numbers, so that
// their texts stay the same while this file changes.
constexpr int LINE_BUCKET_CAR = 210, LINE_BUCKET_TAIL = 214, LINE_MEMBER_NAME = 236;

bool packages_made = false;

// Upper case under the default locale: only a to z change.
inline unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

inline std::uint32_t bucket_of(LispObject table, std::uint32_t h) {
  return static_cast<std::uint16_t>(h % static_cast<std::uint32_t>(vector_length(table)));
}

// A member of a bucket: a symbol with a name string.  Anything else means
// Lisp code has written into the table vector.
LispObject checked_member(LispObject s, const char* expr, int line) {
  if (!symbolp(s)) assert_failed(expr, HASH, line);
  if (!stringp(symbol_name(s))) assert_failed("symbolp(sym) && stringp(symnam(sym))", HASH, LINE_MEMBER_NAME);
  return s;
}
inline LispObject checked_car(LispObject c) { return checked_member(car_ref(c), "symbolp(car_ref(hp))", LINE_BUCKET_CAR); }
inline LispObject checked_tail(LispObject b) { return checked_member(b, "symbolp(hp)", LINE_BUCKET_TAIL); }

// Calls f(symbol) for each member of a bucket, newest first; stops early
// and answers the symbol when f answers true.
template <class F>
LispObject bucket_walk(LispObject b, F&& f) {
  while (consp(b)) {
    LispObject s = checked_car(b);
    if (f(s)) return s;
    b = cdr_ref(b);
  }
  if (b == NIL) return NIL;
  LispObject s = checked_tail(b);
  return f(s) ? s : NIL;
}

bool name_equal(LispObject s, const char* chars, std::int32_t len) {
  LispObject name = symbol_name(s);
  if (string_length(name) != len) return false;
  const char* n = string_chars(name);
  for (std::int32_t i = 0; i < len; ++i)
    if (upper(static_cast<unsigned char>(n[i])) != upper(static_cast<unsigned char>(chars[i]))) return false;
  return true;
}

LispObject bucket_find(LispObject table, const char* chars, std::int32_t len) {
  LispObject b = vector_elt(table, bucket_of(table, hash_string(chars, len)));
  return bucket_walk(b, [&](LispObject s) { return name_equal(s, chars, len); });
}

// Puts s at the head of bucket i.  The bucket is read again after the cons
// is made: the collection that the allocation may run can drop symbols from
// it.
void bucket_insert(LispObject table, std::uint32_t i, LispObject s) {
  if (vector_elt(table, i) == NIL) {
    vector_elt(table, i) = s;
    return;
  }
  GcProtect gp(table, s);
  LispObject c = cons(s, NIL);
  LispObject b = vector_elt(table, i);
  if (b == NIL) {
    vector_elt(table, i) = s;
    return;
  }
  cdr_ref(c) = b;
  vector_elt(table, i) = c;
}

// Unlinks the very object s from bucket i; answers whether it was there.
// Only links change, so the collector can use it too.
bool bucket_remove(LispObject table, std::uint32_t i, LispObject s) {
  LispObject& slot = vector_elt(table, i);
  LispObject first = slot;
  LispObject prev = NIL;
  LispObject c = first;
  for (; consp(c); prev = c, c = cdr_ref(c)) {
    if (car_ref(c) != s) continue;
    if (prev == NIL)
      slot = cdr_ref(c);
    else
      cdr_ref(prev) = cdr_ref(c);
    return true;
  }
  if (c != s || c == NIL) return false;
  if (prev == NIL) {
    slot = NIL;  // the only symbol of the bucket
  } else if (prev == first) {
    slot = car_ref(first);  // one cons before it: its car stays alone
  } else {
    // The first cons's symbol takes the final place; the bucket starts at
    // the second cons.
    cdr_ref(prev) = car_ref(first);
    slot = cdr_ref(first);
  }
  return true;
}

// The rules for a member just entered: the interned bit in the current
// package, the keyword rule in the OXA table.
void entered(LispObject table, LispObject s) {
  if (table == current_package) symbol_flags(s) |= SYM_INTERNED;
  if (table == oxa_table && keyword_name_p(s)) {
    symbol_value(s) = s;
    symbol_flags(s) |= SYM_PROTECTED;
  }
}

void enter(LispObject table, std::uint32_t i, LispObject member) {
  GcProtect gp(table, member);
  bucket_insert(table, i, member);
  entered(table, member);
}

// A new symbol is named by a copy of the characters: a caller that changes
// its string afterwards cannot rename the symbol behind the table's back,
// nor give two symbols one name.
LispObject enter_new_symbol(LispObject table, const char* chars, std::int32_t len) {
  GcProtect gp(table);
  std::uint32_t i = bucket_of(table, hash_string(chars, len));
  LispObject name = make_string_copy(chars, len);
  GcProtect gn(name);
  LispObject member = make_symbol(name);
  enter(table, i, member);
  return member;
}

LispObject intern_chars(const char* chars, LispObject table, bool find_only) {
  return intern_text(chars, static_cast<std::int32_t>(std::char_traits<char>::length(chars)), table, find_only);
}

// ---- start-up ------------------------------------------------------------------

void make_packages() {
  oxa_table = make_vector(OXA_BUCKETS);
  autolisp_table = make_vector(AUTOLISP_BUCKETS);
  current_package = oxa_table;
  packages_made = true;
}
INIT_HOOK(-999, make_packages);

// ---- the collector's root marker -----------------------------------------------

// A symbol of the current package is kept when anything but its membership
// refers to it or it carries anything: a value, a plist, a flag other than
// the interned bit.
bool symbol_has_content(LispObject s) {
  return symbol_value(s) != NIL || symbol_plist(s) != NIL || symbol_flags(s) != SYM_INTERNED;
}

LispObject first_unmarked_symbol(LispObject b) {
  while (consp(b)) {
    if (symbolp(car_ref(b)) && !markedp(car_ref(b))) return car_ref(b);
    b = cdr_ref(b);
  }
  return symbolp(b) && !markedp(b) ? b : NIL;
}

void mark_bucket_links(LispObject b) {
  for (; consp(b); b = cdr_ref(b)) set_mark(b);
}

// The current package under *gc-unintern-symbols*: the vector is marked
// without its elements; members with content are marked, the others leave
// the package.  Whatever else a corrupt bucket holds is simply kept.
void mark_current_package_weakly() {
  LispObject table = current_package;
  set_mark(table);
  std::int32_t n = vector_length(table);
  for (std::int32_t i = 0; i < n; ++i) {
    for (LispObject b = vector_elt(table, i);; b = cdr_ref(b)) {
      LispObject e = consp(b) ? car_ref(b) : b;
      if (symbolp(e) ? !markedp(e) && symbol_has_content(e) : true) mark(e);
      if (!consp(b)) break;
    }
  }
  for (std::int32_t i = 0; i < n; ++i) {
    for (LispObject s; (s = first_unmarked_symbol(vector_elt(table, i))) != NIL;) {
      bucket_remove(table, static_cast<std::uint32_t>(i), s);
      symbol_flags(s) &= static_cast<std::uint16_t>(~SYM_INTERNED);
    }
    mark_bucket_links(vector_elt(table, i));
  }
}

void mark_packages() {
  if (!packages_made) {  // a collection while the tables are being made
    mark(oxa_table);
    mark(autolisp_table);
    return;
  }
  if (!vectorp(current_package)) assert_failed("vectorp(DOAV)", HASH, 140);
  if (!vectorp(oxa_table)) assert_failed("vectorp(oxa_ht)", HASH, 141);
  if (!vectorp(autolisp_table)) assert_failed("vectorp(alsp_ht)", HASH, 143);
  bool weak = sym_gc_unintern_symbols != NIL && symbol_value(sym_gc_unintern_symbols) != NIL;
  if (!weak) {
    mark(current_package);
    mark(oxa_table);
    mark(autolisp_table);
    return;
  }
  if (oxa_table != current_package) mark(oxa_table);
  if (autolisp_table != current_package) mark(autolisp_table);
  if (!markedp(current_package)) mark_current_package_weakly();
}
GC_ROOT_MARKER(32767, mark_packages);

}  // namespace

// ---- kernel operations -----------------------------------------------------------

std::uint32_t hash_string(const char* chars, std::int32_t len) {
  std::uint32_t h = 0;
  for (std::int32_t i = 0; i < len; ++i) {
    h = (h << 4) + upper(static_cast<unsigned char>(chars[i]));
    std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h ^ (g >> 24) ^ g;
  }
  return h & 0x7FFFFFFFu;
}

std::uint32_t hash_eq(LispObject o) {
  if (fixnump(o)) return static_cast<std::uint32_t>(fixnum_value(o));
  return ((o >> 2) * 0x1E3779B7u) & 0x3FFFFFFFu;
}

LispObject intern_text(const char* chars, std::int32_t len, LispObject table, bool find_only) {
  LispObject found = bucket_find(table, chars, len);
  if (found != NIL || find_only) return found;
  return enter_new_symbol(table, chars, len);
}

// A string names a new symbol by a copy; a symbol is entered itself.
LispObject intern_in(LispObject name, LispObject table, bool find_only) {
  if (stringp(name)) return intern_text(string_chars(name), string_length(name), table, find_only);
  LispObject str = symbol_name(name);
  if (str == NIL) lisp_error("can't intern nameless symbol");
  LispObject found = bucket_find(table, string_chars(str), string_length(str));
  if (found != NIL || find_only) return found;
  enter(table, bucket_of(table, hash_string(string_chars(str), string_length(str))), name);
  return name;
}

LispObject intern(const char* name) { return intern_chars(name, current_package, false); }
LispObject find_symbol(const char* name) { return intern_chars(name, current_package, true); }
LispObject intern_symbol(LispObject sym) { return intern_in(sym, current_package, false); }
LispObject intern_oxa(const char* name) { return intern_chars(name, oxa_table, false); }
LispObject find_oxa(const char* name) { return intern_chars(name, oxa_table, true); }
LispObject intern_autolisp(const char* name) { return intern_chars(name, autolisp_table, false); }

// A vector without buckets cannot be hashed into, so it is no package.
LispObject package_table(LispObject designator) {
  if (designator == NIL) return current_package;
  if (designator == kw_oxa) return oxa_table;
  if (designator == kw_autolisp) return autolisp_table;
  if (vectorp(designator) && vector_length(designator) > 0) return designator;
  bad_type("package:", designator);
}

bool keyword_name_p(LispObject s) {
  if (!symbolp(s) || !stringp(symbol_name(s))) return false;
  LispObject name = symbol_name(s);
  return string_length(name) >= 2 && string_chars(name)[0] == ':';
}

// ---- Lisp functions ----------------------------------------------------------------

namespace {

LispObject optional_arg(int argc, LispObject* argv, int i) { return argc > i ? argv[i] : NIL; }

// The hash reduced by an optional size: nil and 0 leave it whole.
LispObject reduced_hash(std::uint32_t h, LispObject size) {
  if (size != NIL) {
    if (!fixnump(size)) bad_type("fixnump:", size);
    if (fixnum_value(size) < 0) bad_value("non-negative:", size);
    if (fixnum_value(size) != 0) h %= static_cast<std::uint32_t>(fixnum_value(size));
  }
  return make_fixnum(static_cast<std::int32_t>(h));
}

// A name given as a string or a symbol, as its string (nil when nameless).
LispObject name_string(LispObject o, const char* qualifier) {
  if (symbolp(o)) return symbol_name(o);
  if (!stringp(o)) bad_type(qualifier, o);
  return o;
}

LispObject designator_of_table(LispObject table) {
  if (table == oxa_table) return kw_oxa;
  if (table == autolisp_table) return kw_autolisp;
  return table;
}

// Does p occur in name (at its start only, when prefix_only), comparing
// letters without case?  An empty p is found in every non-empty name.
bool name_contains(LispObject name, LispObject p, bool prefix_only) {
  std::int32_t n = string_length(name), m = string_length(p);
  if (n == 0 || m > n) return false;
  const char* a = string_chars(name);
  const char* b = string_chars(p);
  std::int32_t last_start = prefix_only ? 0 : n - m;
  for (std::int32_t at = 0; at <= last_start; ++at) {
    std::int32_t k = 0;
    while (k < m && upper(static_cast<unsigned char>(a[at + k])) == upper(static_cast<unsigned char>(b[k]))) ++k;
    if (k == m) return true;
  }
  return false;
}

// Calls f(symbol) for every member of the table, buckets in order and each
// bucket from its first element.  The table and the cursor are protected,
// since f may run Lisp code.
template <class F>
void table_walk(LispObject table, F&& f) {
  LispObject b = NIL;
  GcProtect gp(table, b);
  std::int32_t n = vector_length(table);
  for (std::int32_t i = 0; i < n; ++i) {
    for (b = vector_elt(table, i); consp(b); b = cdr_ref(b)) f(checked_car(b));
    if (b != NIL) f(checked_tail(b));
  }
}

}  // namespace

LispObject lisp_package_vector(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  return package_table(optional_arg(argc, argv, 0));
}

LispObject lisp_in_package(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject previous = designator_of_table(current_package);
  LispObject d = optional_arg(argc, argv, 0);
  if (d != NIL) current_package = package_table(d);
  return previous;
}

LispObject lisp_hash_string_equal(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject name = name_string(argv[0], "(or stringp symbolp):");
  std::uint32_t h = name != NIL ? hash_string(string_chars(name), string_length(name)) : 0;
  return reduced_hash(h, optional_arg(argc, argv, 1));
}

LispObject lisp_hash_eq(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  return reduced_hash(hash_eq(argv[0]), optional_arg(argc, argv, 1));
}

LispObject lisp_keywordp(LispObject o) { return lisp_bool(keyword_name_p(o)); }

LispObject intern_or_find(int argc, LispObject* argv, bool find_only) {
  check_argc(argc, 1, 2);
  LispObject name = argv[0];
  if (!symbolp(name) && !stringp(name)) bad_type("stringp", name);
  return intern_in(name, package_table(optional_arg(argc, argv, 1)), find_only);
}

LispObject lisp_intern(int argc, LispObject* argv) { return intern_or_find(argc, argv, false); }
LispObject lisp_find_symbol(int argc, LispObject* argv) { return intern_or_find(argc, argv, true); }

LispObject lisp_find_in_package(LispObject o, LispObject designator) {
  LispObject table = package_table(designator);
  if (!symbolp(o) || !stringp(symbol_name(o))) return o;
  LispObject found = intern_in(o, table, true);
  return found != NIL ? found : o;
}

LispObject lisp_oxa_sym(LispObject o) { return lisp_find_in_package(o, kw_oxa); }
LispObject lisp_al_sym(LispObject o) { return lisp_find_in_package(o, kw_autolisp); }

LispObject lisp_unintern(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = symbol_arg(argv[0]);
  LispObject table = package_table(optional_arg(argc, argv, 1));
  LispObject name = symbol_name(s);
  if (!stringp(name)) return NIL;
  if (!bucket_remove(table, bucket_of(table, hash_string(string_chars(name), string_length(name))), s)) return NIL;
  if (table == current_package) symbol_flags(s) &= static_cast<std::uint16_t>(~SYM_INTERNED);
  return T;
}

LispObject lisp_apropos(int argc, LispObject* argv) {
  check_argc(argc, 1, 3);
  LispObject p = name_string(argv[0], "(or stringp symbolp):");
  if (p == NIL) bad_type("(or stringp symbolp):", argv[0]);
  LispObject table = package_table(optional_arg(argc, argv, 1));
  bool prefix_only = optional_arg(argc, argv, 2) != NIL;
  LispObject result = NIL;
  GcProtect gp(p, result);
  table_walk(table, [&](LispObject s) {
    if (name_contains(symbol_name(s), p, prefix_only)) result = cons(s, result);
  });
  return result;
}

LispObject lisp_mapatoms(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject f = argv[0];
  LispObject table = package_table(optional_arg(argc, argv, 1));
  GcProtect gp(f);
  table_walk(table, [&](LispObject s) {
    GcProtect gs(s);
    apply(f, 1, &s);
  });
  return NIL;
}

LispObject lisp_atoms_rehash(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject size = argv[0];
  if (!fixnump(size)) bad_type("fixnump:", size);
  if (fixnum_value(size) < 1) bad_value("nonpositive:", size);
  LispObject old = package_table(optional_arg(argc, argv, 1));
  LispObject fresh = NIL;
  GcProtect gp(old, fresh);
  fresh = make_vector(fixnum_value(size));
  table_walk(old, [&](LispObject s) { intern_in(s, fresh, false); });
  if (old == current_package) current_package = fresh;
  return fresh;
}

LISP_SUBR("_package-vector", lisp_package_vector);
LISP_SUBR("_in-package", lisp_in_package);
LISP_SUBR("hash-string-equal", lisp_hash_string_equal);
LISP_SUBR("hash-eq", lisp_hash_eq);
LISP_SUBR("keywordp", lisp_keywordp);
LISP_SUBR("intern", lisp_intern);
LISP_SUBR("find-symbol", lisp_find_symbol);
LISP_SUBR("find-in-package?", lisp_find_in_package);
LISP_SUBR("oxa-sym?", lisp_oxa_sym);
LISP_SUBR("al-sym?", lisp_al_sym);
LISP_SUBR("unintern", lisp_unintern);
LISP_SUBR("apropos", lisp_apropos);
LISP_SUBR("mapatoms", lisp_mapatoms);
LISP_SUBR("_atoms-rehash", lisp_atoms_rehash);
