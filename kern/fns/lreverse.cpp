// Reversal and removal.  These walk true conses only: a weak cons met on
// the way is a malformed tail like any other atom, except in delete and
// delq, which unlink weak-cons cells as well.
#include "../src/counted.h"
#include "../src/eval.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "llist.h"

namespace {


// In-place reversal onto tail.  The cells already turned are only reached
// from `done` and the ones left only from `rest`, so both are protected.
// When the walk cannot finish, at a malformed tail or by a jump out of the
// break poll, the turned cells are turned back, so the caller's list is
// whole again: before the error is signalled, or as the jump unwinds.
class Relinker {
 public:
  Relinker(LispObject list, LispObject tail) : done_(tail), rest_(list), gp_(done_, rest_) {}
  Relinker(const Relinker&) = delete;
  Relinker& operator=(const Relinker&) = delete;
  ~Relinker() { restore(); }

  LispObject run() {
    while (consp(rest_)) {
      LispObject next = cdr_ref(rest_);
      cdr_ref(rest_) = done_;
      done_ = rest_;
      rest_ = next;
      ++turned_;
      poll_user_break();
    }
    if (rest_ != NIL) {
      LispObject tail = rest_;
      restore();
      bad_list(tail);
    }
    turned_ = 0;
    return done_;
  }

 private:
  void restore() {
    for (; turned_ > 0; --turned_) {
      LispObject next = cdr_ref(done_);
      cdr_ref(done_) = rest_;
      rest_ = done_;
      done_ = next;
    }
  }

  LispObject done_, rest_;
  GcProtect<2> gp_;
  std::size_t turned_ = 0;
};

// The elements of list consed in reverse order onto tail.
LispObject reverse_onto(LispObject list, LispObject tail) {
  LispObject result = tail;
  GcProtect gp(list, result);
  LispObject p = list;
  for (; consp(p); p = cdr_ref(p)) {
    result = cons(car_ref(p), result);
    poll_user_break();
  }
  if (p != NIL) bad_list(p);
  return result;
}

template <class Test> LispObject remove_copy(LispObject item, LispObject list) {
  GcProtect gp(item, list);
  ListBuilder out;
  LispObject p = list;
  for (; consp(p); p = cdr_ref(p)) {
    if (!Test::same(item, car_ref(p))) out.add(car_ref(p));
    poll_user_break();
  }
  if (p != NIL) bad_list(p);
  return out.finish();
}

// Unlinked cells keep their cdrs, so every cell stays reachable from the
// original head while the walk goes on.
template <class Test> LispObject delete_cells(LispObject item, LispObject list) {
  GcProtect gp(item, list);
  LispObject head = list, prev = NIL, p = list;
  for (; list_cell_p(p); p = cdr_ref(p)) {
    if (!Test::same(item, car_ref(p)))
      prev = p;
    else if (prev != NIL)
      cdr_ref(prev) = cdr_ref(p);
    else
      head = cdr_ref(p);
    poll_user_break();
  }
  if (p != NIL) bad_list(p);
  return head;
}

}  // namespace

LispObject list_reverse(LispObject list) { return reverse_onto(list, NIL); }
LispObject list_revappend(LispObject list, LispObject tail) { return reverse_onto(list, tail); }
LispObject list_nreverse(LispObject list) { return Relinker(list, NIL).run(); }
LispObject list_nreconc(LispObject list, LispObject tail) { return Relinker(list, tail).run(); }
LispObject remq(LispObject item, LispObject list) { return remove_copy<EqTest>(item, list); }
LispObject list_remove(LispObject item, LispObject list) { return remove_copy<EqualTest>(item, list); }
LispObject delq(LispObject item, LispObject list) { return delete_cells<EqTest>(item, list); }
LispObject list_delete(LispObject item, LispObject list) { return delete_cells<EqualTest>(item, list); }

LISP_SUBR("reverse", list_reverse);
LISP_SUBR("revappend", list_revappend);
LISP_SUBR("nreverse", list_nreverse);
LISP_SUBR("nreconc", list_nreconc);
LISP_SUBR("remove", counted_entry<list_remove>);
LISP_SUBR("remq", counted_entry<remq>);
LISP_SUBR("delete", counted_entry<list_delete>);
LISP_SUBR("delq", counted_entry<delq>);
