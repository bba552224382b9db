// Locations: the location type (marking, equality, printing), its
// constructors and the Lisp functions on locations, with `symbol-value&`.
#include "location.h"

#include "../dm/gc.h"
#include "../io/print.h"
#include "err.h"
#include "inisym.h"
#include "symbol.h"

namespace {

LispObject sym_location_type = NIL;  // filled when the type registry is linked

// The owner is marked so that the slot stays valid while the location lives.
void mark_location(LispObject l) {
  set_mark(l);
  mark(location_owner(l));
}

bool equal_location(LispObject a, LispObject b) {
  return location_owner(a) == location_owner(b) && location_slot(a) == location_slot(b);
}

// "#<location @l in (owner-type @o, @@slot)>": the owner is named, never
// printed in full, so a location inside a large or circular object prints
// in one line.
void print_location(LispObject l, Printer& p) {
  GcProtect gp(l);  // printing a type symbol may allocate
  p.write("#<");
  print_object_header(l, p);
  p.write(" in (");
  print_object_header(location_owner(l), p);
  p.write(", @@");
  p.write_hex8(location_slot(l));
  p.write(")>");
}

// The size of the node o as its page knows it.
std::int32_t node_size_of(LispObject o) {
  std::int16_t size = page_of(o)->nd_siz;
  return size != 0 ? size : page_class_of(page_beg(o))->node_size(o);
}

}  // namespace

TypeDescriptor location_type(&sym_location_type, "location", mark_location, type_of_registered, print_location,
                             equal_location, nullptr, TID_LOCATION);
FixedPool location_pool(16, &location_type, 40, 80);

LispObject make_location_at(LispObject owner, std::uint32_t slot) {
  GcProtect gp(owner);
  LispObject l = location_pool.alloc();
  location_owner(l) = owner;
  location_slot(l) = slot;
  return l;
}

LispObject make_location(LispObject owner, std::uint32_t offset) { return make_location_at(owner, owner + offset); }

LispObject& location_cell(LispObject l) {
  cage::checked_ptr(location_slot(l), sizeof(LispObject));
  return location_ref(l);
}

LispObject location_arg(LispObject o) {
  if (!locationp(o)) bad_type("locationp", o);
  return o;
}

// ---- Lisp functions ------------------------------------------------------------

namespace {

// The value cell of a symbol is word 3 of its node.
constexpr std::uint32_t SYMBOL_VALUE_OFFSET = 12;

LispObject lisp_locationp(LispObject o) { return lisp_bool(locationp(o)); }
LispObject lisp_location_value(LispObject l) { return location_cell(location_arg(l)); }

LispObject lisp_location_value_set(LispObject l, LispObject v) {
  location_cell(location_arg(l)) = v;
  return v;
}

LispObject lisp_location_owner(LispObject l) { return location_owner(location_arg(l)); }

// Only a slot that lies inside its owner's node has an offset; a slot in a
// body elsewhere (a vector element) answers nil.
LispObject lisp_location_offset(LispObject l) {
  location_arg(l);
  LispObject owner = location_owner(l);
  if (!heapp(owner)) return NIL;
  std::int64_t offset = static_cast<std::int64_t>(location_slot(l)) - owner;
  if (offset <= 0 || offset >= node_size_of(owner)) return NIL;
  return make_shortnum(static_cast<std::int32_t>(offset));
}

LispObject lisp_symbol_value_location(LispObject s) { return make_location(symbol_arg(s), SYMBOL_VALUE_OFFSET); }

}  // namespace

LISP_SUBR("locationp", lisp_locationp);
LISP_SUBR("location-value", lisp_location_value);
LISP_SUBR("location-value<-", lisp_location_value_set);
LISP_SUBR("location-owner", lisp_location_owner);
LISP_SUBR("_location-offset", lisp_location_offset);
LISP_SUBR("symbol-value&", lisp_symbol_value_location);
