// The reader: character table, macro tables, scanner and token conversion.
#include "reader.h"

#include <cstdlib>

#include "../src/inisym.h"

DEFSSYM(sym_radix, "*radix*");
DEFSSYM(sym_input_string_length, "*input-string-length*");
DEFSSYM(sym_reader_hash_macro_table, "*reader-hash-macro-table*");
DEFSSYM(sym_arith_reader_syntax, "*arith-reader-syntax*");
DEFSSYM(sym_rdr_cons_stack, "%rdr-cons-stack%");
DEFSSYM(sym_rdr_cons_pos_stack, "%rdr-cons-pos-stack%");
DEFSSYM(sym_rfixnum, "_rfixnum");
DEFSSYM(sym_rsymbol, "_rsymbol");

LispObject no_object = NIL;

namespace scratch {
void clear() { std::abort(); }
void put(char) { std::abort(); }
void append(const char*, std::size_t) { std::abort(); }
const char* data() { std::abort(); }
std::int32_t size() { std::abort(); }
}  // namespace scratch

int char_type(int) { std::abort(); }
void set_char_type(int, int) { std::abort(); }
void install_tmacro(int, LispObject, bool) { std::abort(); }
void install_dispatch(int, LispObject, bool) { std::abort(); }
LispObject tmacro_function(int) { std::abort(); }
LispObject dispatch_function(int) { std::abort(); }
void set_read_hook(int, LispObject) { std::abort(); }
LispObject read_top(LispObject, bool) { std::abort(); }
LispObject read_object(LispObject, bool, LispObject, bool) { std::abort(); }
std::int32_t read_start_position() { std::abort(); }
void reader_reset() { std::abort(); }
int reader_getc(LispObject) { std::abort(); }
void reader_ungetc(LispObject, int) { std::abort(); }
int reader_skip_white(LispObject) { std::abort(); }
int read_escape(LispObject) { std::abort(); }
