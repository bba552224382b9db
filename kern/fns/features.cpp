// The feature list and providing by name.
#include "features.h"

#include "../dm/gc.h"
#include "../src/err.h"
#include "../src/gcprotect.h"
#include "../src/hash.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "lcons.h"

namespace {

constexpr const char* FEATURES = "KERN\\FNS\\FEATURES";

// Made at start-up; a static root, so the list survives every collection.
LispObject feature_holder = NIL;
GC_PROTECT_STATIC(feature_holder);

bool memq(LispObject x, LispObject list) {
  for (; consp(list); list = cdr_ref(list))
    if (car_ref(list) == x) return true;
  return false;
}

// Uninterned, so no Lisp code can reach the list except through the
// feature functions; protected, so no assignment replaces it by accident.
void make_feature_holder() {
  feature_holder = make_symbol_from_chars("feature-list");
  symbol_flags(feature_holder) |= SYM_PROTECTED;
}

}  // namespace

INIT_HOOK(-1, make_feature_holder);

LispObject feature_list_symbol() { return feature_holder; }
LispObject feature_list() { return feature_holder ? symbol_value(feature_holder) : NIL; }

LispObject provide_symbol(LispObject sym) {
  OXA_ASSERT(feature_holder != NIL, FEATURES, __LINE__);
  if (memq(sym, symbol_value(feature_holder))) return sym;
  LispObject list = cons(sym, symbol_value(feature_holder));
  symbol_value(feature_holder) = list;
  return sym;
}

LispObject provide_feature(const char* name) { return provide_symbol(intern_oxa(name)); }

// ---- Lisp functions ----------------------------------------------------------

namespace {

LispObject lisp_provide(LispObject sym) { return provide_symbol(symbol_arg(sym)); }

LispObject lisp_providedp(LispObject sym) { return lisp_bool(memq(symbol_arg(sym), feature_list())); }

// A new list without sym; the part after its last occurrence is shared.
// The old list is left as it is: a load that bound the feature list may
// still hold it.
LispObject lisp_unprovide(LispObject sym) {
  symbol_arg(sym);
  LispObject list = feature_list();
  LispObject tail = list;
  for (; consp(tail); tail = cdr_ref(tail)) {}
  if (tail != NIL) lisp_error("bad list:", tail);
  LispObject last = NIL;  // the cell after the last occurrence
  for (LispObject l = list; consp(l); l = cdr_ref(l))
    if (car_ref(l) == sym) last = cdr_ref(l);
  if (last == NIL && !memq(sym, list)) return sym;
  LispObject kept = NIL;  // the other features before it, newest last
  GcProtect gp(sym, list, last, kept);
  for (LispObject l = list; l != last; l = cdr_ref(l))
    if (car_ref(l) != sym) kept = cons(car_ref(l), kept);
  LispObject result = last;
  GcProtect gr(result);
  for (; consp(kept); kept = cdr_ref(kept)) result = cons(car_ref(kept), result);
  symbol_value(feature_holder) = result;
  return sym;
}

LispObject lisp_unprovide_all() {
  symbol_value(feature_holder) = NIL;
  return NIL;
}

LispObject lisp_provide_list() { return feature_list(); }

}  // namespace

LISP_SUBR("provide", lisp_provide);
LISP_SUBR("providedp", lisp_providedp);
LISP_SUBR("unprovide", lisp_unprovide);
LISP_SUBR("_unprovide-all", lisp_unprovide_all);
LISP_SUBR("provide-list", lisp_provide_list);
