// The type registry, integers, and the Lisp functions of object types.
#include "lnode.h"

#include "../dm/dm.h"
#include "../dm/gc.h"
#include "../io/print.h"
#include "cons.h"
#include "err.h"
#include "hash.h"
#include "inisym.h"
#include "symbol.h"

namespace {

constexpr const char* LNODE = "KERN\\SRC\\LNODE";

TypeDescriptor* registry_first = nullptr;
bool registry_linked = false;

// Gives a descriptor its type symbol (linking, or registration after it).
void link_descriptor(TypeDescriptor* d) {
  if (*d->type_symbol != NIL) assert_failed("null(_type_symbol)", LNODE, 119);
  *d->type_symbol = intern(d->name);
  if (!symbolp(*d->type_symbol)) assert_failed("symbolp(_type_symbol)", LNODE, 135);
  symbol_flags(*d->type_symbol) |= SYM_DECLARED;
}

void print_integer(LispObject o, Printer& p);
bool equal_longnum(LispObject a, LispObject b) { return fixnum_value(a) == fixnum_value(b); }

}  // namespace

HANDLE_TABLE(type_handles, LNODE, TypeHandles);

TypeDescriptor::TypeDescriptor(LispObject* type_symbol, const char* name, MarkFn mark, TypeOfFn type_of,
                               PrintFn print, EqualFn equal, FreeFn free, std::int16_t id)
    : mark(mark), type_of(type_of), print(print ? print : print_default), equal(equal), free(free),
      name(name), type_symbol(type_symbol), type_id(id) {
  if (!type_of) defer_assert_failure("vtype", LNODE, 87);
  if (id == 0) {
    type_id = registry_first && registry_first->type_id >= DINMIN_ID
                  ? static_cast<std::int16_t>(registry_first->type_id + 10)
                  : static_cast<std::int16_t>(DINMIN_ID);
  } else if (id >= DINMIN_ID) {
    defer_assert_failure("_type_id < DINMIN_ID", LNODE, 97);
  }
  if (registry_first && type_id < registry_first->type_id) {
    next = registry_first->next;
    registry_first->next = this;
  } else {
    next = registry_first;
    registry_first = this;
  }
  handle = type_handles.add(this);
  if (registry_linked) {
    link_descriptor(this);
    raise_deferred_assert_failure();
  }
}

TypeDescriptor* type_at_handle(std::uint32_t h) { return type_handles.at(h); }

LispObject type_of_registered(LispObject o) {
  TypeDescriptor* d = lisp_type_descriptor(o);
  return d && d->type_symbol ? *d->type_symbol : NIL;
}

TypeDescriptor* type_registry_first() { return registry_first; }

void link_type_registry() {
  if (registry_linked) return;
  registry_linked = true;
  for (TypeDescriptor* d = registry_first; d; d = d->next) link_descriptor(d);
}

// ---- integers ----------------------------------------------------------------

LispObject sym_shortnum = NIL;  // type symbols: filled by linking the type registry
LispObject sym_longnum = NIL;

TypeDescriptor shortnum_type(&sym_shortnum, "shortnum", nullptr, type_of_registered, print_integer, nullptr,
                             nullptr, TID_SHORTNUM);
TypeDescriptor longnum_type(&sym_longnum, "longnum", nullptr, type_of_registered, print_integer, equal_longnum,
                            nullptr, TID_LONGNUM);
FixedPool longnum_pool(12, &longnum_type, 40, 80);

LispObject make_longnum(std::int32_t v) {
  LispObject n = longnum_pool.alloc();
  node_word(n, 2) = static_cast<std::uint32_t>(v);
  return n;
}

std::int32_t fixnum_arg(LispObject o) {
  if (!fixnump(o)) bad_type("fixnump:", o);
  return fixnum_value(o);
}

namespace {

void print_integer(LispObject o, Printer& p) {
  LispObject base = sym_print_base ? symbol_value(sym_print_base) : NIL;
  int radix = 10;
  if (fixnump(base) && fixnum_value(base) >= 2 && fixnum_value(base) <= 36) radix = fixnum_value(base);
  if (sym_print_radix && symbol_value(sym_print_radix) != NIL) {
    if (radix == 2) {
      p.write("#B");
    } else if (radix == 8) {
      p.write("#O");
    } else if (radix == 16) {
      p.write("#X");
    } else {
      p.write("#");
      p.write_int(radix);
      p.write("R");
    }
  }
  p.write_int(fixnum_value(o), radix);
}

// ---- Lisp functions ------------------------------------------------------------

LispObject lisp_fixnump(LispObject o) { return lisp_bool(fixnump(o)); }
LispObject lisp_shortnump(LispObject o) { return lisp_bool(shortnump(o)); }
LispObject lisp_longnump(LispObject o) { return lisp_bool(longnump(o)); }

LispObject lisp_print_object_hdr(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  Printer p(argc > 1 ? argv[1] : NIL);
  print_object_header(argv[0], p);
  return argv[0];
}

LispObject lisp_find_builtin_type(LispObject s) {
  if (!symbolp(s)) bad_type("symbolp", s);
  for (TypeDescriptor* d = registry_first; d; d = d->next)
    if (d->type_symbol && *d->type_symbol == s) return s;
  return NIL;
}

LispObject lisp_builtin_types_list() {
  LispObject result = NIL;
  GcProtect gp(result);
  for (TypeDescriptor* d = registry_first; d; d = d->next) {
    LispObject entry = cons(d->type_symbol ? *d->type_symbol : NIL, make_fixnum(d->type_id));
    result = cons(entry, result);
  }
  return result;
}

DEFSSYM(sym_most_positive_fixnum, "most-positive-fixnum");
DEFSSYM(sym_most_negative_fixnum, "most-negative-fixnum");

void init_fixnum_limits() {
  symbol_value(sym_most_positive_fixnum) = make_longnum(2147483647);
  symbol_flags(sym_most_positive_fixnum) |= SYM_PROTECTED;
  symbol_value(sym_most_negative_fixnum) = make_longnum(-2147483647 - 1);
  symbol_flags(sym_most_negative_fixnum) |= SYM_PROTECTED;
}

}  // namespace

LISP_SUBR("fixnump", lisp_fixnump);
LISP_SUBR("shortnump", lisp_shortnump);
LISP_SUBR("longnump", lisp_longnump);
LISP_SUBR("_print-object-hdr", lisp_print_object_hdr);
LISP_SUBR("find-builtin-type", lisp_find_builtin_type);
LISP_SUBR("_builtin-types-list", lisp_builtin_types_list);
INIT_HOOK(1, init_fixnum_limits);
