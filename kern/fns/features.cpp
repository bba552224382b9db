// The feature list and providing by name.
#include "features.h"

#include "../dm/gc.h"
#include "../src/err.h"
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
