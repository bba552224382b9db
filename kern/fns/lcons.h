// Conses: the list cell.  The list library builds on these primitives.
#pragma once
#include "../dm/dm.h"

class Printer;

extern FixedPool cons_pool;
extern TypeDescriptor cons_type;

inline LispObject& car_ref(LispObject c) { return node_word(c, 2); }
inline LispObject& cdr_ref(LispObject c) { return node_word(c, 3); }

// A new cons; may collect, so a and d are protected across the allocation.
LispObject cons(LispObject a, LispObject d);
// Weak cons: the same layout, a weak car.
LispObject wcons(LispObject a, LispObject d);

// The test of `equal`: the same word, or both non-nil, of one type, and
// equal by that type's equality operation.
bool lisp_equal(LispObject a, LispObject b);

// The list operations of the cons type, shared by the weak cons: structural
// equality along the list cells, and the printed form "(a b . c)".
bool equal_list(LispObject a, LispObject b);
void print_list(LispObject o, Printer& p);
