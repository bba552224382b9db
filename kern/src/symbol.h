// Symbols: one value cell (variable and function alike), a name string, a
// property list and 16 flag bits.  nil is the zero word, not a symbol.
#pragma once
#include <cstdint>

#include "../dm/dm.h"
#include "lnode.h"

// Node layout (24 bytes): word 2 flags (low 16 bits), 3 value, 4 name, 5 plist.
enum SymbolFlag : std::uint16_t {
  SYM_PROTECTED = 1,
  SYM_DECLARED = 2,
  SYM_INTERNED = 4,
  SYM_TRACED = 8,
  SYM_STEP = 16,
  SYM_PROFILED = 32,
};

inline std::uint16_t& symbol_flags(LispObject s) { return *cage::at<std::uint16_t>(s + 8); }
inline LispObject& symbol_value(LispObject s) { return node_word(s, 3); }
inline LispObject& symbol_name(LispObject s) { return node_word(s, 4); }
inline LispObject& symbol_plist(LispObject s) { return node_word(s, 5); }
inline bool symbol_protected(LispObject s) { return (symbol_flags(s) & SYM_PROTECTED) != 0; }

LispObject make_symbol(LispObject name);          // name string or nil
LispObject make_symbol_from_chars(const char* name);

// The guarded assignment of setq / set: for a protected symbol whose value
// changes, runs the assign hook (which refuses by signalling), then stores v.
// The caller must not have stored v already.
void symbol_assign(LispObject s, LispObject v);
// The assignment of definitions (runs the redefinition check), then stores.
void symbol_define(LispObject s, LispObject v);

// The name as characters; a nameless symbol gets its "_SYM_@" name first.
// The characters may move at the next allocation (string compaction).
const char* symbol_name_chars(LispObject s);

// Argument check "bad argument type: symbolp o".
LispObject symbol_arg(LispObject o);

// Symbols with fixed roles, filled by the link pass.
extern LispObject sym_quote, sym_bquote, sym_comma, sym_comma_at;  // quotation prefixes
extern LispObject sym_null, sym_setf, sym_dump_sym;
extern LispObject sym_symbol_assign_hook;        // _%symbol-assign-hook%
extern LispObject sym_symbol_redefinition_hook;  // *symbol-redefinition-hook*
extern LispObject sym_gensym_prefix;             // *gensym-prefix*
extern LispObject sym_gensym_counter;            // *gensym-counter*

extern TypeDescriptor symbol_type;
extern FixedPool symbol_pool;
extern FixedPool wcons_pool;
extern TypeDescriptor wcons_type;
