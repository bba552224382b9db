// The feature list: the symbols that name what this system provides, newest
// first.  It lives in the value cell of a private, uninterned, protected
// symbol, so the loader can bind it dynamically around a load.
#pragma once
#include "../src/lobject.h"

// The private symbol whose value is the feature list (nil before start-up).
LispObject feature_list_symbol();
LispObject feature_list();

// Pushes sym on the front of the list unless it is there (by identity);
// answers sym.
LispObject provide_symbol(LispObject sym);
// Interns name in the :OXA table and provides the symbol; answers it.
LispObject provide_feature(const char* name);
