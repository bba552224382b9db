// The standard read macros: strings, lists, comments and stacks.
#include <cstdlib>

#include "../src/inisym.h"
#include "reader.h"

DEFSSYM(sym_rtm_string, "_rtm-string");
DEFSSYM(sym_rtm_list, "_rtm-list");
DEFSSYM(sym_rtm_comment, "_rtm-comment");
DEFSSYM(sym_rtm_stack, "_rtm-stack");

LispObject read_string_rest(LispObject, int, bool) { std::abort(); }
