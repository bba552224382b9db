// List search: member, position and association, each under one of three
// tests.  The walks are templates over the test, so each instance is a
// plain loop with the comparison inline.
#include "../src/counted.h"
#include "../src/eval.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "llist.h"

namespace {

// `equal`, except that two list cells are equal only when they are one.
struct AtomTest {
  static bool same(LispObject a, LispObject b) {
    if (a == b) return true;
    // Two distinct list cells, weak ones included, differ without a look at their contents, so
    // lisp_equal runs only when at least one side is an atom.
    return !(list_cell_p(a) && list_cell_p(b)) && lisp_equal(a, b);
  }
};

// The answer is the matching cell itself, not a copy, so the caller shares structure with list. A
// malformed tail is signalled only when the walk reaches it: a match further forward returns
// first.
template <class Test> LispObject find_tail(LispObject item, LispObject list) {
  GcProtect gp(item, list);
  LispObject p = list;
  for (; list_cell_p(p); p = cdr_ref(p)) {
    if (Test::same(item, car_ref(p))) return p;
    poll_user_break();
  }
  if (p != NIL) bad_list(p);
  return NIL;
}

// Counts from zero, so the third element gives 2, and -1 means no match. The C++ callers see that
// -1; the Lisp entries pass it through index_or_nil.
template <class Test> std::int32_t find_index(LispObject item, LispObject list) {
  GcProtect gp(item, list);
  std::int32_t i = 0;
  LispObject p = list;
  for (; list_cell_p(p); p = cdr_ref(p), ++i) {
    if (Test::same(item, car_ref(p))) return i;
    poll_user_break();
  }
  if (p != NIL) bad_list(p);
  return -1;
}

[[noreturn]] void bad_alist(LispObject rest) { lisp_error("bad association list:", rest); }

// Every entry passed must be a cons; Field picks the car or the cdr.
template <class Test, LispObject& (*Field)(LispObject)> LispObject find_entry(LispObject key, LispObject alist) {
  GcProtect gp(key, alist);
  // The loop ends only at NIL, so an atom in tail position enters the body and is signalled there.
  for (LispObject p = alist; p != NIL; p = cdr_ref(p)) {
    if (!list_cell_p(p)) bad_alist(p);
    LispObject entry = car_ref(p);
    // The cells of the alist may be weak, but an entry must be a true cons. The error carries the
    // rest of the alist from the bad entry on, not the entry alone.
    if (!consp(entry)) bad_alist(p);
    if (Test::same(key, Field(entry))) return entry;
    poll_user_break();
  }
  return NIL;
}

}  // namespace

LispObject memq(LispObject item, LispObject list) { return find_tail<EqTest>(item, list); }
LispObject member(LispObject item, LispObject list) { return find_tail<EqualTest>(item, list); }
std::int32_t posq(LispObject item, LispObject list) { return find_index<EqTest>(item, list); }
std::int32_t position(LispObject item, LispObject list) { return find_index<EqualTest>(item, list); }
LispObject assq(LispObject key, LispObject alist) { return find_entry<EqTest, car_ref>(key, alist); }
LispObject assoc(LispObject key, LispObject alist) { return find_entry<EqualTest, car_ref>(key, alist); }
LispObject rassoc(LispObject value, LispObject alist) { return find_entry<EqualTest, cdr_ref>(value, alist); }

namespace {

// Index 0 is a match and becomes the integer 0; only a negative index becomes nil.
LispObject index_or_nil(std::int32_t i) { return i < 0 ? NIL : make_fixnum(i); }

LispObject lisp_position(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  return index_or_nil(position(argv[0], argv[1]));
}
LispObject lisp_posn(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  // A fresh list (1) sought in ((1)) gives nil here, since the two cells are distinct.
  return index_or_nil(find_index<AtomTest>(argv[0], argv[1]));
}
LispObject lisp_posq(LispObject item, LispObject list) { return index_or_nil(posq(item, list)); }

LispObject lisp_adjoin(LispObject item, LispObject list) {
  // When item is absent, memq has walked the whole list, so a malformed tail is signalled before
  // anything is consed. The new cell has list itself as its cdr.
  if (memq(item, cons_list_arg(list)) != NIL) return list;
  return cons(item, list);
}

}  // namespace

LISP_SUBR("member", counted_entry<member>);
LISP_SUBR("memq", memq);
LISP_SUBR("position", lisp_position);
LISP_SUBR("posn", lisp_posn);
LISP_SUBR("posq", lisp_posq);
LISP_SUBR("adjoin", lisp_adjoin);
LISP_SUBR("assoc", counted_entry<assoc>);
LISP_SUBR("assq", counted_entry<assq>);
LISP_SUBR("rassoc", counted_entry<rassoc>);
