// The cons cell's primitives: its pool and type, its two fields, the
// list-cell test, allocation and the test of `equal`.  The list library
// (kern/fns) builds on these, and the kernel's own layers use them directly.
#pragma once
#include "../dm/dm.h"
#include "gcprotect.h"

extern FixedPool cons_pool;
extern TypeDescriptor cons_type;

inline LispObject& car_ref(LispObject c) { return node_word(c, 2); }
inline LispObject& cdr_ref(LispObject c) { return node_word(c, 3); }

// Byte offsets of the two fields, for locations of a cell's slots.
constexpr std::uint32_t CONS_CAR_AT = 8;
constexpr std::uint32_t CONS_CDR_AT = 12;

// A list cell: a cons or a weak cons.  The list walkers follow the cdrs of
// both.  Both types live only in fixed pages, so the page's type id decides
// without the slow path of mixed pages.
inline bool list_cell_p(LispObject o) {
  if (!heapp(o)) return false;
  std::int16_t t = page_of(o)->nd_tid;
  return t == TID_CONS || t == TID_WCONS;
}

// A new cons, popped inline from the cons pool; may collect, so a and d are
// protected across the allocation.
inline LispObject cons(LispObject a, LispObject d) {
  GcProtect gp(a, d);
  LispObject c = cons_pool.alloc();
  car_ref(c) = a;
  cdr_ref(c) = d;
  return c;
}
// Weak cons: the same layout, a weak car.
LispObject wcons(LispObject a, LispObject d);

// The test of `equal`: the same word, or both non-nil, of one type, and
// equal by that type's equality operation.  Two shortnums that are not the
// same word, or a shortnum and anything else, are never equal, which settles
// the most common case without a call.
bool lisp_equal_slow(LispObject a, LispObject b);
inline bool lisp_equal(LispObject a, LispObject b) {
  if (a == b) return true;
  if (a == NIL || b == NIL || ((a | b) & 1u) != 0) return false;
  return lisp_equal_slow(a, b);
}
