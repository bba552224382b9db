// Locations: first-class pointers to one object slot.  A location lets Lisp
// code read, write and bind a slot of any object (a symbol's value cell, a
// vector element, a box) the same way.  The owner is kept alive by the
// location, so the slot stays valid as long as the location is reachable.
#pragma once
#include <cstdint>

#include "../dm/dm.h"
#include "lnode.h"

// Node (16 bytes): word 2 the owner, word 3 the slot address (cage offset).
inline bool locationp(LispObject o) { return typep(o, TID_LOCATION); }
inline LispObject& location_owner(LispObject l) { return node_word(l, 2); }
inline std::uint32_t& location_slot(LispObject l) { return node_word(l, 3); }
inline LispObject& location_ref(LispObject l) { return *cage::at<LispObject>(location_slot(l)); }

// The slot for code that takes locations from Lisp, which can make a
// location at any offset: a slot outside the committed cage is refused with
// "bad argument value: address outside lisp memory:".
LispObject& location_cell(LispObject l);

// The slot at byte offset `offset` inside owner; may collect.
LispObject make_location(LispObject owner, std::uint32_t offset);
// The slot at the cage offset `slot`, which lies inside owner; may collect.
LispObject make_location_at(LispObject owner, std::uint32_t slot);

// Argument check "bad argument type: locationp o".
LispObject location_arg(LispObject o);

extern TypeDescriptor location_type;
extern FixedPool location_pool;
