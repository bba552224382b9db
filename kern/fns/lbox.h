// Boxes: one-slot mutable cells.
#pragma once
#include "../dm/dm.h"

// Node (12 bytes): word 2 the content.
constexpr std::uint32_t BOX_CONTENT_AT = 8;
inline bool boxp(LispObject o) { return typep(o, TID_BOX); }
inline LispObject& box_content(LispObject b) { return node_word(b, 2); }

// A new box holding content; may collect.
LispObject make_box(LispObject content);
// Argument check "bad argument type: boxp o".
LispObject box_arg(LispObject o);

extern TypeDescriptor box_type;
extern FixedPool box_pool;
