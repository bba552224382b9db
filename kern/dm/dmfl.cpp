// LISP fixed memory: one FixedPool per Lisp type, pages of equal-size nodes
// chained into a free list.  Allocation (inline in dm.h) unlinks the first
// free node; this file refills, sweeps, ages and resizes the pools.
#include <initializer_list>

#include "../fns/lbox.h"
#include "../fns/lcons.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "dm.h"
#include "dms.h"
#include "gc.h"

namespace {

// Fixed pages: the common header, a 16-bit word (0) and fill, then nodes.
class FixedPageClass final : public PageClass {
 public:
  bool is_node(std::uint32_t page, std::uint32_t addr) override {
    std::uint32_t size = static_cast<std::uint16_t>(cage::at<PageHeader>(page)->nd_siz);
    if (size == 0 || addr < page + FIXED_PAGE_NODES_AT) return false;
    std::uint32_t off = addr - page - FIXED_PAGE_NODES_AT;
    return off % size == 0 && off / size < (PAGE_SIZE - FIXED_PAGE_NODES_AT) / size;
  }
  void free_node(LispObject o) override { static_cast<FixedPool*>(owner_of(page_beg(o)))->free_node(o); }
};
FixedPageClass fixed_pages;

// The collection count when the allocation countdown came due: the refill
// it triggered collects first, unless a collection has run since (the
// countdown also serves the mixed kinds and the stacks, which collect
// themselves).
std::int32_t due_at_count = -1;

template <class F> void for_each_page(std::uint32_t head, F&& f) {
  for (std::uint32_t pg = head; pg != 0;) {
    std::uint32_t next = cage::at<PageHeader>(pg)->next;  // f may relink pg
    f(pg);
    pg = next;
  }
}

}  // namespace

PageClass& fixed_page_class() { return fixed_pages; }

// ---- the allocation countdown ------------------------------------------------------

std::int32_t gc_stress_countdown = 0;
std::int32_t gc_stress_interval = 0;

// Never before the kernel has started, and never inside a collection.
bool gc_stress_tick() {
  if (--gc_stress_countdown > 0) return false;
  gc_stress_countdown = gc_stress_interval;
  if (kernel_startup_state == 0 || gc_in_progress()) return false;
  due_at_count = gc_count;
  return true;
}

// ---- the pool ------------------------------------------------------------------

FixedPool::FixedPool(std::int16_t node_size, TypeDescriptor* type, std::int16_t low, std::int16_t high,
                     bool temporary)
    : MemoryKind("", 0, node_size, MAGIC_DMFL, temporary) {
  nodes_per_page = static_cast<std::uint16_t>((PAGE_SIZE - FIXED_PAGE_NODES_AT) / this->node_size);
  descriptor = type;
  this->low = low;
  this->high = high;
  collectable = 1;
  // A static pool's descriptor may not be constructed yet: start-up names
  // it.  A pool made later is named at once.
  if (kernel_startup_state != 0) take_type_name();
}

FixedPool::~FixedPool() {
  if (!temporary) return;
  for (std::uint32_t* list : {&pages, &old_pages})
    for_each_page(*list, [&](std::uint32_t pg) { fixed_pages.destroy(pg); });
}

void FixedPool::take_type_name() {
  name = descriptor->name;
  type_id = descriptor->type_id;
  named = 1;
}

std::uint32_t FixedPool::node_at(std::uint32_t page, int k) const {
  return page + FIXED_PAGE_NODES_AT + static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(node_size);
}

void FixedPool::push_free(LispObject n) {
  node_of(n)->gc = GC_FREE;
  node_word(n, 2) = free_head;
  free_head = n;
}

// The free nodes of a page back onto the free list, in address order.
std::int32_t FixedPool::chain_free_nodes(std::uint32_t page) {
  std::int32_t n = 0;
  for (int k = nodes_per_page - 1; k >= 0; --k)
    if (node_of(node_at(page, k))->gc & GC_FREE) {
      push_free(node_at(page, k));
      ++n;
    }
  return n;
}

bool FixedPool::build_page() {
  std::uint32_t page = area->allocate(PAGE_SIZE);
  if (!page) return false;
  init_page(page, fixed_pages, *this);
  *cage::at<std::uint32_t>(page + sizeof(PageHeader)) = 0;
  // Last to first, so that the first node of the page is handed out first.
  for (int k = nodes_per_page - 1; k >= 0; --k) {
    node_of(node_at(page, k))->cls = 0;
    push_free(node_at(page, k));
  }
  free_count += nodes_per_page;
  return true;
}

void FixedPool::refill() {
  if (due_at_count >= 0) {
    bool due = due_at_count == gc_count;
    due_at_count = -1;
    if (due) collect(gc_due_reason());
    if (free_head) return;
  }
  bool no_pages = pages == 0 && old_pages == 0;
  if ((no_pages || policy <= 0) && build_page()) return;
  if (policy != POLICY_GC_BAN) {
    ++collections_caused;
    collect(name);
    if (!free_head) build_page();
  }
  if (!free_head) lisp_error_text("insufficient lisp fixed memory:", name);
}

void FixedPool::preallocate(std::int32_t n) {
  while (free_count < n && build_page()) {
  }
}

// An explicit free.  A node on a page older than the no-mark age is only
// marked free: its page is not swept until it is young again.  A node that
// is already free is left alone, so a repeated free cannot put it on the
// free list twice.
void FixedPool::free_node(LispObject o) {
  NodeHeader* h = node_of(o);
  if (h->gc & GC_FREE) return;
  PageHeader* pg = page_of(o);
  --pg->ucnt;
  if (pg->gc_age < nomark_age) {
    h->gc = GC_FREE;
    return;
  }
  push_free(o);
  --used;
  ++free_count;
}

bool FixedPool::has_live_node(std::uint32_t page, std::uint32_t addr) {
  return fixed_pages.is_node(page, addr) && (node_of(addr)->gc & GC_FREE) == 0;
}

// ---- collection ----------------------------------------------------------------

void FixedPool::set_page_marks(std::uint32_t page, bool on) {
  for (int k = 0; k < nodes_per_page; ++k) {
    NodeHeader* h = node_of(node_at(page, k));
    h->gc = on ? h->gc | GC_MARK : h->gc & ~GC_MARK;
  }
}

// The age rule: pages older than the no-mark age that hold nodes are set
// aside with every node marked, so the sweep passes them by.
void FixedPool::mark_by_age(bool fast) {
  std::int32_t age = gc_nomark_age;
  if (age < 0 && old_pages == 0) {  // the rule is off and nothing is held back
    nomark_age = age;
    return;
  }
  auto old_enough = [age](std::uint32_t pg) {
    PageHeader* h = cage::at<PageHeader>(pg);
    return h->ucnt != 0 && h->gc_age < age;
  };
  std::uint32_t now_old = 0, young_again = 0;
  for_each_page(pages, [&](std::uint32_t pg) {
    if (!old_enough(pg)) return;
    unlink_page(pg);
    page_list_push(now_old, pg);
    set_page_marks(pg, true);
  });
  for_each_page(old_pages, [&](std::uint32_t pg) {
    if (old_enough(pg)) {
      page_list_push(now_old, pg);
      set_page_marks(pg, true);
    } else {
      page_list_push(young_again, pg);
      ++page_count;
    }
  });
  page_list_concat(pages, young_again);
  old_pages = now_old;
  nomark_age = age;
  if (fast && type_id != TID_STACK) return;
  trace_old_pages();
}

// What old nodes refer to must survive: each live old node is unmarked and
// marked again through its type, which marks what it holds.
void FixedPool::trace_old_pages() {
  TypeDescriptor::MarkFn mark_fn = descriptor->mark;
  if (!mark_fn) return;
  for_each_page(old_pages, [&](std::uint32_t pg) {
    for (int k = 0; k < nodes_per_page; ++k) {
      LispObject n = node_at(pg, k);
      if (node_of(n)->gc & GC_FREE) continue;
      node_of(n)->gc &= ~GC_MARK;
      mark_fn(n);
    }
  });
}

void FixedPool::sweep() {
  page_count = 0;
  free_head = 0;
  free_count = 0;
  used = 0;
  for_each_page(old_pages, [&](std::uint32_t pg) { set_page_marks(pg, false); });
  // Every node of every page is read: while one page is swept, the page
  // after the next is on its way (the next one was asked for a step ago).
  for (std::uint32_t pg = pages; pg != 0;) {
    std::uint32_t next = cage::at<PageHeader>(pg)->next;
    if (next != 0)
      if (std::uint32_t ahead = cage::at<PageHeader>(next)->next) prefetch_page(ahead);
    sweep_page(pg);
    pg = next;
  }
}

// Nodes are visited from the last to the first, so the rebuilt free list is
// in address order within the page.
void FixedPool::sweep_page(std::uint32_t page) {
  PageHeader* h = cage::at<PageHeader>(page);
  ++page_count;
  if (h->ucnt == 0) {
    h->gc_age = gc_count;
    for (int k = nodes_per_page - 1; k >= 0; --k) push_free(node_at(page, k));
    free_count += nodes_per_page;
    return;
  }
  TypeDescriptor::FreeFn free_fn = descriptor->free;
  std::int32_t kept = 0, freed = 0;
  for (int k = nodes_per_page - 1; k >= 0; --k) {
    LispObject n = node_at(page, k);
    std::uint32_t gc = node_of(n)->gc;
    if (gc & GC_MARK) {
      node_of(n)->gc = gc & ~GC_MARK;
      ++kept;
    } else if (!(gc & GC_FREE) && free_fn && free_fn(n) == 0) {
      ++kept;  // its type keeps it, unmarked
    } else {
      push_free(n);
      ++freed;
    }
  }
  h->ucnt = static_cast<std::uint16_t>(kept);
  if (kept == 0) {
    h->gc_age = gc_count;
  } else {
    used += kept;
  }
  free_count += freed;
}

// ---- resizing ------------------------------------------------------------------

std::int32_t FixedPool::adjust() {
  if (page_count == 0) return 0;
  std::int32_t added = grow_to_high_mark(*this);
  return added ? added : shrink_to_low_mark();
}

// Empty pages are released while the usage stays below the low mark; the
// free list is rebuilt from the nodes of the pages that remain.
std::int32_t FixedPool::shrink_to_low_mark() {
  auto wanted = [this] {
    return shrink_wanted(free_count, used, nodes_per_page, low) && free_count + used - nodes_per_page >= reserve;
  };
  if (!wanted()) return 0;
  std::int32_t released = 0;
  bool shrinking = true;
  std::int32_t chained = 0;
  free_head = 0;
  for_each_page(pages, [&](std::uint32_t pg) {
    if (shrinking && cage::at<PageHeader>(pg)->ucnt == 0) {
      unlink_page(pg);
      free_count -= nodes_per_page;
      fixed_pages.destroy(pg);
      --released;
      shrinking = wanted();
    } else {
      chained += chain_free_nodes(pg);
    }
  });
  free_count = chained;
  return released;
}

void FixedPool::release_empty() {
  if (free_count < nodes_per_page) return;
  std::int32_t chained = 0;
  free_head = 0;
  for_each_page(pages, [&](std::uint32_t pg) {
    if (cage::at<PageHeader>(pg)->ucnt == 0) {
      unlink_page(pg);
      fixed_pages.destroy(pg);
    } else {
      chained += chain_free_nodes(pg);
    }
  });
  free_count = chained;
}

// ---- lookup and start-up ---------------------------------------------------------

FixedPool* fixed_pool_for(LispObject type_symbol) {
  if (type_symbol == NIL) return nullptr;
  for (MemoryKind* k = MemoryKind::first(); k; k = k->next)
    if (auto* p = dynamic_cast<FixedPool*>(k))
      if (p->descriptor && p->descriptor->type_symbol && *p->descriptor->type_symbol == type_symbol) return p;
  return nullptr;
}

namespace {

void name_fixed_pools() {
  for (MemoryKind* k = MemoryKind::first(); k; k = k->next)
    if (auto* p = dynamic_cast<FixedPool*>(k))
      if (!p->named) p->take_type_name();
}
INIT_HOOK(-31766, name_fixed_pools);

// The list cells get an area of their own; the pools that every program
// fills collect before they grow and start with room, which the ratio phase
// keeps: without that floor a program whose data all dies young shrinks the
// cons pool to a page and then collects every few dozen allocations.
void settle_lisp_pools() {
  for (FixedPool* p : {&cons_pool, &box_pool, &wcons_pool}) p->area = &cons_area;
  for (FixedPool* p : {&cons_pool, &string_pool, &symbol_pool}) p->policy = POLICY_GC_EXPAND;
  cons_pool.preallocate(cons_pool.reserve = 8000);
  string_pool.preallocate(string_pool.reserve = 4000);
  symbol_pool.preallocate(symbol_pool.reserve = 2000);
}
INIT_HOOK(-31763, settle_lisp_pools);

}  // namespace
