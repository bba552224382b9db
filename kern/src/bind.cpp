// Dynamic binding on the bind stack: binding and unbinding by place, the
// byte-code machine's pair binding, the value a place had at an earlier
// depth, and the Lisp functions of binding.
#include "bind.h"

#include "../dm/gc.h"
#include "cons.h"
#include "err.h"
#include "inisym.h"
#include "location.h"
#include "stack.h"
#include "symbol.h"

LispObject bind_stack = NIL;
GC_PROTECT_STATIC(bind_stack);

namespace {

void make_bind_stack() {
  bind_stack = make_stack(STACK_ORDINARY);
  stack_make_hot(HOT_BIND, bind_stack);
}
INIT_HOOK(1, make_bind_stack);

// Binding and restoring store straight into the place: no assignment hook
// runs, so protected symbols can be bound and are always restored.  A
// location's slot is checked when it is bound; restoring trusts it.
LispObject& place_cell(LispObject place) {
  return symbolp(place) ? symbol_value(place) : location_ref(place);
}
LispObject& checked_place_cell(LispObject place) {
  return symbolp(place) ? symbol_value(place) : location_cell(place);
}

bool list_cell_p(LispObject o) { return consp(o) || wconsp(o); }

}  // namespace

void restore_location(LispObject place, LispObject old) { location_ref(place) = old; }

bool bindable_place_p(LispObject place) { return (symbolp(place) && place != T) || locationp(place); }

// Room for the pair is made first, so a pair is pushed whole or not at all.
void bind_slow(LispObject place, LispObject v) {
  if (!bindable_place_p(place)) lisp_error("incorrect object to bind:", place);
  LispObject& cell = checked_place_cell(place);
  GcProtect gp(place, v);
  stack_reserve(bind_stack, 2);
  stack_push(bind_stack, place);
  stack_push(bind_stack, cell);
  cell = v;
}

void unbind_to_slow(std::uint32_t depth) {
  while (stack_count(bind_stack) > depth) {
    LispObject old = stack_pop(bind_stack);
    place_cell(stack_pop(bind_stack)) = old;
  }
}

void unbind_n(std::uint32_t n) {
  for (; n > 0; --n) {
    LispObject old = stack_pop(bind_stack);
    place_cell(stack_pop(bind_stack)) = old;
  }
}

void bind_pairs_from(LispObject stack, std::uint32_t n) {
  GcProtect gp(stack);
  for (; n > 0; --n) {
    LispObject v = stack_pop(stack);
    LispObject place = stack_pop(stack);
    bind(place, v);  // protects both once they have left the stack
  }
}

// The pairs above depth d are walked from the top down; the deepest pair
// for the place holds the value it had at that depth.
LispObject unbinded_value(LispObject place, std::uint32_t d) {
  LispObject r = place_cell(place);
  StackCursor c(bind_stack);
  for (std::uint32_t above = (bind_depth() - d) / 2; above > 0; --above) {
    LispObject old = *c.next();
    if (*c.next() == place) r = old;
  }
  return r;
}

// ---- Lisp functions ------------------------------------------------------------

namespace {

// A place without a value is refused before anything is bound.
LispObject lisp_bind(int argc, LispObject* argv) {
  if (argc % 2 != 0) too_few_arguments();
  for (int i = 0; i < argc; i += 2) bind(argv[i], argv[i + 1]);
  return make_fixnum(argc / 2);
}

LispObject lisp_unbind(int argc, LispObject* argv) {
  check_argc(argc, 1, 1);
  std::int32_t n = fixnum_arg(argv[0]);
  if (n < 0) bad_value("non-negative:", argv[0]);
  unbind_n(static_cast<std::uint32_t>(n));
  return argv[0];
}

LispObject lisp_unbinded_value(LispObject place, LispObject depth) {
  if (!symbolp(place) && !locationp(place)) bad_type("locationp", place);
  if (!fixnump(depth) || fixnum_value(depth) < 0 || static_cast<std::uint32_t>(fixnum_value(depth)) > bind_depth())
    bad_value("bind stack position:", depth);
  return unbinded_value(place, static_cast<std::uint32_t>(fixnum_value(depth)));
}

LispObject lisp_bind_alist(LispObject alist) {
  GcProtect gp(alist);
  std::int32_t n = 0;
  LispObject l = alist;
  for (; list_cell_p(l); l = cdr_ref(l), ++n) {
    LispObject e = car_ref(l);
    if (consp(e))
      bind(car_ref(e), cdr_ref(e));
    else
      bind(e, NIL);
  }
  if (l != NIL) lisp_error("bad list:", l);
  return make_fixnum(n);
}

LispObject lisp_bind_stack(int argc, LispObject*) {
  check_argc(argc, 0, 0);
  return bind_stack;
}

}  // namespace

LISP_SUBR("_bind", lisp_bind);
LISP_SUBR("_unbind", lisp_unbind);
LISP_SUBR("_unbinded-value", lisp_unbinded_value);
LISP_SUBR("_bind-alist", lisp_bind_alist);
LISP_SUBR("_bind-stack", lisp_bind_stack);
