// The bridge's entry: the application's name as the host reported it, and
// the symbols the start-up of the first host message sets.
#pragma once
#include <cstddef>

#include "kern/src/lobject.h"

// Large enough for a full path; longer names are cut, never overrun.
constexpr std::size_t APPNAME_SIZE = 4096;

// Copies name (nothing when null) into the application name buffer.
void set_application_name(const char* name);
const char* application_name();

extern LispObject sym_arglist;       // *arglist*: (application-name), protected
extern LispObject sym_ubrk_allowed;  // _%ubrk-allowed%: read by Lisp code only
