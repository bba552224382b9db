// Symbols (link stubs; the real implementation follows).
#include "symbol.h"

#include <cstdlib>

namespace {
LispObject sym_symbol_type = NIL;
LispObject sym_wcons_type = NIL;
}  // namespace

TypeDescriptor symbol_type(&sym_symbol_type, "symbol", nullptr, type_of_registered, nullptr, nullptr, nullptr,
                           TID_SYMBOL);
FixedPool symbol_pool(24, &symbol_type, 30, 80);
TypeDescriptor wcons_type(&sym_wcons_type, "wcons", nullptr, type_of_registered, nullptr, nullptr, nullptr,
                          TID_WCONS);
FixedPool wcons_pool(16, &wcons_type, 40, 80);

LispObject make_symbol(LispObject) { std::abort(); }
LispObject make_symbol_from_chars(const char*) { std::abort(); }
void symbol_assign(LispObject, LispObject) { std::abort(); }
void symbol_define(LispObject, LispObject) { std::abort(); }
const char* symbol_name_chars(LispObject) { std::abort(); }
LispObject symbol_arg(LispObject) { std::abort(); }
