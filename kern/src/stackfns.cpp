// The Lisp stack library.
#include "stack.h"
