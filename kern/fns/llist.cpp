// The list library: the walkers' checks, constructors, length and indexing,
// copying and concatenation, and the tconc queue.  Search, reversal and
// removal, and sorting have files of their own.
#include "llist.h"

#include "../src/counted.h"
#include "../src/eval.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/nstack.h"

// ---- checks and errors ---------------------------------------------------

void bad_list(LispObject tail) { lisp_error("bad list:", tail); }

LispObject list_arg(LispObject o) {
  if (o != NIL && !list_cell_p(o)) bad_type("listp", o);
  return o;
}

LispObject cons_list_arg(LispObject o) {
  if (o != NIL && !consp(o)) bad_type("listp", o);
  return o;
}

std::int32_t count_arg(LispObject o) {
  std::int32_t n = fixnum_arg(o);
  if (n < 0) bad_value("non-negative:", o);
  return n;
}

// ---- constructors --------------------------------------------------------

// Built from the end, so each cell is made with its final cdr; cons
// protects the partial list it is given.
LispObject list_of(int argc, const LispObject* argv) {
  LispObject result = NIL;
  GcProtect gp(result);
  for (int i = argc - 1; i >= 0; --i) result = cons(argv[i], result);
  return result;
}

LispObject make_list(std::int32_t n, LispObject init) {
  LispObject result = NIL;
  GcProtect gp(init, result);
  for (std::int32_t i = 0; i < n; ++i) result = cons(init, result);
  return result;
}

namespace {

// The kernel's library has no plain `cons` of its own (the run-time library
// and compiled code build cells otherwise); the shell and interpreted code
// need one.
LispObject lisp_cons(LispObject a, LispObject d) { return cons(a, d); }
LispObject lisp_ncons(LispObject x) { return cons(x, NIL); }
LispObject lisp_xcons(LispObject a, LispObject b) { return cons(b, a); }

LispObject lisp_acons(LispObject key, LispObject value, LispObject alist) {
  cons_list_arg(alist);
  GcProtect gp(alist);
  return cons(cons(key, value), alist);
}

LispObject lisp_list(int argc, LispObject* argv) { return list_of(argc, argv); }

LispObject lisp_list_star(int argc, LispObject* argv) {
  if (argc < 1) too_few_arguments();
  LispObject result = argv[argc - 1];
  GcProtect gp(result);
  for (int i = argc - 2; i >= 0; --i) result = cons(argv[i], result);
  return result;
}

LispObject lisp_make_list(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  return make_list(count_arg(argv[0]), argc > 1 ? argv[1] : NIL);
}

}  // namespace

LISP_SUBR("cons", lisp_cons);
LISP_SUBR("ncons", lisp_ncons);
LISP_SUBR("xcons", lisp_xcons);
LISP_SUBR("acons", lisp_acons);
LISP_SUBR("list", lisp_list);
LISP_SUBR("list*", lisp_list_star);
LISP_SUBR("make-list", lisp_make_list);

// ---- length and indexing -------------------------------------------------

namespace {
constexpr std::int32_t CIRCULAR = -1;
}

// The slow pointer takes one cell for every two of the fast one, so on a
// circular list the fast pointer meets it again.
std::int32_t count_list_cells(LispObject list, LispObject* tail) {
  GcProtect gp(list);
  std::int32_t n = 0;
  LispObject fast = list, slow = list;
  for (;;) {
    for (int step = 0; step < 2; ++step) {
      if (!list_cell_p(fast)) {
        *tail = fast;
        return n;
      }
      fast = cdr_ref(fast);
      ++n;
      poll_user_break();
    }
    slow = cdr_ref(slow);
    if (fast == slow) return CIRCULAR;
  }
}

std::int32_t list_length(LispObject list) {
  list_arg(list);
  LispObject tail = NIL;
  std::int32_t n = count_list_cells(list, &tail);
  if (n == CIRCULAR) lisp_error("circular list encountered");
  if (tail != NIL) bad_list(tail);
  return n;
}

std::int32_t proper_list_length(LispObject list) {
  LispObject tail = NIL;
  std::int32_t n = count_list_cells(list, &tail);
  return tail == NIL ? n : CIRCULAR;
}

LispObject list_nthcdr(std::int32_t n, LispObject list) {
  GcProtect gp(list);
  for (; n > 0; --n) {
    if (list == NIL) return NIL;
    if (!list_cell_p(list)) bad_list(list);
    list = cdr_ref(list);
    poll_user_break();
  }
  return list;
}

LispObject list_nth(std::int32_t n, LispObject list) {
  LispObject cell = list_nthcdr(n, list);
  if (cell == NIL) return NIL;
  if (!list_cell_p(cell)) bad_list(cell);
  return car_ref(cell);
}

// A lead pointer n cells ahead reaches the end when the trailing one is at
// the last n cells.
LispObject list_last(LispObject list, std::int32_t n) {
  GcProtect gp(list);
  LispObject lead = list;
  for (; n > 0 && list_cell_p(lead); --n) {
    lead = cdr_ref(lead);
    poll_user_break();
  }
  for (; list_cell_p(lead); lead = cdr_ref(lead)) {
    list = cdr_ref(list);
    poll_user_break();
  }
  return list;
}

namespace {

LispObject lisp_length(LispObject list) { return make_fixnum(list_length(list)); }

LispObject lisp_list_length(LispObject list) {
  list_arg(list);
  std::int32_t n = proper_list_length(list);
  return n < 0 ? NIL : make_fixnum(n);
}

LispObject lisp_nthcdr(LispObject n, LispObject list) { return list_nthcdr(count_arg(n), list); }
LispObject lisp_nth(LispObject n, LispObject list) { return list_nth(count_arg(n), list); }

LispObject lisp_nth_set(LispObject n, LispObject list, LispObject value) {
  LispObject cell = list_nthcdr(count_arg(n), list);
  if (cell == NIL) bad_value("list index out of range:", n);
  if (!list_cell_p(cell)) bad_list(cell);
  car_ref(cell) = value;
  return value;
}

LispObject lisp_last(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  return list_last(list_arg(argv[0]), argc > 1 ? count_arg(argv[1]) : 1);
}

}  // namespace

LISP_SUBR("length", lisp_length);
LISP_SUBR("list-length", lisp_list_length);
LISP_SUBR("nthcdr", lisp_nthcdr);
LISP_SUBR("nth", lisp_nth);
LISP_SUBR("nth<-", lisp_nth_set);
LISP_SUBR("last", lisp_last);

// ---- copying and concatenation -------------------------------------------

LispObject copy_list(LispObject list) {
  GcProtect gp(list);
  ListBuilder b;
  LispObject p = list;
  for (; list_cell_p(p); p = cdr_ref(p)) {
    b.add(car_ref(p));
    poll_user_break();
  }
  if (p != NIL) bad_list(p);
  return b.finish();
}

// Recursive on the cars only, with the native stack depth checked at each
// level; along the cdrs it is a loop, and the non-cons end of each cdr
// chain is kept.  Weak conses are atoms here.
LispObject copy_tree(LispObject x) {
  if (!consp(x)) return x;
  check_native_depth();
  GcProtect gp(x);
  ListBuilder b;
  LispObject p = x;
  for (; consp(p); p = cdr_ref(p)) {
    b.add(copy_tree(car_ref(p)));
    poll_user_break();
  }
  return b.finish(p);
}

namespace {

// The last list cell of a non-empty list; a dotted tail is "bad list:".
LispObject last_cell(LispObject list) {
  for (;;) {
    LispObject next = cdr_ref(list);
    if (next == NIL) return list;
    if (!list_cell_p(next)) bad_list(next);
    list = next;
    poll_user_break();
  }
}

// Every argument but the last is copied onto one builder; the last becomes
// the final cdr as it is.
LispObject lisp_append(int argc, LispObject* argv) {
  if (argc == 0) return NIL;
  if (argc == 1) return list_arg(argv[0]);
  ListBuilder out;
  for (int i = 0; i < argc - 1; ++i) {
    LispObject p = list_arg(argv[i]);
    for (; list_cell_p(p); p = cdr_ref(p)) {
      out.add(car_ref(p));
      poll_user_break();
    }
    if (p != NIL) bad_list(p);
  }
  return out.finish(argv[argc - 1]);
}

// Each list is checked to its last cell before the previous one is linked
// to it, so a bad argument leaves the lists before it joined and itself
// untouched.
LispObject lisp_nconc(int argc, LispObject* argv) {
  LispObject result = NIL, last = NIL;
  for (int i = 0; i < argc; ++i) {
    LispObject a = argv[i];
    if (a == NIL) continue;
    if (i < argc - 1) {
      if (!list_cell_p(a)) bad_type("listp", a);
      LispObject end = last_cell(a);
      if (last != NIL) cdr_ref(last) = a;
      last = end;
    } else if (last != NIL) {
      cdr_ref(last) = a;
    }
    if (result == NIL) result = a;
  }
  return result;
}

// (list sublist): the cells of list before the one eq to sublist.
LispObject lisp_ldiff(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  LispObject p = cons_list_arg(argv[0]);
  LispObject sub = cons_list_arg(argv[1]);
  ListBuilder out;
  for (; list_cell_p(p) && p != sub; p = cdr_ref(p)) {
    out.add(car_ref(p));
    poll_user_break();
  }
  if (p != NIL && p != sub) bad_list(p);
  return out.finish();
}

// (new old list): the top level copied, elements equal to old replaced.
LispObject lisp_subst(int argc, LispObject* argv) {
  check_argc(argc, 3, 3);
  LispObject p = list_arg(argv[2]);
  ListBuilder out;
  for (; list_cell_p(p); p = cdr_ref(p)) {
    LispObject x = car_ref(p);
    out.add(lisp_equal(x, argv[1]) ? argv[0] : x);
    poll_user_break();
  }
  if (p != NIL) bad_list(p);
  return out.finish();
}

}  // namespace

LISP_SUBR("copy-tree", counted_entry<copy_tree>);
LISP_SUBR("append", lisp_append);
LISP_SUBR("nconc", lisp_nconc);
LISP_SUBR("ldiff", lisp_ldiff);
LISP_SUBR("subst", lisp_subst);

// ---- tconc ---------------------------------------------------------------

namespace {

// nil, (nil . nil), or a cons of two conses.
LispObject tconc_arg(LispObject tc) {
  if (tc == NIL) return tc;
  if (consp(tc)) {
    LispObject first = car_ref(tc), last = cdr_ref(tc);
    if (first == NIL && last == NIL) return tc;
    if (consp(first) && consp(last)) return tc;
  }
  bad_type("tconc structure:", tc);
}

// Appends the chain first .. last (a non-empty list and its last cell).
LispObject tconc_splice(LispObject tc, LispObject first, LispObject last) {
  if (tc == NIL) return cons(first, last);
  if (car_ref(tc) == NIL)
    car_ref(tc) = first;
  else
    cdr_ref(cdr_ref(tc)) = first;
  cdr_ref(tc) = last;
  return tc;
}

}  // namespace

LispObject tconc(LispObject tc, LispObject value) {
  tconc_arg(tc);
  GcProtect gp(tc);
  LispObject cell = cons(value, NIL);
  return tconc_splice(tc, cell, cell);
}

LispObject lconc(LispObject tc, LispObject list) {
  tconc_arg(tc);
  list_arg(list);
  if (list == NIL) return tc != NIL ? tc : cons(NIL, NIL);
  GcProtect gp(tc, list);
  return tconc_splice(tc, list, last_cell(list));
}

LISP_SUBR("tconc", tconc);
LISP_SUBR("lconc", lconc);
