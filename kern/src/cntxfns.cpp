// The Lisp functions of contexts and non-local exits.
#include "cntx.h"
