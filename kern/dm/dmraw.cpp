// Raw memory access from Lisp: page dumps, node sizes, type ids, addresses,
// raw reads and writes, slot access by offset, walks over live objects.
#include "dm.h"
