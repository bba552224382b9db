// Memory kinds and page classes, and the two fixed-size kinds: FixedPool
// (the nodes of one Lisp type) and UserFixedPool (untyped blocks of one
// size for the kernel's own structures).
#pragma once
#include <cstdint>

#include "../src/lnode.h"
#include "dmseg.h"

class MemoryKind;

// ---- page classes --------------------------------------------------------

class PageClass {
 public:
  PageClass();
  virtual ~PageClass() = default;
  virtual bool is_node(std::uint32_t page, std::uint32_t addr);
  virtual void destroy(std::uint32_t page);
  virtual std::int16_t node_type_id(LispObject o);
  virtual std::int16_t node_size(LispObject o);
  virtual TypeDescriptor* node_descriptor(LispObject o);
  virtual void free_node(LispObject o);
  std::uint32_t handle;
};
// The page classes by handle, the word a page header's class field holds.
constexpr std::uint32_t MAX_PAGE_CLASSES = 64;
using PageClasses = HandleTable<PageClass*, MAX_PAGE_CLASSES>;
extern PageClasses page_class_handles;
// A scribbled class word is an assertion failure.
inline PageClass* page_class_of(std::uint32_t page) { return page_class_handles.at(cage::at<PageHeader>(page)->cls); }

// Builds the common header of a page taken from an area ("dml_new_mem")
// and adds the page to its owner.
PageHeader* init_page(std::uint32_t page, PageClass& cls, MemoryKind& owner);

// Doubly linked page lists through the header fields next / prev.
void page_list_push(std::uint32_t& head, std::uint32_t page);
void page_list_concat(std::uint32_t& head, std::uint32_t other);  // other goes behind head's last page
void page_list_unlink(std::uint32_t& head, std::uint32_t page);

// Asks the cache for the whole of a page, to be read and written soon; the
// walks of the collector use it to overlap the misses of the pages ahead.
// Only a heap larger than the caches gains: below that the pages are in
// the cache already and the asking costs more than it saves, so the
// collector turns it on for each collection by the heap's size.
// Always inlined: out of line, the compiler takes a function that only
// prefetches for one without effect and drops its calls.
extern bool prefetch_pages_ahead;
__attribute__((always_inline)) inline void prefetch_page(std::uint32_t page) {
  if (!prefetch_pages_ahead) return;
  for (std::uint32_t at = 0; at < PAGE_SIZE; at += 64) __builtin_prefetch(cage::ptr(page + at), 1, 3);
}

// ---- memory kinds --------------------------------------------------------

enum GcPolicy : std::int16_t { POLICY_EXPAND_GC = -1, POLICY_GC_BAN = 0, POLICY_GC_EXPAND = 1 };

class MemoryKind {
 public:
  MemoryKind(const char* name, std::int16_t type_id, std::int16_t node_size, std::uint16_t magic,
             bool temporary = false);
  virtual ~MemoryKind();
  MemoryKind(const MemoryKind&) = delete;
  MemoryKind& operator=(const MemoryKind&) = delete;

  virtual void add_page(std::uint32_t page);
  virtual void sweep() {}
  // Nodes for the fixed kinds, bytes for the mixed ones (in 64 bits: the
  // bytes of a kind may pass 2 GiB).
  virtual std::int64_t total() { return free() + used_count(); }
  virtual std::int64_t used_count() { return used; }
  virtual std::int64_t free() { return 0; }
  // Pages added (positive) or released (negative).
  virtual std::int32_t adjust() { return 0; }
  virtual void preallocate(std::int32_t) {}
  virtual void release_empty() {}
  virtual void mark_by_age(bool fast);

  static MemoryKind* first();

  const char* name;
  std::int16_t type_id;
  std::int16_t node_size;
  TypeDescriptor* descriptor = nullptr;
  std::uint32_t pages = 0;  // first page of the page list (cage offset)
  std::int32_t page_count = 0;  // 32 bits: a pool of 100 MB has 100,000 pages
  MemoryKind* next = nullptr;
  MemoryKind* prev = nullptr;
  SegmentArea* area;
  std::uint16_t magic;
  std::int16_t policy = POLICY_EXPAND_GC;
  std::uint8_t collectable = 0;
  std::uint8_t error_on_exhaustion = 1;
  std::uint8_t temporary;
  std::int32_t used = 0;
  std::int16_t collections_caused = 0;
  std::int16_t low = 50, high = 90;
  std::uint32_t handle;  // the word page owners store

 protected:
  void unlink_page(std::uint32_t page);
};
// The kinds by handle, the word a page header's owner field holds.
constexpr std::uint32_t MAX_KINDS = 1024;
using Kinds = HandleTable<MemoryKind*, MAX_KINDS, true>;
extern Kinds kind_handles;
// The kind of a handle, or null when it names none (a kind that is gone).
inline MemoryKind* kind_by_handle(std::uint32_t h) { return kind_handles.find(h); }
// The owner of a page; a scribbled owner word is an assertion failure.
inline MemoryKind* owner_of(std::uint32_t page) { return kind_handles.at(cage::at<PageHeader>(page)->owner); }

// Usage in percent, rounded up; 0 when either count is 0.
int usage_percent(std::int64_t used, std::int64_t total);

// The adjust step of the fixed kinds.  Usage is taken over the whole pool.
// Growth: pages are added while the usage is above the high mark; a pool
// whose low mark is not below its high mark never grows.
template <class Pool> std::int32_t grow_to_high_mark(Pool& p) {
  std::int32_t added = 0;
  while (static_cast<std::uint16_t>(p.low) < static_cast<std::uint16_t>(p.high)) {
    std::int32_t total = p.free_count + p.used;
    if (total == 0 || p.used == 0 || usage_percent(p.used, total) <= p.high) break;
    if (!p.build_page()) break;
    ++added;
  }
  return added;
}
// Shrinking is wanted when a page's worth of nodes is free and the usage is
// below the low mark.
bool shrink_wanted(std::int32_t free, std::int32_t used, std::int32_t page_nodes, std::int16_t low);

// ---- FixedPool -------------------------------------------------------------

constexpr std::uint32_t FIXED_PAGE_NODES_AT = 36;

class FixedPool : public MemoryKind {
 public:
  FixedPool(std::int16_t node_size, TypeDescriptor* type, std::int16_t low, std::int16_t high,
            bool temporary = false);
  // A temporary pool gives its pages back to its area.
  ~FixedPool() override;

  // The hottest path of the system: unlink the first free node.
  inline LispObject alloc();

  void refill();
  void sweep() override;
  std::int64_t free() override { return free_count; }
  std::int32_t adjust() override;
  void preallocate(std::int32_t n) override;
  void release_empty() override;
  void mark_by_age(bool fast) override;
  void free_node(LispObject o);  // explicit free (page operation)
  bool build_page();             // one page from the area onto the free list
  bool has_live_node(std::uint32_t page, std::uint32_t addr);
  void take_type_name();  // name and type id from the descriptor

  std::uint32_t free_head = 0;
  std::int32_t free_count = 0;
  std::uint32_t old_pages = 0;
  std::int32_t nomark_age = -1;
  std::uint16_t nodes_per_page;
  std::uint8_t named = 0;
  std::int32_t reserve = 0;  // the ratio phase never shrinks the pool below this many nodes

 private:
  std::uint32_t node_at(std::uint32_t page, int k) const;
  void push_free(LispObject n);
  std::int32_t chain_free_nodes(std::uint32_t page);
  void set_page_marks(std::uint32_t page, bool on);
  void trace_old_pages();
  void sweep_page(std::uint32_t page);
  std::int32_t shrink_to_low_mark();
};

// Every FixedPool, so start-up can name them and the introspection can find them.
FixedPool* fixed_pool_for(LispObject type_symbol);

// The allocation countdown: the allocation that brings it to zero collects
// first (0: none is due).  GC stress reloads it with its interval, every
// Nth allocation; body bytes past their limit set it to 1 (gc.h).
extern std::int32_t gc_stress_countdown;
// The interval the countdown is reloaded from (set by gc_set_stress).
extern std::int32_t gc_stress_interval;
bool gc_stress_tick();

inline LispObject FixedPool::alloc() {
  if (free_head == 0 || (gc_stress_countdown != 0 && gc_stress_tick())) refill();
  LispObject n = free_head;
  NodeHeader* h = node_of(n);
  free_head = node_word(n, 2);
  ++page_of(n)->ucnt;
  ++used;
  --free_count;
  h->gc = 0;
  return n;
}

// ---- UserFixedPool ---------------------------------------------------------

constexpr std::uint32_t USER_PAGE_BLOCKS_AT = 32;

class UserFixedPool : public MemoryKind {
 public:
  UserFixedPool(std::int16_t block_size, const char* name, std::int16_t type_id = -1,
                bool temporary = false);
  ~UserFixedPool() override;

  // A block (cage offset), or 0 when the pool may not signal.
  std::uint32_t alloc();
  void free_block(std::uint32_t b);
  std::int64_t free() override { return free_count; }
  std::int32_t adjust() override;
  void preallocate(std::int32_t n) override;
  void release_empty() override;
  void mark_by_age(bool) override {}
  bool build_page();

  std::uint32_t free_head = 0;
  std::int32_t free_count = 0;
  std::uint16_t blocks_per_page;

 private:
  std::uint32_t block_at(std::uint32_t page, int k) const;
  bool refill();  // false when out of memory and the pool may not signal
};

// Page classes of the fixed kinds.
PageClass& fixed_page_class();
