// Lisp types: the TypeDescriptor registry and the type lookups that nearly
// every built-in function starts with.
#pragma once
#include <cstdint>

#include "handles.h"
#include "lobject.h"

class Printer;  // the printer's state around an output stream (kern/io/print.h)

// One record per Lisp type, made at static initialisation, never freed.
struct TypeDescriptor {
  using MarkFn = void (*)(LispObject);
  using TypeOfFn = LispObject (*)(LispObject);
  using PrintFn = void (*)(LispObject, Printer&);
  using EqualFn = bool (*)(LispObject, LispObject);
  using FreeFn = int (*)(LispObject);

  MarkFn mark;        // may be null: the collector then only sets the mark bit
  TypeOfFn type_of;   // required
  PrintFn print;      // the default printer when none is given
  EqualFn equal;      // may be null
  FreeFn free;        // may be null; answering 0 keeps the node alive
  std::int32_t spare1 = 0;
  const char* name;
  LispObject* type_symbol;  // receives the type's symbol at linking
  std::int16_t type_id;
  std::int16_t spare2 = 0;
  TypeDescriptor* next = nullptr;
  std::uint32_t handle = 0;  // index in the handle table, the word pages and blocks store

  TypeDescriptor(LispObject* type_symbol, const char* name, MarkFn mark, TypeOfFn type_of,
                 PrintFn print, EqualFn equal, FreeFn free, std::int16_t id);
};

// The type_of function of every type whose answer is its own type symbol.
LispObject type_of_registered(LispObject o);

// The descriptors by handle: the word page headers (vftab) and mixed block
// headers store.
constexpr std::uint32_t MAX_TYPES = 512;
using TypeHandles = HandleTable<TypeDescriptor*, MAX_TYPES>;
extern TypeHandles type_handles;
// The descriptor of a handle read from cage memory; a handle that names no
// type is an assertion failure.  Out of line: the type lookup below is
// expanded into many small callers (the collector's mark step among them).
TypeDescriptor* type_at_handle(std::uint32_t h);
// The same with 0 for "none" (a block that is not a Lisp object).
inline TypeDescriptor* type_by_handle(std::uint32_t h) { return h != 0 ? type_at_handle(h) : nullptr; }
TypeDescriptor* type_registry_first();
void link_type_registry();  // first step of every link pass

extern TypeDescriptor shortnum_type;
extern TypeDescriptor longnum_type;

// Slow paths through the page class (mixed pages).
std::int16_t page_node_type_id(LispObject o);
TypeDescriptor* page_node_descriptor(LispObject o);

__attribute__((always_inline)) inline std::int16_t lisp_type_id(LispObject o) {
  if (o == NIL) return TID_NIL;
  if (o & 1u) return TID_SHORTNUM;
  std::int16_t t = page_of(o)->nd_tid;
  return t != 0 ? t : page_node_type_id(o);
}

inline TypeDescriptor* lisp_type_descriptor(LispObject o) {
  if (o & 1u) return &shortnum_type;
  std::uint32_t h = page_of(o)->vftab;
  return h != 0 ? type_at_handle(h) : page_node_descriptor(o);
}

// ---- integers ------------------------------------------------------------

LispObject make_longnum(std::int32_t v);  // allocates; may collect
inline LispObject make_fixnum(std::int32_t v) {
  return fits_shortnum(v) ? make_shortnum(v) : make_longnum(v);
}
inline bool longnump(LispObject o) { return heapp(o) && lisp_type_id(o) == TID_LONGNUM; }
inline bool fixnump(LispObject o) { return shortnump(o) || longnump(o); }
inline std::int32_t fixnum_value(LispObject o) {
  return shortnump(o) ? shortnum_value(o) : static_cast<std::int32_t>(node_word(o, 2));
}
// fixnum_value after the argument check "bad argument type: fixnump: o".
std::int32_t fixnum_arg(LispObject o);

// ---- type predicates -----------------------------------------------------

// Built-in types (ids below DINMIN_ID) always live in fixed pools, whose
// pages carry the type id, so their test is one load and compare.
inline bool typep(LispObject o, std::int16_t id) {
  if (!heapp(o)) return false;
  std::int16_t t = page_of(o)->nd_tid;
  if (id < DINMIN_ID) return t == id;
  return (t != 0 ? t : page_node_type_id(o)) == id;
}
inline bool consp(LispObject o) { return typep(o, TID_CONS); }
inline bool symbolp(LispObject o) { return typep(o, TID_SYMBOL); }
inline bool stringp(LispObject o) { return typep(o, TID_STRING); }
inline bool vectorp(LispObject o) { return typep(o, TID_VECTOR); }
inline bool wconsp(LispObject o) { return typep(o, TID_WCONS); }
inline bool stackp(LispObject o) { return typep(o, TID_STACK); }
inline bool listp(LispObject o) { return o == NIL || consp(o) || wconsp(o); }

// Lisp booleans.
extern LispObject T;  // the symbol T, filled by the link pass
inline LispObject lisp_bool(bool b) { return b ? T : NIL; }
