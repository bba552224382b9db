// The mapping and sequence functions: the six map functions, reduce, the
// four quantifiers and the predicate-driven member, remove and delete.
//
// Every call of the user's function goes through the call door with the
// arguments pushed on the value stack, so any function object works:
// built-ins of every kind, lambda expressions, closures, compiled functions
// and symbols naming them.
#include "../src/err.h"
#include "../src/eval.h"
#include "../src/inisym.h"
#include "../src/stack.h"
#include "llist.h"

namespace {

// ---- the parallel walk ----------------------------------------------------------
//
// The map functions and the quantifiers take a function and one or more
// lists (argv[1] ...).  The walk advances each list in its own argument
// slot: the slots belong to this call and lie on the value stack, so the
// lists under way stay reachable without a native copy or a protection
// frame of variable size.

// "too few arguments" below two, then every list argument must be nil or
// a cons.
void check_lists(int argc, LispObject* argv) {
  check_argc(argc, 2, -1);
  for (int i = 1; i < argc; ++i) cons_list_arg(argv[i]);
}

// One step: pushes each list's car (or the list itself, for tails) and
// advances the list.  When a list has ended the value stack is cut back to
// depth and the step answers false: the shortest list ends the walk.  A
// tail that is neither nil nor a list cell signals "bad list:" with it.
bool push_step(int argc, LispObject* argv, bool tails, std::uint32_t depth) {
  for (int i = 1; i < argc; ++i) {
    LispObject l = argv[i];
    if (!list_cell_p(l)) {
      stack_cut(value_stack, depth);
      if (l != NIL) bad_list(l);
      return false;
    }
    stack_push(value_stack, tails ? l : car_ref(l));
    argv[i] = cdr_ref(l);
  }
  arg_count = static_cast<std::int16_t>(argc - 1);
  return true;
}

// ---- map functions ------------------------------------------------------------------

enum class Keep { Nothing, List, Join };

// The last cell of a kept value of mapcan / mapcon, looked up when the next
// value joins it, since the function may have changed it in between.  A
// value that ends in a non-nil atom signals "bad list:" with that atom.  A
// function that answers the same list twice makes it circular at the
// second join; the third join then reports "circular list encountered"
// instead of walking forever.
LispObject last_cell(LispObject v) {
  LispObject tail = NIL;
  std::int32_t n = count_list_cells(v, &tail);
  if (n < 0) lisp_error("circular list encountered");
  if (tail != NIL) bad_list(tail);
  return list_nthcdr(n - 1, v);
}

// The destructive join of mapcan and mapcon: nil values are skipped, each
// other value goes behind the last cell of the value kept before it.
class Joiner {
 public:
  Joiner() : gp_(head_, last_) {}
  Joiner(const Joiner&) = delete;
  Joiner& operator=(const Joiner&) = delete;

  void add(LispObject v) {
    if (v == NIL) return;
    if (head_ == NIL)
      head_ = v;
    else
      cdr_ref(last_cell(last_)) = v;
    last_ = v;
  }
  LispObject result() const { return head_; }

 private:
  LispObject head_ = NIL;
  LispObject last_ = NIL;
  GcProtect<2> gp_;
};

// mapc / mapl answer their first list, the others what they keep.
LispObject map_lists(int argc, LispObject* argv, bool tails, Keep keep) {
  check_lists(argc, argv);
  LispObject first = argv[1];
  GcProtect gp(first);
  ListBuilder values;
  Joiner joined;
  const std::uint32_t depth = stack_count(value_stack);
  while (push_step(argc, argv, tails, depth)) {
    LispObject v = apply_stacked(argv[0]);
    if (keep == Keep::List)
      values.add(v);
    else if (keep == Keep::Join)
      joined.add(v);
    poll_user_break();
  }
  switch (keep) {
    case Keep::List:
      return values.finish();
    case Keep::Join:
      return joined.result();
    default:
      return first;
  }
}

LispObject lisp_mapc(int argc, LispObject* argv) { return map_lists(argc, argv, false, Keep::Nothing); }
LispObject lisp_mapcar(int argc, LispObject* argv) { return map_lists(argc, argv, false, Keep::List); }
LispObject lisp_mapcan(int argc, LispObject* argv) { return map_lists(argc, argv, false, Keep::Join); }
LispObject lisp_mapl(int argc, LispObject* argv) { return map_lists(argc, argv, true, Keep::Nothing); }
LispObject lisp_maplist(int argc, LispObject* argv) { return map_lists(argc, argv, true, Keep::List); }
LispObject lisp_mapcon(int argc, LispObject* argv) { return map_lists(argc, argv, true, Keep::Join); }

// ---- reduce -----------------------------------------------------------------------

// The left fold.  An empty list answers the initial value, or the value of
// the function called with no arguments when there is none.
LispObject lisp_reduce(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject f = argv[0];
  LispObject list = cons_list_arg(argv[1]);
  const bool initial = argc == 3;
  if (list == NIL) return initial ? argv[2] : call(f);
  LispObject acc = initial ? argv[2] : car_ref(list);
  if (!initial) list = cdr_ref(list);
  GcProtect gp(f, list, acc);
  for (; list != NIL; list = cdr_ref(list)) {
    if (!list_cell_p(list)) bad_list(list);
    acc = call(f, acc, car_ref(list));
    poll_user_break();
  }
  return acc;
}

// ---- quantifiers ------------------------------------------------------------------
//
// Each stops at the first step whose predicate value is decisive.  some
// answers that value itself; the others answer a truth value:
//   every     stops at nil      -> nil;  at the end T
//   notany    stops at non-nil  -> nil;  at the end T
//   notevery  stops at nil      -> T;    at the end nil
// notevery is thereby the negation of every, which is what its name
// promises: T exactly when some step fails the predicate.

struct Quantifier {
  bool stop_on_true;  // stop at a non-nil value (else at nil)
  LispObject (*at_stop)(LispObject value);
  bool at_end;
};

LispObject answer_value(LispObject v) { return v; }
LispObject answer_nil(LispObject) { return NIL; }
LispObject answer_t(LispObject) { return T; }

constexpr Quantifier SOME{true, answer_value, false};
constexpr Quantifier EVERY{false, answer_nil, true};
constexpr Quantifier NOTANY{true, answer_nil, true};
constexpr Quantifier NOTEVERY{false, answer_t, false};

LispObject quantify(int argc, LispObject* argv, const Quantifier& q) {
  check_lists(argc, argv);
  const std::uint32_t depth = stack_count(value_stack);
  while (push_step(argc, argv, false, depth)) {
    LispObject v = apply_stacked(argv[0]);
    if ((v != NIL) == q.stop_on_true) return q.at_stop(v);
    poll_user_break();
  }
  return lisp_bool(q.at_end);
}

LispObject lisp_some(int argc, LispObject* argv) { return quantify(argc, argv, SOME); }
LispObject lisp_every(int argc, LispObject* argv) { return quantify(argc, argv, EVERY); }
LispObject lisp_notany(int argc, LispObject* argv) { return quantify(argc, argv, NOTANY); }
LispObject lisp_notevery(int argc, LispObject* argv) { return quantify(argc, argv, NOTEVERY); }

// ---- predicate-driven member, remove and delete -------------------------------------
//
// Each takes exactly a predicate and a list and follows the list cells; a
// tail that is not nil signals "bad list:" only when the walk reaches it.
// `want` is the predicate outcome the function looks for: true for the
// -if forms, false for the -if-not forms.

bool satisfies(LispObject p, LispObject x, bool want) { return (call(p, x) != NIL) == want; }

LispObject member_if(int argc, LispObject* argv, bool want) {
  check_argc(argc, 2, 2);
  LispObject p = argv[0];
  LispObject list = list_arg(argv[1]);
  GcProtect gp(p, list);
  for (; list != NIL; list = cdr_ref(list)) {
    if (!list_cell_p(list)) bad_list(list);
    if (satisfies(p, car_ref(list), want)) return list;
    poll_user_break();
  }
  return NIL;
}

// A fresh list of the elements that do not show the wanted outcome.  What
// is kept is the element the predicate saw, even if the predicate has
// changed the cell since.
LispObject remove_if(int argc, LispObject* argv, bool want) {
  check_argc(argc, 2, 2);
  LispObject p = argv[0];
  LispObject list = cons_list_arg(argv[1]);
  GcProtect gp(p, list);
  ListBuilder kept;
  for (; list != NIL; list = cdr_ref(list)) {
    if (!list_cell_p(list)) bad_list(list);
    LispObject x = car_ref(list);
    if (!satisfies(p, x, want)) kept.add(x);
    poll_user_break();
  }
  return kept.finish();
}

// Relinks the cells that do not show the wanted outcome, each behind the
// one kept before it; the last kept cell ends the list.
LispObject delete_if(int argc, LispObject* argv, bool want) {
  check_argc(argc, 2, 2);
  LispObject p = argv[0];
  LispObject list = list_arg(argv[1]);
  LispObject cell = NIL, head = NIL, tail = NIL;
  GcProtect gp(p, list, cell, head, tail);
  while (list != NIL) {
    if (!list_cell_p(list)) bad_list(list);
    cell = list;
    list = cdr_ref(cell);
    if (!satisfies(p, car_ref(cell), want)) {
      if (tail != NIL)
        cdr_ref(tail) = cell;
      else
        head = cell;
      tail = cell;
    }
    poll_user_break();
  }
  if (tail != NIL) cdr_ref(tail) = NIL;
  return head;
}

LispObject lisp_member_if(int argc, LispObject* argv) { return member_if(argc, argv, true); }
LispObject lisp_member_if_not(int argc, LispObject* argv) { return member_if(argc, argv, false); }
LispObject lisp_remove_if(int argc, LispObject* argv) { return remove_if(argc, argv, true); }
LispObject lisp_remove_if_not(int argc, LispObject* argv) { return remove_if(argc, argv, false); }
LispObject lisp_delete_if(int argc, LispObject* argv) { return delete_if(argc, argv, true); }
LispObject lisp_delete_if_not(int argc, LispObject* argv) { return delete_if(argc, argv, false); }

}  // namespace

LISP_SUBR("mapc", lisp_mapc);
LISP_SUBR("mapcar", lisp_mapcar);
LISP_SUBR("mapcan", lisp_mapcan);
LISP_SUBR("mapl", lisp_mapl);
LISP_SUBR("maplist", lisp_maplist);
LISP_SUBR("mapcon", lisp_mapcon);
LISP_SUBR("reduce", lisp_reduce);
LISP_SUBR("some", lisp_some);
LISP_SUBR("every", lisp_every);
LISP_SUBR("notany", lisp_notany);
LISP_SUBR("notevery", lisp_notevery);
LISP_SUBR("member-if", lisp_member_if);
LISP_SUBR("member-if-not", lisp_member_if_not);
LISP_SUBR("remove-if", lisp_remove_if);
LISP_SUBR("remove-if-not", lisp_remove_if_not);
LISP_SUBR("delete-if", lisp_delete_if);
LISP_SUBR("delete-if-not", lisp_delete_if_not);
