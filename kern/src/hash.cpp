// Package tables (link stubs; the real implementation follows).
#include "hash.h"

#include <cstdlib>

LispObject oxa_table = NIL;
LispObject autolisp_table = NIL;
LispObject current_package = NIL;

std::uint32_t hash_string(const char*, std::int32_t) { std::abort(); }
std::uint32_t hash_eq(LispObject) { std::abort(); }
LispObject intern_in(LispObject, LispObject, bool) { std::abort(); }
LispObject intern(const char*) { std::abort(); }
LispObject find_symbol(const char*) { std::abort(); }
LispObject intern_symbol(LispObject) { std::abort(); }
LispObject intern_oxa(const char*) { std::abort(); }
LispObject find_oxa(const char*) { std::abort(); }
LispObject intern_autolisp(const char*) { std::abort(); }
LispObject package_table(LispObject) { std::abort(); }
bool keyword_name_p(LispObject) { std::abort(); }
