// The reader: a table-driven scanner that turns the characters of an input
// stream into Lisp objects.
//
// Every character code has a character type; terminating macro characters
// have a read-macro function, and the dispatch character "#" selects a
// second-level function by the character after it.  Tokens are collected in
// the scratch string builder and converted by the read hook of their class
// (real, integer, symbol).  Other modules add syntax (reals, stacks,
// vectors, compiled modules) through the same tables.
#pragma once
#include <cstdint>

#include "../src/lnode.h"

// ---- the scratch string builder ------------------------------------------
//
// The kernel's shared growable byte buffer.  The reader collects token and
// string text in it; other modules use it between reads to compose messages
// and paths.  Its text is valid only until the next user empties it.  The
// bytes live in the "::new" area; a failed growth signals
// "no memory for ::new".
namespace scratch {
void clear();
void put(char c);
void append(const char* text, std::size_t n);
// The collected bytes, followed by a NUL that is not counted.
const char* data();
std::int32_t size();
}  // namespace scratch

// ---- character types -------------------------------------------------------

enum CharType : int {
  CT_CNTRL = 0,     // invalid where an object or token is read
  CT_WSPACE = 1,    // skipped before an object, ends a token
  CT_SESC = 4,      // single escape
  CT_MESC = 5,      // multiple escape
  CT_TMACRO = 6,    // terminating macro character
  CT_CONST = 10,    // constituent
  CT_RCONST = 11,   // reserved constituent, read as a constituent
  CT_NTMACRO = 15,  // non-terminating dispatch character
};
// The bit that the three constituent types share.
constexpr int CT_CONSTITUENT_BIT = 8;
inline bool constituent_type_p(int type) { return (type & CT_CONSTITUENT_BIT) != 0; }

// The live entry of the character-type table for c (0..255).
int char_type(int c);
void set_char_type(int c, int type);

// ---- macro tables and read hooks ---------------------------------------------

// The character's type becomes :TMACRO and fn goes into its terminating
// slot.  fn is called through general apply when force_apply is set, when
// fn is nil, or when fn is not a counted-argument built-in (ssubr);
// otherwise its native entry is called directly.
void install_tmacro(int c, LispObject fn, bool force_apply = false);
// fn goes into the dispatch slot of the sub-character c (same apply rule);
// the character type is left alone.
void install_dispatch(int c, LispObject fn, bool force_apply = false);
LispObject tmacro_function(int c);
LispObject dispatch_function(int c);

// Token classes, which index the read hook table.
enum TokenClass : int { TOKEN_REAL = 1, TOKEN_INTEGER = 2, TOKEN_SYMBOL = 3 };
constexpr int READ_HOOK_SLOTS = 10;
// Installs the conversion function of a token class (the real-number
// module installs `_rreal` in TOKEN_REAL).  A fixed-arity built-in hook is
// called with nil and reads the scratch string builder in place; any other
// function gets a new string of the token text.
void set_read_hook(int slot, LispObject fn);
LispObject read_hook(int slot);

// ---- reading ---------------------------------------------------------------------

// The no-object marker: a nameless, self-valued, protected symbol that a
// read-macro function answers when the text it consumed stands for no
// object (a comment); the reading functions also use it for end of input.
extern LispObject no_object;

// Reads one object at top level (nested false) or as a nested read.  At end
// of input a nested read signals "bad EOF"; a top-level read answers
// no_object.
LispObject read_top(LispObject stream, bool nested);
// read_top with the end-of-input rule of `read`: "EOF found" when
// eof_error_p, else eof_value.
LispObject read_object(LispObject stream, bool eof_error_p, LispObject eof_value, bool nested = false);

// `read-from-string`: reads from string[start .. end) and answers
// (object . position after it); at end of input, eof_value (or "EOF found"
// when eof_error_p).  preserve_whitespace makes the read nested, so the
// whitespace after a token stays unread.  start and end are clamped to the
// string.
LispObject read_from_string(LispObject string, bool eof_error_p, LispObject eof_value, std::int32_t start,
                            std::int32_t end, bool preserve_whitespace);

// The input position of the first character of the object being read (of
// the object just read after a top-level read); -1 before any read.
std::int32_t read_start_position();

// Empties the scratch string builder and clears the token state.  The
// error dispatcher calls it after every error.
void reader_reset();

// ---- numbers -------------------------------------------------------------------

// The value of c as a digit of a radix up to 36: decimal digits, then ASCII
// letters of either case from 10; 99 for any other character.
inline int reader_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}
// The value of *radix*.  One outside 2..36 is reset to 10 and
// "incorrect *radix* value was:" is signalled with it.
int reader_radix();

// ---- reader primitives for read-macro functions ------------------------------

// The next character (0..255), or -1 at end of input.  A control-Z drops
// the rest of the stream's input and counts as end of input.
int reader_getc(LispObject stream);
// Pushes back the character just taken (nothing for -1).
void reader_ungetc(LispObject stream, int c);
// Takes characters while their type is :WSPACE; answers the first other
// one (taken) or -1.
int reader_skip_white(LispObject stream);
// The escape decoder, after a backslash: answers the decoded byte, or -1 at
// end of input.
int read_escape(LispObject stream);
// Collects the token that starts with c (already taken) into the scratch
// string builder and answers its class: TOKEN_SYMBOL when an escape
// occurred, else the classification of the text.  nested decides whether
// the whitespace that ends the token is pushed back (nested) or consumed.
int scan_token(LispObject stream, int c, bool nested);
// The value of the token in the scratch string builder, made by the read
// hook of its class.
LispObject token_value(int token_class);
// Reads one object as a nested read; false at end of input before it
// starts.  The object may be the no-object marker.
bool read_element(LispObject stream, LispObject& out);
// Position recording: true while %rdr-cons-stack% and %rdr-cons-pos-stack%
// both hold stacks; record_position pushes o on the first and start, then
// end on the second.
bool position_recording_p();
void record_position(LispObject o, std::int32_t start, std::int32_t end);

// The string reader behind the string macro and `_parse-string`: the rest
// of a string up to delimiter as a new string.  With signal false, end of
// input and an over-long string answer nil instead of signalling.
LispObject read_string_rest(LispObject stream, int delimiter, bool signal);

// ---- variables ---------------------------------------------------------------------

extern LispObject sym_radix;                   // *radix*
extern LispObject sym_input_string_length;     // *input-string-length*
extern LispObject sym_reader_hash_macro_table; // *reader-hash-macro-table*
extern LispObject sym_arith_reader_syntax;     // *arith-reader-syntax*
extern LispObject sym_rdr_cons_stack;          // %rdr-cons-stack%
extern LispObject sym_rdr_cons_pos_stack;      // %rdr-cons-pos-stack%
extern LispObject sym_rtm_string;              // _rtm-string
extern LispObject sym_rtm_list;                // _rtm-list
extern LispObject sym_rtm_comment;             // _rtm-comment
extern LispObject sym_rtm_stack;               // _rtm-stack
extern LispObject sym_rfixnum;                 // _rfixnum
extern LispObject sym_rsymbol;                 // _rsymbol
