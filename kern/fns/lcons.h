// Conses: the list cell.  The list library builds on these primitives.
#pragma once
#include "../dm/dm.h"

extern FixedPool cons_pool;
extern TypeDescriptor cons_type;

inline LispObject& car_ref(LispObject c) { return node_word(c, 2); }
inline LispObject& cdr_ref(LispObject c) { return node_word(c, 3); }

// A new cons; may collect, so a and d are protected across the allocation.
LispObject cons(LispObject a, LispObject d);
// Weak cons: the same layout, a weak car.
LispObject wcons(LispObject a, LispObject d);
