// Conses: the list cell's operations as a type, on the primitives of
// kern/src/cons.h.  The list library builds on these.
#pragma once
#include "../src/cons.h"

class Printer;

// The list operations of the cons type, shared by the weak cons: structural
// equality along the list cells, and the printed form "(a b . c)" under
// *print-level* and *print-length*.
bool equal_list(LispObject a, LispObject b);
void print_list(LispObject o, Printer& p);
