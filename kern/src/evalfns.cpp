// The Lisp functions of the evaluator (filled in below the door).
#include "eval.h"
