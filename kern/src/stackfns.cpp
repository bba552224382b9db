// The Lisp stack library: the stack functions Lisp programs see, built on
// the kernel operations of stack.h.  Indexes count from the top unless a
// from-bottom flag is given.
#include "cons.h"
#include "err.h"
#include "gcprotect.h"
#include "inisym.h"
#include "stack.h"

namespace {

bool flag_arg(int argc, LispObject* argv, int i) { return argc > i && argv[i] != NIL; }
LispObject optional_arg(int argc, LispObject* argv, int i) { return argc > i ? argv[i] : NIL; }

// An index counted from the top, or -1 when idx lies outside the stack.
std::int32_t top_index(LispObject s, LispObject idx, bool from_bottom) {
  std::int64_t i = fixnum_arg(idx);
  std::int64_t count = stack_count(s);
  if (i < 0 || i >= count) return -1;
  return static_cast<std::int32_t>(from_bottom ? count - 1 - i : i);
}

std::int32_t checked_top_index(LispObject s, LispObject idx, bool from_bottom) {
  std::int32_t i = top_index(s, idx, from_bottom);
  if (i < 0) bad_value("stack index out of range:", idx);
  return i;
}

// The answer of the position functions for the element i from the top.
LispObject position_answer(LispObject s, std::uint32_t i, bool from_bottom) {
  return make_fixnum(static_cast<std::int32_t>(from_bottom ? stack_count(s) - 1 - i : i));
}

// The equality of stack-posn: the same word, or neither nil, of one type
// other than cons, and equal by that type's equality operation.
bool same_or_equal(LispObject a, LispObject b) {
  if (a == b) return true;
  if (a == NIL || b == NIL) return false;
  std::int16_t type = lisp_type_id(a);
  if (type != lisp_type_id(b) || type == TID_CONS) return false;
  TypeDescriptor::EqualFn eq = lisp_type_descriptor(a)->equal;
  return eq != nullptr && eq(a, b);
}

template <class Match>
LispObject position(int argc, LispObject* argv, Match match) {
  check_argc(argc, 2, 3);
  LispObject s = stack_arg(argv[0]);
  StackCursor c(s);
  std::uint32_t i = 0;
  for (LispObject* slot; (slot = c.next()) != nullptr; ++i)
    if (match(*slot, argv[1])) return position_answer(s, i, flag_arg(argc, argv, 2));
  return NIL;
}

// ---- the functions -----------------------------------------------------------------

LispObject lisp_stackp(LispObject o) { return lisp_bool(stackp(o)); }
LispObject lisp_make_stack() { return make_stack(STACK_ORDINARY); }
LispObject lisp_stack_length(LispObject s) { return make_fixnum(static_cast<std::int32_t>(stack_count(stack_arg(s)))); }
LispObject lisp_stack_empty_p(LispObject s) { return lisp_bool(stack_count(stack_arg(s)) == 0); }

LispObject lisp_stack_empty(LispObject s) {
  stack_empty(stack_arg(s));
  return s;
}

LispObject lisp_stack_cut(LispObject s, LispObject n) {
  stack_arg(s);
  std::int32_t d = fixnum_arg(n);
  if (d < 0 || static_cast<std::uint32_t>(d) > stack_count(s)) bad_value("length out of stack:", n);
  stack_cut(s, static_cast<std::uint32_t>(d));
  return s;
}

LispObject lisp_stack_push(LispObject s, LispObject o) {
  stack_push(stack_arg(s), o);
  return s;
}

// n elements are discarded before the one answered, so n must leave one.
LispObject lisp_stack_pop(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = stack_arg(argv[0]);
  if (argc == 2) {
    std::int32_t n = fixnum_arg(argv[1]);
    if (n < 0) bad_value("non-negative:", argv[1]);
    if (n > 0 && static_cast<std::uint32_t>(n) >= stack_count(s)) lisp_error("too many pops from stack:", argv[1]);
    stack_drop(s, static_cast<std::uint32_t>(n));
  }
  return stack_pop(s);
}

LispObject lisp_stack_pop_p(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = stack_arg(argv[0]);
  return stack_count(s) == 0 ? optional_arg(argc, argv, 1) : stack_pop(s);
}

LispObject lisp_stack_top(LispObject s) { return stack_top(stack_arg(s)); }

LispObject lisp_stack_top_p(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = stack_arg(argv[0]);
  return stack_count(s) == 0 ? optional_arg(argc, argv, 1) : stack_top(s);
}

LispObject lisp_stack_top_set(LispObject s, LispObject v) {
  stack_top(stack_arg(s));  // signals on an empty stack
  stack_elt(s, 0) = v;
  return v;
}

LispObject lisp_stack_elt(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject s = stack_arg(argv[0]);
  return stack_elt(s, checked_top_index(s, argv[1], flag_arg(argc, argv, 2)));
}

// The value comes before the index.
LispObject lisp_stack_elt_set(int argc, LispObject* argv) {
  check_argc(argc, 3, 4);
  LispObject s = stack_arg(argv[0]);
  stack_elt(s, checked_top_index(s, argv[2], flag_arg(argc, argv, 3))) = argv[1];
  return argv[1];
}

LispObject lisp_stack_elt_p(int argc, LispObject* argv) {
  check_argc(argc, 2, 4);
  LispObject s = stack_arg(argv[0]);
  std::int32_t i = top_index(s, argv[1], flag_arg(argc, argv, 3));
  return i < 0 ? optional_arg(argc, argv, 2) : stack_elt(s, i);
}

LispObject lisp_stack_posq(int argc, LispObject* argv) {
  return position(argc, argv, [](LispObject a, LispObject b) { return a == b; });
}

LispObject lisp_stack_posn(int argc, LispObject* argv) { return position(argc, argv, same_or_equal); }

// The survivors are moved down in place, bottom first, and the rest cut off.
LispObject lisp_stack_delq(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  LispObject s = stack_arg(argv[0]);
  StackSlots slots(s);
  std::uint32_t kept = 0;
  for (std::uint32_t k = 0; k < slots.size(); ++k) {
    LispObject x = slots.from_bottom(k);
    if (x != argv[1]) slots.from_bottom(kept++) = x;
  }
  stack_cut(s, kept);
  return s;
}

LispObject lisp_stack_reverse(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = stack_arg(argv[0]);
  std::int32_t n = argc == 2 ? fixnum_arg(argv[1]) : 0;
  if (n < 0 || (n > 0 && static_cast<std::uint32_t>(n) >= stack_count(s))) bad_value("stack index out of range:", argv[1]);
  stack_reverse_top(s, n);
  return s;
}

// Top first: each element is appended at the tail; bottom first: each is
// consed on the front.
LispObject lisp_stack_to_list(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = stack_arg(argv[0]);
  bool bottom_first = flag_arg(argc, argv, 1);
  LispObject head = NIL, tail = NIL;
  GcProtect gp(s, head, tail);
  StackCursor c(s);
  for (LispObject* slot; (slot = c.next()) != nullptr;) {
    if (bottom_first) {
      head = cons(*slot, head);
      continue;
    }
    LispObject cell = cons(*slot, NIL);
    if (tail == NIL)
      head = cell;
    else
      cdr_ref(tail) = cell;
    tail = cell;
  }
  return head;
}

// Pushing the elements in order leaves the last on top; without the flag
// the stack is then turned over so that the first is on top.
LispObject lisp_list_to_stack(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject list = argv[0];
  LispObject s = NIL;
  GcProtect gp(list, s);
  s = make_stack(STACK_ORDINARY);
  LispObject l = list;
  for (; l != NIL && (consp(l) || wconsp(l)); l = cdr_ref(l)) stack_push(s, car_ref(l));
  if (l != NIL) lisp_error("bad list:", l);
  if (!flag_arg(argc, argv, 1)) stack_reverse_top(s, 0);
  return s;
}

LispObject lisp_stack_copy(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = stack_arg(argv[0]);
  LispObject target = optional_arg(argc, argv, 1);
  if (target == s) return s;
  GcProtect gp(s, target);
  if (target == NIL)
    target = make_stack(STACK_ORDINARY);
  else
    stack_arg(target);
  stack_copy_into(s, target);
  return target;
}

LispObject lisp_stack_weakness(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = stack_arg(argv[0]);
  LispObject previous = lisp_bool(stack_weak(s));
  if (argc == 2) stack_set_weak(s, argv[1] != NIL);
  return previous;
}

}  // namespace

LISP_SUBR("stackp", lisp_stackp);
LISP_SUBR("make-stack", lisp_make_stack);
LISP_SUBR("stack-length", lisp_stack_length);
LISP_SUBR("stack-empty-p", lisp_stack_empty_p);
LISP_SUBR("stack-empty", lisp_stack_empty);
LISP_SUBR("stack-cut", lisp_stack_cut);
LISP_SUBR("stack-push", lisp_stack_push);
LISP_SUBR("stack-pop", lisp_stack_pop);
LISP_SUBR("stack-pop?", lisp_stack_pop_p);
LISP_SUBR("stack-top", lisp_stack_top);
LISP_SUBR("stack-top?", lisp_stack_top_p);
LISP_SUBR("stack-top<-", lisp_stack_top_set);
LISP_SUBR("stack-elt", lisp_stack_elt);
LISP_SUBR("stack-elt<-", lisp_stack_elt_set);
LISP_SUBR("stack-elt?", lisp_stack_elt_p);
LISP_SUBR("stack-posq", lisp_stack_posq);
LISP_SUBR("stack-posn", lisp_stack_posn);
LISP_SUBR("stack-delq", lisp_stack_delq);
LISP_SUBR("stack-reverse", lisp_stack_reverse);
LISP_SUBR("stack->list", lisp_stack_to_list);
LISP_SUBR("list->stack", lisp_list_to_stack);
LISP_SUBR("stack-copy", lisp_stack_copy);
LISP_SUBR("_stack-weakness", lisp_stack_weakness);
