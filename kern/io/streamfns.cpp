// The Lisp stream library.
#include "stream.h"
