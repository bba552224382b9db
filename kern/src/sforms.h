// Special forms: the fsubrs of the interpreter, the definition forms, the
// small built-in functions registered beside them, and the walkers of an
// argument-form list that every fsubr uses.
#pragma once
#include "lnode.h"

// Takes the next form off forms: "too few arguments" when forms is nil,
// "invalid argument list: forms" when it is not a list cell.
LispObject pop_arg(LispObject& forms);
// The end of a fixed-shape argument list: "too many arguments" when forms
// remain, "invalid argument list: forms" for a non-nil atom.
void end_args(LispObject forms);
// pop_arg, then evaluates the form.
LispObject pop_eval_arg(LispObject& forms);
// Evaluates the forms of body in order; the last value, nil for none.  A
// body ending in a non-nil atom signals "form body isn't true list: tail".
LispObject progn(LispObject body);

// The setter of sym: the symbol named sym's name followed by "<-", interned
// in :OXA.
LispObject setter_name(LispObject sym);
