// Merge and merge sort, relinking the cells of their lists.
//
// The merge rule takes the head of b only when the predicate, called with
// (head of b, head of a), says so; equal elements therefore keep their
// order.  A head of a that is eq to the head of b is dropped: sorting a
// list that holds one object twice keeps it once wherever two halves meet.
#include "../src/counted.h"
#include "../src/eval.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "llist.h"

namespace {

// Both lists are proper lists of list cells.  While the predicate runs,
// the cells are reached only from head, a and b, so all three are
// protected.
LispObject merge_cells(LispObject a, LispObject b, LispObject predicate) {
  LispObject head = NIL, tail = NIL;
  LispObject args[2] = {NIL, NIL};
  GcProtect gp(a, b, predicate, head, args[0], args[1]);
  for (;;) {
    if (a == NIL || b == NIL) break;
    if (car_ref(a) == car_ref(b)) {
      a = cdr_ref(a);
      continue;
    }
    args[0] = car_ref(b);
    args[1] = car_ref(a);
    LispObject cell;
    if (apply(predicate, 2, args) != NIL) {
      cell = b;
      b = cdr_ref(b);
    } else {
      cell = a;
      a = cdr_ref(a);
    }
    if (tail != NIL)
      cdr_ref(tail) = cell;
    else
      head = cell;
    tail = cell;
    poll_user_break();
  }
  LispObject rest = a != NIL ? a : b;
  if (tail == NIL) return rest;
  cdr_ref(tail) = rest;
  return head;
}

// Sorts the n cells of list (a proper list): the first n/2 cells and the
// rest are cut apart, sorted, and merged with the first half as a.
LispObject sort_cells(LispObject list, std::int32_t n, LispObject predicate) {
  if (n < 2) return list;
  std::int32_t half = n / 2;
  LispObject cut = list;
  for (std::int32_t i = 1; i < half; ++i) cut = cdr_ref(cut);
  LispObject a = list, b = cdr_ref(cut);
  cdr_ref(cut) = NIL;
  GcProtect gp(a, b, predicate);
  a = sort_cells(a, half, predicate);
  b = sort_cells(b, n - half, predicate);
  return merge_cells(a, b, predicate);
}

// The checks of merge, made before any cell is relinked.
void check_merge_list(LispObject list) {
  LispObject tail = NIL;
  if (count_list_cells(list, &tail) < 0) lisp_error("circular list encountered");
  if (tail != NIL) bad_list(tail);
}

}  // namespace

LispObject list_merge(LispObject a, LispObject b, LispObject predicate) {
  check_merge_list(a);
  check_merge_list(b);
  return merge_cells(a, b, predicate);
}

LispObject list_sort(LispObject list, LispObject predicate) {
  return sort_cells(list, list_length(list), predicate);
}

LISP_SUBR("sort", counted_entry<list_sort>);
LISP_SUBR("merge", counted_entry<list_merge>);
