// Lisp stacks: the stack type and the kernel operations on it.
//
// A stack is a chain of segments, newest (top) first.  Elements never move
// once pushed, so native code may read arguments in place; pushes and pops
// are pointer bumps inside the top segment and only the segment boundary
// takes the out-of-line path.  Every interpreter register (value, save,
// control, locals, bind and trace stacks) is one of these.
//
// All addresses inside a stack (segments, free and end pointers) are cage
// offsets.  Native code gets native pointers to slots only from the
// contiguity operations below, which guarantee the slots lie in one segment.
#pragma once
#include <cstdint>
#include <vector>

#include "../dm/dm.h"
#include "lnode.h"

// ---- layout ------------------------------------------------------------------

// Stack node, 24 bytes.
struct StackNode {
  NodeHeader header;
  std::uint16_t flags;   // StackFlag bits
  std::uint16_t spare;
  std::uint32_t top;     // segment holding the top element (cage offset; 0 while being built)
  std::uint32_t below;   // elements in the segments under the top one
  std::uint32_t cell;    // cached-top cell handle, 0 for none
};
static_assert(sizeof(StackNode) == 24);

enum StackFlag : std::uint16_t {
  STK_RAW = 1,        // words are not Lisp objects: never marked, printed in hexadecimal
  STK_HOST_HEAP = 2,  // segments come from the block allocator in 64 KB blocks
  STK_CACHED = 4,     // the top pointer lives in the cached-top cell; free (and so the count) is stale
  STK_WEAK = 8,       // elements do not keep their objects alive
};

// The kind given at creation sets the flags.
enum StackKind : int { STACK_ORDINARY = 0, STACK_RAW = 1, STACK_HOST_HEAP = 2 };

// Segment header, 12 bytes; the object-word slots follow it.
struct StackSegment {
  std::uint32_t free;  // next free slot
  std::uint32_t end;   // just past the last slot
  std::uint32_t link;  // next older segment, 0 for the bottom one
};
static_assert(sizeof(StackSegment) == 12);

constexpr std::uint32_t STACK_SEGMENT_HEADER = 12;
constexpr std::uint32_t STACK_SEGMENT_BYTES = 512;       // ordinary, from "lisp stacks"
constexpr std::uint32_t HOST_STACK_SEGMENT_BYTES = 65536;  // host-heap kind

inline StackNode* stack_node(LispObject s) { return cage::at<StackNode>(s); }
inline StackSegment* stack_segment(std::uint32_t seg) { return cage::at<StackSegment>(seg); }
inline std::uint32_t segment_slots(std::uint32_t seg) { return seg + STACK_SEGMENT_HEADER; }

extern TypeDescriptor stack_type;
extern FixedPool stack_pool;

// ---- making stacks and cached tops -------------------------------------------

// Registers a native cell that may hold a stack's live top pointer (a cage
// offset) while a byte-code machine keeps it in a register.  Answers the
// handle make_stack takes.
std::uint32_t register_top_cell(std::uint32_t* cell);

// A new empty stack of the kind with one segment; may collect.
LispObject make_stack(int kind = STACK_ORDINARY, std::uint32_t cell = 0);

// Starts caching: loads the cell from the top segment's free pointer and
// sets STK_CACHED.  While it is set the kernel operations below must not be
// used; the owner of the cell writes back first.
void stack_cache_top(LispObject s);
// Copies the cell into the top segment's free pointer, which brings the
// count up to date, and clears STK_CACHED.  Nothing when not cached.
void stack_write_back(LispObject s);

// ---- the hot paths -------------------------------------------------------------

void stack_push_slow(LispObject s, LispObject w);
LispObject stack_pop_slow(LispObject s);
LispObject stack_top_slow(LispObject s);

// The count is kept as the elements under the top segment plus the top
// segment's fill, so that pushes and pops move only the free pointer.
inline std::uint32_t stack_count(LispObject s) {
  StackNode* n = stack_node(s);
  return n->below + (stack_segment(n->top)->free - segment_slots(n->top)) / 4;
}

inline void stack_push(LispObject s, LispObject w) {
  StackNode* n = stack_node(s);
  StackSegment* g = stack_segment(n->top);
  if (g->free == g->end) return stack_push_slow(s, w);
  *cage::at<LispObject>(g->free) = w;
  g->free += 4;
}

// "pop from empty stack @xxxxxxxx" when empty.
inline LispObject stack_pop(LispObject s) {
  StackNode* n = stack_node(s);
  StackSegment* g = stack_segment(n->top);
  if (g->free == segment_slots(n->top)) return stack_pop_slow(s);
  g->free -= 4;
  return *cage::at<LispObject>(g->free);
}

// "top of empty stack @xxxxxxxx" when empty.
inline LispObject stack_top(LispObject s) {
  StackNode* n = stack_node(s);
  StackSegment* g = stack_segment(n->top);
  if (g->free == segment_slots(n->top)) return stack_top_slow(s);
  return *cage::at<LispObject>(g->free - 4);
}

void stack_drop_slow(LispObject s, std::uint32_t n);

// Removes the top n elements; "pop from empty stack @xxxxxxxx" when there
// are fewer.
inline void stack_drop(LispObject s, std::uint32_t n) {
  StackNode* nd = stack_node(s);
  StackSegment* g = stack_segment(nd->top);
  if (g->free - segment_slots(nd->top) < std::uint64_t{n} * 4) return stack_drop_slow(s, n);
  g->free -= n * 4;
}

// ---- hot stacks ------------------------------------------------------------------
//
// The interpreter's busiest stacks (value, save, bind) are also reached
// through a native view of their node and top segment, so that a push or
// drop in the evaluator is two dependent loads instead of four.  The stack
// itself stays the truth: every operation that relinks a hot stack's top
// segment refreshes the view, and the ordinary operations above work on a
// hot stack as on any other.

struct HotStack {
  LispObject stack = NIL;
  std::uint32_t slots = 0;      // the top segment's first slot
  StackNode* node = nullptr;
  StackSegment* seg = nullptr;  // the top segment
};

enum HotStackSlot : int { HOT_VALUE = 0, HOT_SAVE = 1, HOT_BIND = 2, HOT_CONTROL = 3, HOT_LOCALS = 4, HOT_SLOTS = 5 };
extern HotStack hot_stacks[HOT_SLOTS];

// Makes s the stack behind the slot (s is a collector root for as long).
void stack_make_hot(int slot, LispObject s);

LispObject* stack_contig_top_slow(LispObject s, std::uint32_t n);

inline void hot_push(HotStack& h, LispObject w) {
  StackSegment* g = h.seg;
  std::uint32_t f = g->free;
  if (f == g->end) return stack_push_slow(h.stack, w);
  *cage::at<LispObject>(f) = w;
  g->free = f + 4;
}

inline std::uint32_t hot_count(const HotStack& h) { return h.node->below + (h.seg->free - h.slots) / 4; }

// Removes the top n elements; "pop from empty stack @xxxxxxxx" when there
// are fewer.
inline void hot_drop(HotStack& h, std::uint32_t n) {
  StackSegment* g = h.seg;
  std::uint32_t f = g->free;
  if (f - h.slots < n * 4) return stack_drop_slow(h.stack, n);
  g->free = f - n * 4;
}

// The address of the deepest of the top n elements, as stack_contig_top.
inline LispObject* hot_contig_top(HotStack& h, std::uint32_t n) {
  StackSegment* g = h.seg;
  if (g->free - h.slots >= 4 * n) return cage::at<LispObject>(g->free - 4 * n);
  return stack_contig_top_slow(h.stack, n);
}

// ---- kernel operations -----------------------------------------------------------

// The slot of element i counted from the top (0 is the top);
// "bad argument value: stack index out of range: i" outside 0 .. count-1.
LispObject& stack_elt(LispObject s, std::int32_t i);

// Reverses the top n elements; all of them when n <= 0 or n > count.
void stack_reverse_top(LispObject s, std::int32_t n);

// Drops every element above depth d (d <= count), releasing emptied segments.
void stack_cut(LispObject s, std::uint32_t d);

// Makes sure the top segment has n free slots, linking a segment with room
// when it has not.  "too large contig request for empty stack @xxxxxxxx"
// when no segment can hold n slots and the stack is empty.
void stack_reserve(LispObject s, std::uint32_t n);

// The address of the deepest of the top n elements after making them
// consecutive in one segment; n > count signals
// "too large re-frame request for stack @xxxxxxxx".  n = 0 answers the
// top segment's free pointer.
LispObject* stack_contig_top_slow(LispObject s, std::uint32_t n);
inline LispObject* stack_contig_top(LispObject s, std::uint32_t n) {
  StackNode* nd = stack_node(s);
  std::uint32_t top = nd->top;
  StackSegment* g = stack_segment(top);
  // Common case: the n words already lie in the top segment.
  if (g->free - segment_slots(top) >= 4 * n) return cage::at<LispObject>(g->free - 4 * n);
  return stack_contig_top_slow(s, n);
}

// Pushes n nils into one segment and answers the address of the first.
LispObject* stack_push_nils(LispObject s, std::uint32_t n);

// Makes top the new free pointer: an address obtained inside the stack
// earlier, at or below the current top.  "restoring top at incorrect
// position inside stack @xxxxxxxx" for an address inside a segment but not
// a valid top there, "restoring top outside stack @xxxxxxxx" otherwise.
void stack_restore_top(LispObject s, const LispObject* top);

// Releases all segments but the bottom one; count 0.
void stack_empty(LispObject s);

// Pushes the elements of from onto to, bottom first; may collect.
void stack_copy_into(LispObject from, LispObject to);

inline bool stack_weak(LispObject s) { return (stack_node(s)->flags & STK_WEAK) != 0; }
inline bool stack_raw(LispObject s) { return (stack_node(s)->flags & STK_RAW) != 0; }
void stack_set_weak(LispObject s, bool weak);

// The collector's end of the segment free lists: gives every free-listed
// segment back to its origin.  Called after the sweep, so the segments of
// the stacks just freed go back at once.
void release_free_stack_segments();
// Segments waiting on the free lists (ordinary, host-heap), for tests.
std::uint32_t free_stack_segments(bool host_heap);

// ---- walking the elements ----------------------------------------------------
//
// Both walkers hold cage offsets only, so they stay valid across a
// collection; they are invalidated by operations that unlink segments.

// Visits the elements from the top down.
class StackCursor {
 public:
  explicit StackCursor(LispObject s);
  // The slot of the next element, or null after the bottom one.
  LispObject* next();

 private:
  std::uint32_t seg_;
  std::uint32_t at_;  // just above the next element
};

// Random access by index for the operations that visit many elements.
class StackSlots {
 public:
  explicit StackSlots(LispObject s);
  std::uint32_t size() const { return size_; }
  LispObject& from_bottom(std::uint32_t k) const;
  LispObject& from_top(std::uint32_t i) const { return from_bottom(size_ - 1 - i); }

 private:
  std::vector<std::uint32_t> segs_;   // bottom first
  std::vector<std::uint32_t> bases_;  // elements below each segment
  std::uint32_t size_ = 0;
};

// Argument check "bad argument type: stackp o".
LispObject stack_arg(LispObject o);
