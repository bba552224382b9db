// Symbols: the symbol type, creation and naming, the guarded assignment and
// the redefinition check every assignment goes through, the symbol functions
// of the Lisp library, and the weak cons, whose car the collector does not
// hold on to.
#include "symbol.h"

#include <cstdio>
#include <string>

#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../fns/lcons.h"
#include "../io/print.h"
#include "err.h"
#include "eval.h"
#include "inisym.h"

// Symbols with fixed roles in the reader, the printer and the evaluator.
DEFSSYM(sym_quote, "quote");
DEFSSYM(sym_bquote, "bquote");
DEFSSYM(sym_comma, "comma");
DEFSSYM(sym_comma_at, "comma-at");
DEFSSYM(sym_null, "null");
DEFSSYM(sym_setf, "setf");
DEFSSYM(sym_dump_sym, "dump_sym");

DEFSSYM(sym_symbol_assign_hook, "_%symbol-assign-hook%");
DEFSSYM(sym_symbol_redefinition_hook, "*symbol-redefinition-hook*");
DEFSSYM(sym_gensym_prefix, "*gensym-prefix*");
DEFSSYM(sym_gensym_counter, "*gensym-counter*");

namespace {

LispObject sym_symbol_type = NIL;  // filled when the type registry is linked
LispObject sym_wcons_type = NIL;

// Byte offsets of the object slots, published to Lisp code.
constexpr std::int32_t SYMBOL_VALUE_AT = 12, SYMBOL_NAME_AT = 16, SYMBOL_PLIST_AT = 20;
constexpr std::int32_t WCONS_CAR_AT = 8, WCONS_CDR_AT = 12;

void mark_symbol(LispObject s) {
  set_mark(s);
  mark(symbol_name(s));
  mark(symbol_plist(s));
  mark(symbol_value(s));
}

bool print_readably() { return sym_print_readably && symbol_value(sym_print_readably) != NIL; }

void print_symbol(LispObject s, Printer& p) {
  GcProtect gp(s);
  symbol_name_chars(s);  // a nameless symbol is named now, and keeps the name
  if (!(symbol_flags(s) & SYM_INTERNED) && print_readably()) p.write("#:");
  if (p.escape())
    p.write_escaped_string(symbol_name(s));
  else
    p.write_string(symbol_name(s));
}

// The weak cons marks its cdr chain, never its cars.
void mark_wcons(LispObject w) {
  for (;;) {
    set_mark(w);
    LispObject d = cdr_ref(w);
    if (!wconsp(d) || markedp(d)) {
      mark(d);
      return;
    }
    w = d;
  }
}

// After marking: a marked weak cons lets go of a car nothing else holds.
// The pool's pages are walked, the main list and the pages the age rule
// holds back alike.  The age rule marks every node of an old page, free ones
// too, so free nodes are passed over by their free bit: their car holds the
// free list's link, not an object.
void clear_weak_cars_in(std::uint32_t page) {
  for (; page != 0; page = cage::at<PageHeader>(page)->next) {
    for (std::uint32_t k = 0; k < wcons_pool.nodes_per_page; ++k) {
      LispObject w = page + FIXED_PAGE_NODES_AT + k * static_cast<std::uint32_t>(wcons_pool.node_size);
      if ((node_of(w)->gc & (GC_MARK | GC_FREE)) != GC_MARK) continue;
      LispObject a = car_ref(w);
      if (heapp(a) && !markedp(a)) car_ref(w) = NIL;
    }
  }
}

void clear_weak_cars() {
  clear_weak_cars_in(wcons_pool.pages);
  clear_weak_cars_in(wcons_pool.old_pages);
}
GC_POST_MARK(1, clear_weak_cars);

void call_hook(LispObject hook, LispObject s, LispObject v) {
  LispObject args[2] = {s, v};
  GcProtect gp(args[0], args[1]);
  apply(hook, 2, args);
}

void init_gensym() {
  symbol_value(sym_gensym_prefix) = make_static_string("G");
  symbol_value(sym_gensym_counter) = make_shortnum(1);
}
INIT_HOOK(1, init_gensym);

}  // namespace

TypeDescriptor symbol_type(&sym_symbol_type, "symbol", mark_symbol, type_of_registered, print_symbol, nullptr,
                           nullptr, TID_SYMBOL);
FixedPool symbol_pool(24, &symbol_type, 30, 80);
TypeDescriptor wcons_type(&sym_wcons_type, "wcons", mark_wcons, type_of_registered, print_list, equal_list,
                          nullptr, TID_WCONS);
FixedPool wcons_pool(16, &wcons_type, 40, 80);

// ---- kernel operations -------------------------------------------------------

LispObject make_symbol(LispObject name) {
  GcProtect gp(name);
  LispObject s = symbol_pool.alloc();
  node_word(s, 2) = 0;  // flags, and the 16 bits behind them
  symbol_value(s) = NIL;
  symbol_name(s) = name;
  symbol_plist(s) = NIL;
  return s;
}

LispObject make_symbol_from_chars(const char* name) { return make_symbol(make_string_copy(name)); }

void symbol_assign(LispObject s, LispObject v) {
  if (symbol_protected(s) && v != symbol_value(s) && sym_symbol_assign_hook != NIL) {
    LispObject hook = symbol_value(sym_symbol_assign_hook);
    if (hook != NIL) {
      if (!functionp(hook)) lisp_error("assign to protected symbol:", s);
      GcProtect gp(s, v);
      call_hook(hook, s, v);  // the hook refuses the store by signalling
    }
  }
  symbol_value(s) = v;
}

void symbol_define(LispObject s, LispObject v) {
  if (v == symbol_value(s)) return;
  // Before its own record is linked the hook variable holds no symbol yet.
  LispObject hook = sym_symbol_redefinition_hook != NIL ? symbol_value(sym_symbol_redefinition_hook) : NIL;
  if (hook != NIL && symbol_value(s) != NIL) {
    GcProtect gp(s, v);
    if (functionp(hook)) {
      call_hook(hook, s, v);
    } else {
      // Composed first: the name's characters may move at the next allocation.
      std::string text = std::string("; *** WARNING: symbol redefined: ") + symbol_name_chars(s) + "\n";
      msg_text(text.c_str());
    }
  }
  symbol_value(s) = v;
}

const char* symbol_name_chars(LispObject s) {
  if (symbol_name(s) == NIL) {
    GcProtect gp(s);
    char text[16];
    int n = std::snprintf(text, sizeof text, "_SYM_@%08x", s);
    LispObject name = make_string_copy(text, n);
    symbol_name(s) = name;
  }
  return string_chars(symbol_name(s));
}

LispObject symbol_arg(LispObject o) {
  if (!symbolp(o)) bad_type("symbolp", o);
  return o;
}

// ---- Lisp functions ------------------------------------------------------------

namespace {

std::uint16_t flags_arg(LispObject o) {
  if (!fixnump(o) || fixnum_value(o) < 0 || fixnum_value(o) > 0xFFFF) bad_value("unsigned short:", o);
  return static_cast<std::uint16_t>(fixnum_value(o));
}

}  // namespace

LispObject lisp_symbolp(LispObject o) { return lisp_bool(symbolp(o)); }
LispObject lisp_not(LispObject o) { return lisp_bool(o == NIL); }
LispObject lisp_symbol_value(LispObject s) { return symbol_value(symbol_arg(s)); }
LispObject lisp_symbol_name(LispObject s) { return symbol_name(symbol_arg(s)); }
LispObject lisp_boundp(LispObject s) { return lisp_bool(symbol_value(symbol_arg(s)) != NIL); }

LispObject lisp_makunbound(LispObject s) {
  symbol_arg(s);
  if (s == T) lisp_error("attempt to unbound T");
  symbol_flags(s) &= static_cast<std::uint16_t>(~SYM_PROTECTED);
  symbol_value(s) = NIL;
  return s;
}

LispObject lisp_symbol_flags(LispObject s) { return make_shortnum(symbol_flags(symbol_arg(s))); }

LispObject lisp_symbol_flags_set(LispObject s, LispObject flags) {
  symbol_arg(s);
  symbol_flags(s) = flags_arg(flags);
  return flags;
}

LispObject lisp_symbol_flags_add(LispObject s, LispObject bits) {
  symbol_arg(s);
  symbol_flags(s) |= flags_arg(bits);
  return make_shortnum(symbol_flags(s));
}

LispObject lisp_symbol_flags_clear(LispObject s, LispObject bits) {
  symbol_arg(s);
  symbol_flags(s) &= static_cast<std::uint16_t>(~flags_arg(bits));
  return make_shortnum(symbol_flags(s));
}

LispObject lisp_protect(LispObject s) {
  symbol_flags(symbol_arg(s)) |= SYM_PROTECTED;
  return s;
}

LispObject lisp_unprotect(LispObject s) {
  symbol_flags(symbol_arg(s)) &= static_cast<std::uint16_t>(~SYM_PROTECTED);
  return s;
}

LispObject lisp_protectedp(LispObject s) { return lisp_bool(symbol_protected(symbol_arg(s))); }

LispObject lisp_symbol_lso_list() {
  return cons(make_shortnum(SYMBOL_VALUE_AT),
              cons(make_shortnum(SYMBOL_NAME_AT), cons(make_shortnum(SYMBOL_PLIST_AT), NIL)));
}

// (gensym [prefix-or-counter]): a string (or a symbol's name) becomes the
// prefix, a non-negative integer the counter; the name is prefix + counter.
LispObject lisp_gensym(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject a = argc > 0 ? argv[0] : NIL;
  if (symbolp(a)) a = symbol_name(a) != NIL ? symbol_name(a) : a;
  if (stringp(a)) {
    symbol_value(sym_gensym_prefix) = a;
  } else if (a != NIL) {
    if (!fixnump(a) || fixnum_value(a) < 0) bad_value(a);
    symbol_value(sym_gensym_counter) = a;
  }
  // Lisp code may have set the variables to anything; check before use.
  LispObject prefix = symbol_value(sym_gensym_prefix);
  LispObject counter = symbol_value(sym_gensym_counter);
  if (!stringp(prefix)) bad_type("stringp", prefix);
  if (!fixnump(counter)) bad_type("fixnump:", counter);
  // The counter counts as unsigned, so the sequence runs on past 2^31 - 1
  // without a sign appearing in the name.
  std::uint32_t n = static_cast<std::uint32_t>(fixnum_value(counter));
  std::string name(string_chars(prefix), static_cast<std::size_t>(string_length(prefix)));
  name += std::to_string(n);
  LispObject s = make_symbol(make_string_copy(name.c_str(), static_cast<std::int32_t>(name.size())));
  GcProtect gp(s);
  symbol_value(sym_gensym_counter) = make_fixnum(static_cast<std::int32_t>(n + 1));
  return s;
}

LispObject lisp_make_symbol(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject name = argc > 0 ? argv[0] : NIL;
  if (symbolp(name)) name = symbol_name(name);
  if (name != NIL && !stringp(name)) bad_type("(or stringp symbolp):", name);
  return make_symbol(name);
}

// (list->string codes).  Everything is checked before the string is made,
// so an error changes nothing.
LispObject lisp_list_to_string(LispObject list) {
  if (!listp(list)) bad_type("listp", list);
  std::int32_t len = 0;
  LispObject slow = list;
  LispObject p = list;
  while (listp(p) && p != NIL) {
    LispObject c = car_ref(p);
    if (!fixnump(c) || fixnum_value(c) < 0 || fixnum_value(c) > 255) lisp_error("bad char code in list:", c);
    ++len;
    p = cdr_ref(p);
    // The slow pointer moves at half speed: meeting it means a cycle, which
    // would otherwise never end the walk.
    if ((len & 1) == 0) slow = cdr_ref(slow);
    if (p == slow) lisp_error("circular list encountered");
  }
  if (p != NIL) lisp_error("bad list:", p);
  GcProtect gp(list);
  LispObject s = make_dynamic_string(len);
  char* chars = string_chars(s);
  for (std::int32_t i = 0; i < len; ++i, list = cdr_ref(list))
    chars[i] = static_cast<char>(fixnum_value(car_ref(list)));
  return s;
}

LispObject lisp_wconsp(LispObject o) { return lisp_bool(wconsp(o)); }
LispObject lisp_wcons(LispObject a, LispObject d) { return wcons(a, d); }
LispObject lisp_wcons_lso_list() { return cons(make_shortnum(WCONS_CAR_AT), cons(make_shortnum(WCONS_CDR_AT), NIL)); }

LISP_SUBR("symbolp", lisp_symbolp);
LISP_SUBR("not", lisp_not);
LISP_SUBR_VAR(sym_null, lisp_not);
LISP_SUBR("symbol-value", lisp_symbol_value);
LISP_SUBR("symbol-function", lisp_symbol_value);  // the same cell
LISP_SUBR("symbol-name", lisp_symbol_name);
LISP_SUBR("boundp", lisp_boundp);
LISP_SUBR("makunbound", lisp_makunbound);
LISP_SUBR("_symbol-flags", lisp_symbol_flags);
LISP_SUBR("_symbol-flags<-", lisp_symbol_flags_set);
LISP_SUBR("_symbol-flags-add", lisp_symbol_flags_add);
LISP_SUBR("_symbol-flags-clear", lisp_symbol_flags_clear);
LISP_SUBR("_protect", lisp_protect);
LISP_SUBR("_unprotect", lisp_unprotect);
LISP_SUBR("_protectedp", lisp_protectedp);
LISP_SUBR("_symbol-lso-list", lisp_symbol_lso_list);
LISP_SUBR("gensym", lisp_gensym);
LISP_SUBR("make-symbol", lisp_make_symbol);
LISP_SUBR("list->string", lisp_list_to_string);
LISP_SUBR("wconsp", lisp_wconsp);
LISP_SUBR("wcons", lisp_wcons);
LISP_SUBR("_wcons-lso-list", lisp_wcons_lso_list);
