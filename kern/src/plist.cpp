// Property lists: lookup, store and removal on a symbol's plist slot, getf
// on free-standing lists, and their Lisp functions.
#include "plist.h"

#include "../fns/llist.h"
#include "cons.h"
#include "err.h"
#include "eval.h"
#include "gcprotect.h"
#include "inisym.h"
#include "location.h"
#include "symbol.h"

namespace {

[[noreturn]] void bad_plist(LispObject rest) { lisp_error("bad p-list:", rest); }

}  // namespace

// Walks in pairs while the cell and its cdr are both conses.
LispObject plist_find(LispObject plist, LispObject key) {
  GcProtect gp(plist, key);
  LispObject p = plist;
  for (; consp(p) && consp(cdr_ref(p)); p = cdr_ref(cdr_ref(p))) {
    if (car_ref(p) == key) return p;
    poll_user_break();
  }
  if (p != NIL) bad_plist(p);
  return NIL;
}

LispObject symbol_get(LispObject sym, LispObject key, LispObject dflt) {
  LispObject cell = plist_find(symbol_plist(symbol_arg(sym)), key);
  return cell != NIL ? car_ref(cdr_ref(cell)) : dflt;
}

LispObject symbol_put(LispObject sym, LispObject key, LispObject value) {
  GcProtect gp(sym, key, value);
  LispObject cell = plist_find(symbol_plist(symbol_arg(sym)), key);
  if (cell != NIL) return car_ref(cdr_ref(cell)) = value;
  LispObject pair = cons(key, cons(value, symbol_plist(sym)));
  symbol_plist(sym) = pair;
  return value;
}

// The first pair with the key is unlinked, and its value answered: the
// link before it (the previous value cell's cdr, or the plist slot) takes
// the pair's cddr.  A key stored twice (possible only through
// symbol-plist<-) keeps its later pairs.
LispObject symbol_remprop(LispObject sym, LispObject key) {
  GcProtect gp(sym, key);
  LispObject* link = &symbol_plist(symbol_arg(sym));
  LispObject p = *link;
  for (; consp(p) && consp(cdr_ref(p)); p = *link) {
    LispObject value_cell = cdr_ref(p);
    if (car_ref(p) == key) {
      *link = cdr_ref(value_cell);
      return car_ref(value_cell);
    }
    link = &cdr_ref(value_cell);
    poll_user_break();
  }
  if (p != NIL) bad_plist(p);
  return NIL;
}

namespace {

LispObject lisp_symbol_plist(LispObject sym) { return symbol_plist(symbol_arg(sym)); }

LispObject lisp_symbol_plist_set(LispObject sym, LispObject list) {
  symbol_arg(sym);
  return symbol_plist(sym) = cons_list_arg(list);
}

LispObject lisp_symbol_plist_location(LispObject sym) {
  return make_location(symbol_arg(sym), SYMBOL_PLIST_OFFSET);
}

LispObject lisp_get(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  return symbol_get(argv[0], argv[1], argc > 2 ? argv[2] : NIL);
}

LispObject lisp_getf(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject cell = plist_find(cons_list_arg(argv[0]), argv[1]);
  if (cell != NIL) return car_ref(cdr_ref(cell));
  return argc > 2 ? argv[2] : NIL;
}

// (symbol value key [default]): the setter order of get; the default has
// no use here.
LispObject lisp_get_set(int argc, LispObject* argv) {
  check_argc(argc, 3, 4);
  return symbol_put(argv[0], argv[2], argv[1]);
}

}  // namespace

LISP_SUBR("symbol-plist", lisp_symbol_plist);
LISP_SUBR("symbol-plist<-", lisp_symbol_plist_set);
LISP_SUBR("symbol-plist&", lisp_symbol_plist_location);
LISP_SUBR("get", lisp_get);
LISP_SUBR("getf", lisp_getf);
LISP_SUBR("put", symbol_put);
LISP_SUBR("get<-", lisp_get_set);
LISP_SUBR("remprop", symbol_remprop);
