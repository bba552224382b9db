// Package tables and interning.  A package is a vector of buckets; names are
// compared case-insensitively; the OXA table makes keywords.
#pragma once
#include <cstdint>

#include "lnode.h"

extern LispObject oxa_table;        // :OXA, 1999 buckets
extern LispObject autolisp_table;   // :AUTOLISP, 991 buckets
extern LispObject current_package;  // the OXA table after start-up

extern LispObject kw_oxa;                   // :OXA
extern LispObject kw_autolisp;              // :AUTOLISP
extern LispObject sym_gc_unintern_symbols;  // *gc-unintern-symbols*

std::uint32_t hash_string(const char* chars, std::int32_t len);  // 31-bit
std::uint32_t hash_eq(LispObject o);

// The general operation: name (string or symbol) in table; creates the
// symbol (or inserts the given symbol) unless find_only.  A new symbol is
// named by a copy of a string name, never by the string itself.
LispObject intern_in(LispObject name, LispObject table, bool find_only);
// The same for the characters chars[0 .. len-1], NUL bytes included.
LispObject intern_text(const char* chars, std::int32_t len, LispObject table, bool find_only);

LispObject intern(const char* name);            // current package, creates
LispObject find_symbol(const char* name);       // current package
LispObject intern_symbol(LispObject sym);       // current package, by identity
LispObject intern_oxa(const char* name);
LispObject find_oxa(const char* name);
LispObject intern_autolisp(const char* name);

// Resolves a package designator: nil, :OXA, :AUTOLISP or a vector.
LispObject package_table(LispObject designator);

bool keyword_name_p(LispObject s);
