// Property lists: flat lists (key value key value ...) of conses, keys
// compared by identity.  Every symbol carries one in its plist slot; getf
// reads free-standing ones.
#pragma once
#include "lnode.h"

// Byte offset of the plist slot in a symbol node, for its location.
constexpr std::uint32_t SYMBOL_PLIST_OFFSET = 20;

// The cell of plist whose car is key (its cadr is the value), or nil.  A
// list that stops on anything but nil while walked in pairs signals
// "bad p-list:" with the rest.
LispObject plist_find(LispObject plist, LispObject key);

// The value stored under key in sym's property list, or dflt.
LispObject symbol_get(LispObject sym, LispObject key, LispObject dflt = NIL);
// Stores value under key: in place when the key is there, else as a new
// first pair.  Answers value.
LispObject symbol_put(LispObject sym, LispObject key, LispObject value);
// Unlinks the first pair with key; answers its value, nil when absent.
LispObject symbol_remprop(LispObject sym, LispObject key);
