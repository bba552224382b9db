// Lisp stacks: the stack type (marking, weak clearing, freeing, equality,
// printing), the segment supply and the kernel operations.
//
// Segments come from the "lisp stacks" area (512 bytes) or, for the
// host-heap kind, from the block allocator (64 KB); a request for more
// contiguous slots than that gets a segment sized to it.  Segments a stack
// gives up wait on a free list of their origin, are reused first, and go
// back to their origin at every collection.
#include "stack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../dm/dmseg.h"
#include "../dm/gc.h"
#include "../io/print.h"
#include "cons.h"
#include "err.h"
#include "inisym.h"

namespace {

LispObject sym_stack_type = NIL;  // filled when the type registry is linked

// The largest segment: the area's limit of 32767 pages, for both origins.
constexpr std::uint64_t MAX_SEGMENT_BYTES = 32767ull * STACK_SEGMENT_BYTES;

// The messages of the native operations name the stack by its address.
[[noreturn]] void stack_error(const char* msg, LispObject s) {
  char where[16];
  std::snprintf(where, sizeof where, "@%08x", s);
  lisp_error_text(msg, where);
}

bool host_heap(LispObject s) { return (stack_node(s)->flags & STK_HOST_HEAP) != 0; }

std::uint32_t words_in(std::uint32_t seg) { return (stack_segment(seg)->free - segment_slots(seg)) / 4; }
std::uint32_t room_in(std::uint32_t seg) { return (stack_segment(seg)->end - stack_segment(seg)->free) / 4; }
std::uint32_t capacity_of(std::uint32_t seg) { return (stack_segment(seg)->end - segment_slots(seg)) / 4; }

// ---- cached-top cells ------------------------------------------------------------

// A stack node names its cell by a handle into this table (0: none).
HANDLE_TABLE(top_cells, "KERN\\SRC\\STACK", HandleTable<std::uint32_t*, 16>);

// ---- the segment free lists --------------------------------------------------------

struct FreeList {
  std::uint32_t head = 0;
  std::uint32_t count = 0;
};
FreeList free_lists[2];  // [0] "lisp stacks", [1] host heap

FreeList& free_list(bool host) { return free_lists[host ? 1 : 0]; }

void give_up_segment(bool host, std::uint32_t seg) {
  FreeList& fl = free_list(host);
  stack_segment(seg)->link = fl.head;
  fl.head = seg;
  ++fl.count;
}

// The first free-listed segment of the origin with room for `slots`.
std::uint32_t reuse_segment(bool host, std::uint32_t slots) {
  FreeList& fl = free_list(host);
  for (std::uint32_t* at = &fl.head; *at != 0; at = &stack_segment(*at)->link) {
    std::uint32_t seg = *at;
    if (capacity_of(seg) < slots) continue;
    *at = stack_segment(seg)->link;
    --fl.count;
    stack_segment(seg)->free = segment_slots(seg);
    stack_segment(seg)->link = 0;
    return seg;
  }
  return 0;
}

std::uint64_t segment_bytes(bool host, std::uint32_t slots) {
  std::uint64_t standard = host ? HOST_STACK_SEGMENT_BYTES : STACK_SEGMENT_BYTES;
  std::uint64_t needed = std::uint64_t{slots} * 4 + STACK_SEGMENT_HEADER;
  needed = (needed + STACK_SEGMENT_BYTES - 1) / STACK_SEGMENT_BYTES * STACK_SEGMENT_BYTES;
  return std::max(standard, needed);
}

std::uint32_t allocate_from_origin(bool host, std::uint64_t bytes) {
  if (bytes > MAX_SEGMENT_BYTES) return 0;
  return host ? cage::alloc_block(bytes) : stacks_area.allocate(bytes);
}

void release_to_origin(bool host, std::uint32_t seg) {
  if (host)
    cage::free_block(seg);
  else
    stacks_area.free(seg);
}

// A segment with room for `slots`, unlinked and empty.  May collect: the
// callers keep their stack consistent and protected around it.  The
// interpreter cannot run without its stacks, so a second failure is a hard
// error.
std::uint32_t new_segment(bool host, std::uint32_t slots) {
  if (std::uint32_t seg = reuse_segment(host, slots)) return seg;
  std::uint64_t bytes = segment_bytes(host, slots);
  if (gc_stress_countdown != 0 && gc_stress_tick()) collect("stack body");
  std::uint32_t seg = allocate_from_origin(host, bytes);
  if (seg == 0) {
    collect("stack body");
    seg = allocate_from_origin(host, bytes);
  }
  if (seg == 0) hard_error("no memory for lisp stack segment", nullptr, false);
  std::memset(cage::ptr(seg), 0, bytes);
  StackSegment* g = stack_segment(seg);
  g->free = segment_slots(seg);
  g->end = seg + static_cast<std::uint32_t>(bytes);
  g->link = 0;
  return seg;
}

// Every change of a stack's top segment goes through here, so the hot
// views stay current.
void set_top(LispObject s, std::uint32_t seg) {
  stack_node(s)->top = seg;
  for (HotStack& h : hot_stacks)
    if (h.stack == s) {
      h.seg = seg != 0 ? stack_segment(seg) : nullptr;
      h.slots = segment_slots(seg);
    }
}

// Unlinks the top segment; the older one's elements stop counting as below
// the top.  Only the re-framing of the whole stack unlinks the bottom one,
// and links a new segment at once.
void drop_top_segment(LispObject s) {
  StackNode* n = stack_node(s);
  std::uint32_t seg = n->top;
  std::uint32_t older = stack_segment(seg)->link;
  if (older != 0) n->below -= words_in(older);
  set_top(s, older);
  give_up_segment(host_heap(s), seg);
}

// The old top's elements are final while it lies under another segment.
void link_on_top(LispObject s, std::uint32_t seg) {
  StackNode* n = stack_node(s);
  if (n->top != 0) n->below += words_in(n->top);
  stack_segment(seg)->link = n->top;
  set_top(s, seg);
}

// ---- the type ------------------------------------------------------------------------

void mark_stack(LispObject s) {
  set_mark(s);
  stack_write_back(s);
  if (stack_node(s)->flags & (STK_RAW | STK_WEAK)) return;
  for (std::uint32_t seg = stack_node(s)->top; seg != 0; seg = stack_segment(seg)->link)
    for (std::uint32_t at = segment_slots(seg); at < stack_segment(seg)->free; at += 4) mark(*cage::at<LispObject>(at));
}

// After marking: a marked weak stack lets go of what nothing else holds.
// Old pages are walked too: the age rule marks their nodes but not what
// their weak stacks hold.  It marks their free nodes as well, whose words
// are a free-list link and whatever the page held before: those are passed
// over.
void clear_weak_elements_in(std::uint32_t page) {
  for (; page != 0; page = cage::at<PageHeader>(page)->next) {
    for (std::uint32_t k = 0; k < stack_pool.nodes_per_page; ++k) {
      LispObject s = page + FIXED_PAGE_NODES_AT + k * static_cast<std::uint32_t>(stack_pool.node_size);
      if ((node_of(s)->gc & (GC_MARK | GC_FREE)) != GC_MARK) continue;
      if ((stack_node(s)->flags & (STK_WEAK | STK_RAW)) != STK_WEAK) continue;
      StackCursor c(s);
      for (LispObject* slot; (slot = c.next()) != nullptr;)
        if (heapp(*slot) && !markedp(*slot)) *slot = NIL;
    }
  }
}

void clear_weak_elements() {
  clear_weak_elements_in(stack_pool.pages);
  clear_weak_elements_in(stack_pool.old_pages);
}
GC_POST_MARK(1, clear_weak_elements);

// The segments wait on the free lists until the collection that freed the
// stack has finished its sweep.
int free_stack(LispObject s) {
  bool host = host_heap(s);
  for (std::uint32_t seg = stack_node(s)->top; seg != 0;) {
    std::uint32_t older = stack_segment(seg)->link;
    give_up_segment(host, seg);
    seg = older;
  }
  set_top(s, 0);
  stack_node(s)->below = 0;
  return 1;
}

bool equal_stack(LispObject a, LispObject b) {
  if (stack_raw(a) || stack_raw(b) || stack_count(a) != stack_count(b)) return false;
  StackCursor ca(a), cb(b);
  for (LispObject* x; (x = ca.next()) != nullptr;)
    if (!lisp_equal(*x, *cb.next())) return false;
  return true;
}

void print_raw_stack(LispObject s, Printer& p) {
  p.write("#<{");
  StackCursor c(s);
  bool first = true;
  for (LispObject* slot; (slot = c.next()) != nullptr; first = false) {
    if (!first) p.write(" ");
    p.write_hex8(*slot);
  }
  p.write("}>");
}

// "{", the elements from the top down, "}"; *print-length*, *print-level*
// and the printer's length bound apply as for lists.
void print_stack(LispObject s, Printer& p) {
  if (stack_raw(s)) return print_raw_stack(s, p);
  GcProtect gp(s);  // printing an element may allocate
  p.write("{");
  if (p.level_exhausted()) {
    p.write(" ... }");
    return;
  }
  p.enter_level();
  int limit = p.length_limit();
  StackCursor c(s);
  int k = 0;
  for (LispObject* slot; (slot = c.next()) != nullptr; ++k) {
    if ((limit >= 0 && k >= limit) || p.spent()) {
      p.write(" ... ");
      break;
    }
    if (k > 0) p.write(" ");
    p.print(*slot);
  }
  p.leave_level();
  p.write("}");
}

std::uint16_t kind_flags(int kind) {
  switch (kind) {
    case STACK_RAW: return STK_RAW;
    case STACK_HOST_HEAP: return STK_HOST_HEAP;
    default: return 0;
  }
}

}  // namespace

TypeDescriptor stack_type(&sym_stack_type, "stack", mark_stack, type_of_registered, print_stack, equal_stack,
                          free_stack, TID_STACK);
FixedPool stack_pool(24, &stack_type, 40, 80);

// ---- making stacks and cached tops ------------------------------------------------

HotStack hot_stacks[HOT_SLOTS];

void stack_make_hot(int slot, LispObject s) {
  HotStack& h = hot_stacks[slot];
  h.stack = s;
  h.node = stack_node(s);
  h.seg = stack_segment(stack_node(s)->top);
  h.slots = segment_slots(stack_node(s)->top);
}

std::uint32_t register_top_cell(std::uint32_t* cell) { return top_cells.add(cell); }

// The node is complete but segmentless while its first segment is made, so
// a collection meanwhile finds a valid empty stack.
LispObject make_stack(int kind, std::uint32_t cell) {
  LispObject s = stack_pool.alloc();
  StackNode* n = stack_node(s);
  n->flags = kind_flags(kind);
  n->spare = 0;
  n->top = 0;
  n->below = 0;
  n->cell = top_cells.known(cell) ? cell : 0;
  GcProtect gp(s);
  std::uint32_t seg = new_segment(host_heap(s), 0);
  set_top(s, seg);
  return s;
}

void stack_cache_top(LispObject s) {
  StackNode* n = stack_node(s);
  if (n->cell == 0) return;
  *top_cells.at(n->cell) = stack_segment(n->top)->free;
  n->flags |= STK_CACHED;
}

void stack_write_back(LispObject s) {
  StackNode* n = stack_node(s);
  if (!(n->flags & STK_CACHED)) return;
  StackSegment* g = stack_segment(n->top);
  g->free = *top_cells.at(n->cell);
  n->flags &= static_cast<std::uint16_t>(~STK_CACHED);
}

// ---- the slow paths -------------------------------------------------------------------

void stack_push_slow(LispObject s, LispObject w) {
  // A raw stack's word is no object: the collector must not follow it.
  LispObject object = stack_raw(s) ? NIL : w;
  GcProtect gp(s, object);
  std::uint32_t seg = new_segment(host_heap(s), 0);
  link_on_top(s, seg);
  stack_push(s, w);
}

// Only the top segment can be empty; it goes back when a pop needs the
// older one.
LispObject stack_pop_slow(LispObject s) {
  while (words_in(stack_node(s)->top) == 0) {
    if (stack_segment(stack_node(s)->top)->link == 0) stack_error("pop from empty stack", s);
    drop_top_segment(s);
  }
  return stack_pop(s);
}

LispObject stack_top_slow(LispObject s) {
  for (std::uint32_t seg = stack_node(s)->top; seg != 0; seg = stack_segment(seg)->link)
    if (words_in(seg) != 0) return *cage::at<LispObject>(stack_segment(seg)->free - 4);
  stack_error("top of empty stack", s);
}

void stack_drop_slow(LispObject s, std::uint32_t n) {
  if (n > stack_count(s)) stack_error("pop from empty stack", s);
  stack_cut(s, stack_count(s) - n);
}

// ---- kernel operations ------------------------------------------------------------------

LispObject& stack_elt(LispObject s, std::int32_t i) {
  if (i < 0 || static_cast<std::uint32_t>(i) >= stack_count(s))
    bad_value("stack index out of range:", make_fixnum(i));
  std::uint32_t k = static_cast<std::uint32_t>(i);
  std::uint32_t seg = stack_node(s)->top;
  for (; k >= words_in(seg); seg = stack_segment(seg)->link) k -= words_in(seg);
  return *cage::at<LispObject>(stack_segment(seg)->free - 4 * (k + 1));
}

void stack_reverse_top(LispObject s, std::int32_t n) {
  std::uint32_t count = stack_count(s);
  std::uint32_t m = n <= 0 || static_cast<std::uint32_t>(n) > count ? count : static_cast<std::uint32_t>(n);
  StackSlots slots(s);
  for (std::uint32_t i = 0, j = m; i + 1 < j; ++i, --j) std::swap(slots.from_top(i), slots.from_top(j - 1));
}

// Segments wholly above d go to the free list; the one holding position d
// keeps its lower part.  The bottom segment always stays.
void stack_cut(LispObject s, std::uint32_t d) {
  StackNode* n = stack_node(s);
  std::uint32_t count = stack_count(s);
  if (d >= count) return;
  std::uint32_t above = count - d;
  while (above > 0) {
    std::uint32_t w = words_in(n->top);
    if (w <= above && stack_segment(n->top)->link != 0) {
      above -= w;
      drop_top_segment(s);
      continue;
    }
    stack_segment(n->top)->free -= 4 * above;
    above = 0;
  }
}

void stack_reserve(LispObject s, std::uint32_t n) {
  if (room_in(stack_node(s)->top) >= n) return;
  bool empty = stack_count(s) == 0;
  if (empty && segment_bytes(host_heap(s), n) > MAX_SEGMENT_BYTES)
    stack_error("too large contig request for empty stack", s);
  GcProtect gp(s);
  std::uint32_t seg = new_segment(host_heap(s), n);
  // An empty stack has only its top segment: it is exchanged, so that no
  // empty segment is left below the top.
  if (empty) {
    give_up_segment(host_heap(s), stack_node(s)->top);
    set_top(s, 0);
  }
  link_on_top(s, seg);
}

// The n words are copied deepest first into a segment with room, the
// segments they leave empty are given up, and the new segment becomes the
// top.  The new segment is taken before anything is unlinked, so a
// collection meanwhile sees the stack as it was.
LispObject* stack_contig_top_slow(LispObject s, std::uint32_t n) {
  StackNode* nd = stack_node(s);
  if (n == 0) return cage::at<LispObject>(stack_segment(nd->top)->free);
  if (n > stack_count(s)) stack_error("too large re-frame request for stack", s);
  if (words_in(nd->top) >= n) return cage::at<LispObject>(stack_segment(nd->top)->free - 4 * n);
  GcProtect gp(s);
  bool host = host_heap(s);
  std::uint32_t dest = new_segment(host, n);
  StackCursor from(s);
  LispObject* to = cage::at<LispObject>(segment_slots(dest)) + n;
  for (std::uint32_t i = 0; i < n; ++i) *--to = *from.next();
  for (std::uint32_t left = n; left > 0;) {
    std::uint32_t w = words_in(stack_node(s)->top);
    if (w <= left) {
      left -= w;
      drop_top_segment(s);
    } else {
      stack_segment(stack_node(s)->top)->free -= 4 * left;
      left = 0;
    }
  }
  stack_segment(dest)->free = segment_slots(dest) + 4 * n;
  link_on_top(s, dest);
  return cage::at<LispObject>(segment_slots(dest));
}

LispObject* stack_push_nils(LispObject s, std::uint32_t n) {
  stack_reserve(s, n);
  StackNode* nd = stack_node(s);
  StackSegment* g = stack_segment(nd->top);
  LispObject* first = cage::at<LispObject>(g->free);
  std::fill(first, first + n, NIL);
  g->free += 4 * n;
  return first;
}

void stack_restore_top(LispObject s, const LispObject* top) {
  std::uint32_t at = cage::off(top);
  for (std::uint32_t seg = stack_node(s)->top; seg != 0; seg = stack_segment(seg)->link) {
    StackSegment* g = stack_segment(seg);
    if (at < seg || at > g->end) continue;
    if (at < segment_slots(seg) || at > g->free || (at - segment_slots(seg)) % 4 != 0)
      stack_error("restoring top at incorrect position inside stack", s);
    while (stack_node(s)->top != seg) drop_top_segment(s);
    g->free = at;
    return;
  }
  stack_error("restoring top outside stack", s);
}

void stack_empty(LispObject s) {
  StackNode* n = stack_node(s);
  while (stack_segment(n->top)->link != 0) drop_top_segment(s);
  stack_segment(n->top)->free = segment_slots(n->top);
}

// The source's slots are addressed by index, so copying a stack onto
// itself pushes exactly its former elements.
void stack_copy_into(LispObject from, LispObject to) {
  GcProtect gp(from, to);
  StackSlots slots(from);
  for (std::uint32_t k = 0; k < slots.size(); ++k) stack_push(to, slots.from_bottom(k));
}

void stack_set_weak(LispObject s, bool weak) {
  StackNode* n = stack_node(s);
  n->flags = weak ? n->flags | STK_WEAK : n->flags & static_cast<std::uint16_t>(~STK_WEAK);
}

void release_free_stack_segments() {
  for (bool host : {false, true}) {
    FreeList& fl = free_list(host);
    while (fl.head != 0) {
      std::uint32_t seg = fl.head;
      fl.head = stack_segment(seg)->link;
      release_to_origin(host, seg);
    }
    fl.count = 0;
  }
}

std::uint32_t free_stack_segments(bool host_heap) { return free_list(host_heap).count; }

LispObject stack_arg(LispObject o) {
  if (!stackp(o)) bad_type("stackp", o);
  return o;
}

// ---- walking the elements ------------------------------------------------------------

StackCursor::StackCursor(LispObject s)
    : seg_(stack_node(s)->top), at_(seg_ != 0 ? stack_segment(seg_)->free : 0) {}

LispObject* StackCursor::next() {
  while (seg_ != 0 && at_ == segment_slots(seg_)) {
    seg_ = stack_segment(seg_)->link;
    at_ = seg_ != 0 ? stack_segment(seg_)->free : 0;
  }
  if (seg_ == 0) return nullptr;
  at_ -= 4;
  return cage::at<LispObject>(at_);
}

StackSlots::StackSlots(LispObject s) {
  for (std::uint32_t seg = stack_node(s)->top; seg != 0; seg = stack_segment(seg)->link) segs_.push_back(seg);
  std::reverse(segs_.begin(), segs_.end());
  for (std::uint32_t seg : segs_) {
    bases_.push_back(size_);
    size_ += words_in(seg);
  }
}

LispObject& StackSlots::from_bottom(std::uint32_t k) const {
  std::size_t i = static_cast<std::size_t>(std::upper_bound(bases_.begin(), bases_.end(), k) - bases_.begin()) - 1;
  // Empty segments share their base with the next one; the last segment
  // with that base is the one that holds k.
  return cage::at<LispObject>(segment_slots(segs_[i]))[k - bases_[i]];
}
