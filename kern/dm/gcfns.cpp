// The collector's Lisp interface: collections, counters and timings, the
// no-mark age, the policies and usage marks of the fixed pools, counts of
// the protection registries, and the explicit reclaim functions.
#include "gcfns.h"

#include <algorithm>
#include <vector>

#include "../fns/lcons.h"
#include "../fns/lvector.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/stack.h"
#include "../src/symbol.h"
#include "dm.h"
#include "dms.h"
#include "dmseg.h"
#include "gc.h"

DEFSSYM(sym_gc, "gc");
DEFSSYM(sym_dml_reclaim_confirm, "_%dml-reclaim-confirm%");
DEFSSYM(sym_reclaim_list_confirm, "_%reclaim-list-confirm%");
DEFSSYM(sym_reclaim_stack_confirm, "_%reclaim-stack-confirm%");
DEFSSYM(kw_expand_gc, ":expand-GC");
DEFSSYM(kw_gc_ban, ":GC-ban");
DEFSSYM(kw_gc_expand, ":GC-expand");

namespace {

bool confirmed(LispObject sym) { return symbol_value(sym) != NIL; }

// The pool named by a type symbol, or "bad argument value: DMFL type name:".
FixedPool& pool_arg(LispObject type) {
  FixedPool* pool = symbolp(type) ? fixed_pool_for(type) : nullptr;
  if (pool == nullptr) bad_value("DMFL type name:", type);
  return *pool;
}

// A value for one of the 16-bit usage marks.
std::int16_t percent_arg(LispObject o) {
  std::int32_t v = fixnum_arg(o);
  if (v < 0 || v > 0xffff) bad_value("unsigned short:", o);
  return static_cast<std::int16_t>(v);
}

// Frees a heap node at once, unless its type's free function keeps it.
bool reclaim_node(LispObject o) {
  TypeDescriptor* d = lisp_type_descriptor(o);
  if (d != nullptr && d->free != nullptr && d->free(o) == 0) return false;
  page_class_of(page_beg(o))->free_node(o);
  return true;
}

bool free_node_p(LispObject o) { return (node_of(o)->gc & GC_FREE) != 0; }

}  // namespace

// ---- collections, counters, timings --------------------------------------

// (gc [all]): a collection; with a non-nil argument a forced one that
// ignores the age rule.  Answers the collection count.
LispObject lisp_gc(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  if (argc == 0 || argv[0] == NIL) {
    collect("explicit");
  } else {
    std::int32_t saved = gc_nomark_age;
    gc_nomark_age = -1;
    collect_forced("explicit-all");
    gc_nomark_age = saved;
  }
  return make_fixnum(gc_count);
}
LISP_SUBR_VAR(sym_gc, lisp_gc);

LispObject lisp_gc_count() { return make_fixnum(gc_count); }
LISP_SUBR("gc-count", lisp_gc_count);

LispObject lisp_gc_run_time() { return make_fixnum(static_cast<std::int32_t>(gc_times().total)); }
LISP_SUBR("gc-run-time", lisp_gc_run_time);

// (gc-info [vector]): as many of the nine figures as the vector holds.
LispObject lisp_gc_info(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  if (argc == 1 && !vectorp(argv[0])) bad_type("vectorp", argv[0]);
  // Taken before any allocation: filling the vector may collect.
  const GcTimes& t = gc_times();
  const std::int32_t figures[] = {
      gc_count,
      static_cast<std::int32_t>(t.total),
      static_cast<std::int32_t>(t.age),
      static_cast<std::int32_t>(t.mark),
      static_cast<std::int32_t>(t.sweep),
      static_cast<std::int32_t>(t.ratio),
      t.compactions,
      static_cast<std::int32_t>(t.compact),
      string_memory_stats().max_dynamic,
  };
  constexpr std::int32_t n_figures = sizeof figures / sizeof figures[0];
  LispObject v = argc == 1 ? argv[0] : make_vector(n_figures);
  GcProtect gp(v);
  std::int32_t n = vector_length(v) < n_figures ? vector_length(v) : n_figures;
  for (std::int32_t i = 0; i < n; ++i) {
    LispObject figure = make_fixnum(figures[i]);
    vector_elt(v, i) = figure;
  }
  return v;
}
LISP_SUBR("gc-info", lisp_gc_info);

// ---- the age rule ----------------------------------------------------------

// (_dmpage-gc-age o): the gc_age of the page holding o, an integer taken as
// an address.  Only the areas whose pages carry a page header are asked.
LispObject lisp_dmpage_gc_age(LispObject o) {
  std::uint32_t addr = fixnump(o) ? static_cast<std::uint32_t>(fixnum_value(o)) : o;
  std::uint32_t page = page_beg(addr);
  for (SegmentArea* area : {&dmxx_area, &cons_area})
    if (area->run_pages(page) != 0) return make_fixnum(cage::at<PageHeader>(page)->gc_age);
  return NIL;
}
LISP_SUBR("_dmpage-gc-age", lisp_dmpage_gc_age);

// (_nomark-gc-age [age]): the current no-mark age; sets it when given.
LispObject lisp_nomark_gc_age(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  std::int32_t age = argc == 1 ? fixnum_arg(argv[0]) : gc_nomark_age;
  LispObject previous = make_fixnum(gc_nomark_age);
  gc_nomark_age = age;
  return previous;
}
LISP_SUBR("_nomark-gc-age", lisp_nomark_gc_age);

// ---- pools: policies, usage marks, size ------------------------------------

LispObject lisp_dmfl_type_p(LispObject type) {
  if (!symbolp(type)) bad_type("symbolp", type);
  return lisp_bool(fixed_pool_for(type) != nullptr);
}
LISP_SUBR("_dmfl-type-p", lisp_dmfl_type_p);

// (_dmfl-gc-order type [order]): the pool's policy as a keyword; with an
// order, sets it.  Like the other setters here it answers the old value.
LispObject lisp_dmfl_gc_order(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FixedPool& pool = pool_arg(argv[0]);
  LispObject old = pool.policy > 0 ? kw_gc_expand : pool.policy < 0 ? kw_expand_gc : kw_gc_ban;
  if (argc == 2) {
    int i = keyword_arg_check("gc order", argv[1], {kw_expand_gc, kw_gc_ban, kw_gc_expand});
    pool.policy = static_cast<std::int16_t>(i - 1);  // -1, 0, 1 in keyword order
  }
  return old;
}
LISP_SUBR("_dmfl-gc-order", lisp_dmfl_gc_order);

// (_mem-ratio type [low high]): the usage marks (low high) in percent,
// before any change.
LispObject lisp_mem_ratio(int argc, LispObject* argv) {
  check_argc(argc, 1, 3);
  if (argc == 2) too_few_arguments();
  FixedPool& pool = pool_arg(argv[0]);
  LispObject low = make_fixnum(static_cast<std::uint16_t>(pool.low));
  LispObject high = make_fixnum(static_cast<std::uint16_t>(pool.high));
  if (argc == 3) {
    std::int16_t new_low = percent_arg(argv[1]);
    std::int16_t new_high = percent_arg(argv[2]);
    pool.low = new_low;
    pool.high = new_high;
  }
  return cons(low, cons(high, NIL));
}
LISP_SUBR("_mem-ratio", lisp_mem_ratio);

// (_mem-expand type [n]): preallocates until n nodes are free (one page
// more by default); answers the free count.
LispObject lisp_mem_expand(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FixedPool& pool = pool_arg(argv[0]);
  std::int32_t n = argc == 2 ? fixnum_arg(argv[1]) : pool.free_count + 1;
  pool.preallocate(n);
  return make_fixnum(pool.free_count);
}
LISP_SUBR("_mem-expand", lisp_mem_expand);

// (_mem-shrink type): gives the empty pages of a pool (T: of every kind)
// back to their areas.
LispObject lisp_mem_shrink(LispObject type) {
  if (type == T) {
    for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next) k->release_empty();
  } else {
    pool_arg(type).release_empty();
  }
  return NIL;
}
LISP_SUBR("_mem-shrink", lisp_mem_shrink);

// ---- protection registries -------------------------------------------------

// (_sgcpro-count [live]): static variable protections; with a non-nil
// argument only those whose variable is non-nil.
LispObject lisp_sgcpro_count(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  bool live_only = argc == 1 && argv[0] != NIL;
  std::int32_t n = 0;
  for (StaticProtect* p = static_protect_first(); p != nullptr; p = p->next)
    if (!live_only || *p->variable != NIL) ++n;
  return make_fixnum(n);
}
LISP_SUBR("_sgcpro-count", lisp_sgcpro_count);

namespace {

// The three answers shared by the block and frame registries: no argument
// (or nil) the record count, T the total of words, n the words of the n-th
// record from the front (nil when there is none).  next(r) follows the
// record's own link.
template <class Record, class Next>
LispObject registry_count(int argc, LispObject* argv, Record* first, Next next) {
  check_argc(argc, 0, 1);
  LispObject which = argc == 1 ? argv[0] : NIL;
  if (which == NIL || which == T) {
    std::int32_t records = 0, words = 0;
    for (Record* r = first; r != nullptr; r = next(r)) {
      ++records;
      words += r->count;
    }
    return make_fixnum(which == T ? words : records);
  }
  std::int32_t n = fixnum_arg(which);
  for (Record* r = first; r != nullptr && n > 0; r = next(r), --n)
    if (n == 1) return make_fixnum(r->count);
  return NIL;
}

}  // namespace

LispObject lisp_svgcpro_count(int argc, LispObject* argv) {
  return registry_count(argc, argv, static_block_first(),
                        [](StaticBlockProtect* b) { return b->next; });
}
LISP_SUBR("_svgcpro-count", lisp_svgcpro_count);

// Frames are counted from the innermost.
LispObject lisp_dgcpro_count(int argc, LispObject* argv) {
  return registry_count(argc, argv, gc_frames, [](GcFrameBase* f) { return f->link; });
}
LISP_SUBR("_dgcpro-count", lisp_dgcpro_count);

// ---- explicit reclaim ------------------------------------------------------
//
// These free memory that may still be referenced: they are for programs
// that know their objects are dead, and do nothing unless confirmed.  A node
// that is already free is left alone, so a repeated reclaim cannot thread a
// node twice into its free list.

// (__dml-reclaim o): frees the node of o at once; T when it was freed.
LispObject lisp_dml_reclaim(LispObject o) {
  if (!confirmed(sym_dml_reclaim_confirm) || !heapp(o) || free_node_p(o)) return NIL;
  return lisp_bool(reclaim_node(o));
}
LISP_SUBR("__dml-reclaim", lisp_dml_reclaim);

namespace {

// Frees the cells of the chain from x on.  With deep, the cells of a
// sublist in a car position are freed right after the cell that held it,
// as if spliced into the chain.  The walk stops at a cell already freed and
// at the kept head, so circular and shared structure ends it.
void reclaim_chain(LispObject head, LispObject x, bool deep) {
  std::vector<LispObject> rest;  // chains whose turn comes after a sublist
  for (;;) {
    while (consp(x) && x != head && !free_node_p(x)) {
      LispObject a = car_ref(x);
      LispObject d = cdr_ref(x);
      reclaim_node(x);
      if (deep && consp(a)) {
        rest.push_back(d);
        x = a;
      } else {
        x = d;
      }
    }
    if (rest.empty()) return;
    x = rest.back();
    rest.pop_back();
  }
}

}  // namespace

// (_reclaim-list list [deep]): cuts the list after its first cell; when
// confirmed, frees the cells of the former tail.  Answers the first cell
// when confirmed, else nil.
LispObject lisp_reclaim_list(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject head = argv[0];
  if (!consp(head)) bad_type("aconsp", head);
  bool deep = argc == 2 && argv[1] != NIL;
  LispObject tail = cdr_ref(head);
  cdr_ref(head) = NIL;
  if (!confirmed(sym_reclaim_list_confirm)) return NIL;
  reclaim_chain(head, tail, deep);
  return head;
}
LISP_SUBR("_reclaim-list", lisp_reclaim_list);

// (_reclaim-stack stack n): cuts the stack to depth n (nil or negative: 0);
// when `_%reclaim-stack-confirm%` is set, every popped heap object is freed
// at once.  An object pushed twice is freed once.
LispObject lisp_reclaim_stack(LispObject stack, LispObject n) {
  stack_arg(stack);
  std::int32_t depth = n == NIL ? 0 : fixnum_arg(n);
  if (depth < 0) depth = 0;
  std::uint32_t d = std::min<std::uint32_t>(static_cast<std::uint32_t>(depth), stack_count(stack));
  if (confirmed(sym_reclaim_stack_confirm)) {
    while (stack_count(stack) > d) {
      LispObject o = stack_pop(stack);
      if (heapp(o) && !free_node_p(o)) reclaim_node(o);
    }
  } else {
    stack_cut(stack, d);
  }
  return stack;
}
LISP_SUBR("_reclaim-stack", lisp_reclaim_stack);
