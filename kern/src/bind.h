// Dynamic binding: shallow binding on the bind stack.
//
// A binding stores the new value straight into the place and pushes the
// place and its old value on the bind stack (place first, old value on
// top); unbinding pops pairs and stores the old values back.  The bind
// stack's depth in words is the binding mark that binding constructs and
// contexts save and unbind back to.
#pragma once
#include <cstdint>

#include "lnode.h"
#include "stack.h"
#include "symbol.h"

// The bind stack, made by a start-up hook and kept as a collector root.
extern LispObject bind_stack;

// A place is a symbol other than T or a location; anything else signals
// "incorrect object to bind: place".
bool bindable_place_p(LispObject place);

// Pushes place and its current value, then stores v into place.
void bind_slow(LispObject place, LispObject v);
// bind for a place known to be a symbol.
inline void bind_symbol(LispObject sym, LispObject v) {
  // The common case, room in the bind stack's top segment: nothing can
  // allocate, so no protection is needed.
  if (sym != T) {
    HotStack& h = hot_stacks[HOT_BIND];
    StackSegment* g = h.seg;
    if (g->end - g->free >= 8) {
      LispObject* slot = cage::at<LispObject>(g->free);
      slot[0] = sym;
      slot[1] = symbol_value(sym);
      g->free += 8;
      symbol_value(sym) = v;
      return;
    }
  }
  bind_slow(sym, v);
}
inline void bind(LispObject place, LispObject v) {
  if (symbolp(place)) return bind_symbol(place, v);
  bind_slow(place, v);
}
// Undoes bindings while the bind stack is deeper than depth.
void unbind_to_slow(std::uint32_t depth);
void restore_location(LispObject place, LispObject old);
inline void unbind_to(std::uint32_t depth) {
  // The common case: every pair to undo lies in the top segment, so they
  // are restored in place and dropped at once.
  HotStack& h = hot_stacks[HOT_BIND];
  std::uint32_t count = hot_count(h);
  if (count <= depth) return;
  std::uint32_t above = count - depth;
  StackSegment* g = h.seg;
  if (above % 2 != 0 || g->free - h.slots < 4 * above) return unbind_to_slow(depth);
  LispObject* slot = cage::at<LispObject>(g->free);
  for (std::uint32_t i = above; i > 0; i -= 2) {
    slot -= 2;
    // A place on the bind stack is a symbol or a location, never nil or a
    // number, so its page tells which.
    if (page_of(slot[0])->nd_tid == TID_SYMBOL)
      symbol_value(slot[0]) = slot[1];
    else
      restore_location(slot[0], slot[1]);
  }
  g->free -= 4 * above;
}
// Undoes the n most recent bindings; "pop from empty stack @xxxxxxxx" when
// fewer were made.
void unbind_n(std::uint32_t n);
// n times: pops a value and then a place from stack and binds them.
void bind_pairs_from(LispObject stack, std::uint32_t n);

inline std::uint32_t bind_depth() { return hot_count(hot_stacks[HOT_BIND]); }

// The value place had when the bind stack had depth d (d <= bind_depth()).
LispObject unbinded_value(LispObject place, std::uint32_t d);

// Unbinds to the depth at its construction when it goes out of scope, also
// when a jump unwinds through it.
class BindScope {
 public:
  BindScope() : depth_(bind_depth()) {}
  ~BindScope() { unbind_to(depth_); }
  BindScope(const BindScope&) = delete;
  BindScope& operator=(const BindScope&) = delete;
  std::uint32_t depth() const { return depth_; }

 private:
  std::uint32_t depth_;
};
