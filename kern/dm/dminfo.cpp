// Memory statistics: `mem` writes a report over the memory kinds, string
// memory and the page sources, section by section, to an output stream.
//
// The census of the mixed kinds counts their live blocks by type (LISP) or
// by size (USER).  Its entries live in a temporary UserFixedPool made for
// one census and destroyed with it, also when an error leaves the census.
#include <cstdint>
#include <string>
#include <string_view>

#include "../fns/lcons.h"
#include "../io/print.h"
#include "../io/stream.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "dm.h"
#include "dms.h"
#include "dmseg.h"
#include "dmx.h"
#include "gc.h"

namespace {

// ---- selectors -------------------------------------------------------------------

DEFSSYM(kw_dmf, ":DMF");
DEFSSYM(kw_dms, ":DMS");
DEFSSYM(kw_dmx, ":DMX");
DEFSSYM(kw_dmfu, ":DMFU");
DEFSSYM(kw_dmfl, ":DMFL");
DEFSSYM(kw_dmxu, ":DMXU");
DEFSSYM(kw_dmxl, ":DMXL");

enum Section : unsigned {
  SEC_DMFL = 1,
  SEC_DMFU = 2,
  SEC_DMXL = 4,
  SEC_DMXU = 8,
  SEC_DMS = 16,
  SEC_ALL = 31,
};

// The sections a selector asks for: T all of them, a memory keyword its own.
unsigned selector_sections(LispObject sel) {
  if (sel == T) return SEC_ALL;
  static const unsigned sections[] = {
      SEC_DMFL | SEC_DMFU, SEC_DMS, SEC_DMXL | SEC_DMXU, SEC_DMFU, SEC_DMFL, SEC_DMXU, SEC_DMXL,
  };
  return sections[keyword_arg_check("DM type", sel, {kw_dmf, kw_dms, kw_dmx, kw_dmfu, kw_dmfl, kw_dmxu, kw_dmxl})];
}

// ---- output ----------------------------------------------------------------------

// A number right-aligned in width columns.  The formatter's text lives in
// the scratch string builder, which the stream may use: it is copied first.
// Byte counts may pass 32 bits; the formatter takes 32, so a larger count
// is written by the standard library, padded the same way.
void field(Printer& p, std::int64_t v, int width) {
  std::string text;
  if (v >= INT32_MIN && v <= INT32_MAX) {
    text = format_number(static_cast<std::int32_t>(v), 10, width, ' ', false);
  } else {
    text = std::to_string(v);
    if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  p.write(text.data(), text.size());
}

void number(Printer& p, std::int64_t v) { field(p, v, 0); }

// The kinds of one section, in the order of the list of all kinds.
template <class F> void for_each_kind(std::uint16_t magic, F&& f) {
  for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next)
    if (k->magic == magic) f(*k);
}

// ---- fixed sections ------------------------------------------------------------------

void write_fixed_row(Printer& p, MemoryKind& k) {
  std::int64_t used = k.used_count(), total = k.total();
  field(p, k.node_size, 4);
  field(p, used, 8);
  field(p, k.free(), 8);
  field(p, usage_percent(used, total), 4);
  field(p, k.collections_caused, 6);
  field(p, k.page_count, 6);
  p.write("  ");
  p.write(k.name);
  p.write_char('\n');
}

void write_fixed_section(Printer& p, std::uint16_t magic, const char* title) {
  p.write(title);
  bool any = false;
  for_each_kind(magic, [&](MemoryKind& k) {
    if (k.page_count == 0) return;
    if (!any) p.write("Size    Used    Free  %%   GCC  Pg##  Type\n");
    any = true;
    write_fixed_row(p, k);
  });
  if (!any) p.write("\tno nodes\n");
}

// ---- census ----------------------------------------------------------------------

// A census pool makes its entries one after another and never frees one, so
// each of its pages holds its first ucnt blocks and the newest page comes
// first: walking the pages in list order and each page from its last entry
// down visits the entries newest first.  It never collects (a collection
// would reshape the pages the census walks); running out signals instead.
class CensusPool {
 public:
  CensusPool(std::int16_t entry_bytes, const char* name) : pool_(entry_bytes, name, -1, true) {
    pool_.policy = POLICY_GC_BAN;
  }

  // A new zero-filled entry (cage offset).
  std::uint32_t add() {
    std::uint32_t e = pool_.alloc();
    for (std::int16_t i = 0; i < pool_.node_size / 4; ++i) word(e, i) = 0;
    return e;
  }

  template <class F> void for_each_newest_first(F&& f) {
    for (std::uint32_t pg = pool_.pages; pg != 0; pg = cage::at<PageHeader>(pg)->next)
      for (int k = cage::at<PageHeader>(pg)->ucnt - 1; k >= 0; --k)
        f(pg + USER_PAGE_BLOCKS_AT + static_cast<std::uint32_t>(k * pool_.node_size));
  }

  // The newest entry that matches, or 0.
  template <class P> std::uint32_t find(P&& matches) {
    std::uint32_t found = 0;
    for_each_newest_first([&](std::uint32_t e) {
      if (found == 0 && matches(e)) found = e;
    });
    return found;
  }

  static std::uint32_t& word(std::uint32_t entry, int i) { return cage::at<std::uint32_t>(entry)[i]; }

 private:
  UserFixedPool pool_;  // temporary: gives its pages back when destroyed
};

// The bytes behind a block's header of header_bytes.
std::uint32_t object_bytes(std::uint32_t block, std::uint32_t header_bytes) {
  return (mixed_block_size(block) & ~std::uint32_t(MIXED_FREE_BIT)) - header_bytes;
}

// Type census entry (12 bytes): descriptor handle, object size, count.
// Descriptors of the same type name count together: names compare by
// identity.
void write_type_census(Printer& p, MixedKind& k) {
  CensusPool pool(12, "tmp: xlc_node");
  k.for_each_live([&](LispObject o) {
    std::uint32_t block = o - sizeof(MixedBlockHeader);
    TypeDescriptor* d = type_by_handle(cage::at<MixedBlockHeader>(block)->descr);
    std::uint32_t e =
        pool.find([d](std::uint32_t entry) { return type_by_handle(CensusPool::word(entry, 0))->name == d->name; });
    if (e == 0) {
      e = pool.add();
      CensusPool::word(e, 0) = d->handle;
      CensusPool::word(e, 1) = object_bytes(block, sizeof(MixedBlockHeader));
    }
    ++CensusPool::word(e, 2);
  });
  p.write(":   Size  Used  Type\n");
  pool.for_each_newest_first([&](std::uint32_t e) {
    p.write(":");
    field(p, static_cast<std::int32_t>(CensusPool::word(e, 1)), 7);
    field(p, static_cast<std::int32_t>(CensusPool::word(e, 2)), 6);
    p.write("  ");
    p.write(type_by_handle(CensusPool::word(e, 0))->name);
    p.write_char('\n');
  });
  stream_flush(p.stream());
}

// Size census entry (8 bytes): block size less its 4-byte header, count.
void write_size_census(Printer& p, MixedKind& k) {
  CensusPool pool(8, "tmp: xuc_node");
  k.for_each_live([&](LispObject o) {
    std::uint32_t size = object_bytes(o - k.header_bytes, k.header_bytes);
    std::uint32_t e = pool.find([size](std::uint32_t entry) { return CensusPool::word(entry, 0) == size; });
    if (e == 0) {
      e = pool.add();
      CensusPool::word(e, 0) = size;
    }
    ++CensusPool::word(e, 1);
  });
  p.write(":  (Size Used)");
  int n = 0;
  pool.for_each_newest_first([&](std::uint32_t e) {
    if (++n % 4 == 0) p.write("\n:");
    p.write("  (");
    number(p, static_cast<std::int32_t>(CensusPool::word(e, 0)));
    p.write(" ");
    number(p, static_cast<std::int32_t>(CensusPool::word(e, 1)));
    p.write(")");
  });
  p.write_char('\n');
  stream_flush(p.stream());
}

// ---- mixed sections --------------------------------------------------------------

// The pages whose bytes the row reports: current, empty and large pages.
std::int32_t mixed_page_count(MixedKind& k) { return k.page_count + k.empty_count + k.large_count; }

void write_mixed_row(Printer& p, MixedKind& k) {
  std::int64_t used = k.used_count(), total = k.total();
  field(p, k.blocks_in_use(), 5);
  field(p, used, 8);
  field(p, k.free(), 8);
  field(p, usage_percent(used, total), 4);
  field(p, k.collections_caused, 5);
  field(p, mixed_page_count(k), 6);
  p.write("  ");
  p.write(k.name);
  p.write_char('\n');
}

void write_mixed_section(Printer& p, std::uint16_t magic, const char* title,
                         void (*census)(Printer&, MixedKind&)) {
  p.write(title);
  bool any = false;
  for_each_kind(magic, [&](MemoryKind& kind) {
    auto* k = dynamic_cast<MixedKind*>(&kind);
    if (k == nullptr || mixed_page_count(*k) == 0) return;
    if (any) p.write_char('\n');
    any = true;
    p.write("Nodes  Used(b) Free(b) %%  GCC  Pg##  What\n");
    write_mixed_row(p, *k);
    census(p, *k);
  });
  if (!any) p.write("\tno nodes\n");
}

// ---- strings and segments ----------------------------------------------------------

void write_string_section(Printer& p) {
  StringMemoryStats st = string_memory_stats();
  p.write("\nDMS: LISP DM strings statistic:\n");
  p.write("Nodes  Ln   Bytes Free CmpctSz #Cmpct\n");
  field(p, string_pool.used - st.static_strings, 5);
  field(p, st.long_runs, 4);
  field(p, st.in_use, 8);
  field(p, st.current_room, 5);
  field(p, st.holes, 8);
  field(p, st.compactions, 7);
  p.write_char('\n');
}

void write_segment_section(Printer& p) {
  p.write("\nDynamic memory segments statistic:\n");
  p.write("PgSz  Used  Free  FMCL  Segs  Type\n");
  std::int32_t segments = 0;
  for (SegmentArea* a = SegmentArea::first(); a != nullptr; a = a->next) {
    int n = a->segment_count();
    if (n == 0) continue;
    segments += n;
    field(p, a->psz, 4);
    field(p, a->pages_used(), 6);
    field(p, a->pages_free(), 6);
    field(p, a->longest_free_run(), 6);
    field(p, n, 6);
    p.write("  ");
    p.write(a->name);
    p.write_char('\n');
  }
  p.write("Segment size: ");
  number(p, static_cast<std::int32_t>(SEGMENT_SIZE));
  p.write(", total used: ");
  number(p, segments);
  p.write(", free: ");
  number(p, free_segment_cache_size());
  p.write_char('\n');
  stream_flush(p.stream());
}

// ---- mem -------------------------------------------------------------------------------

// (mem [selector ...] [stream]): the report; answers (collections . milliseconds).
LispObject lisp_mem(int argc, LispObject* argv) {
  unsigned sections = 0;
  int i = 0;
  for (; i < argc && symbolp(argv[i]); ++i) sections |= selector_sections(argv[i]);
  if (argc - i > 1) too_many_arguments();
  LispObject designator = i < argc ? argv[i] : NIL;
  Printer p(designator);

  // The figures are read once the cell exists, whose allocation may collect.
  LispObject answer = cons(NIL, NIL);
  GcProtect gp(answer);
  std::int32_t collections = gc_count;
  std::int32_t ms = static_cast<std::int32_t>(gc_times().total);
  car_ref(answer) = make_fixnum(collections);
  cdr_ref(answer) = make_fixnum(ms);

  p.write("; GC calls: ");
  number(p, collections);
  p.write("; GC run time: ");
  number(p, ms);
  p.write(" ms\n");
  if (sections & SEC_DMFL) write_fixed_section(p, MAGIC_DMFL, "\nDMFL: LISP Fixed nodes statistic:\n");
  if (sections & SEC_DMFU) write_fixed_section(p, MAGIC_DMFU, "\nDMFU: USER Fixed nodes statistic:\n");
  if (sections & SEC_DMXL)
    write_mixed_section(p, MAGIC_DMXL, "\nDMXL: LISP miXed nodes statistic:\n", write_type_census);
  if (sections & SEC_DMXU)
    write_mixed_section(p, MAGIC_DMXU, "\nDMXU: USER miXed nodes statistic:\n", write_size_census);
  if (sections & SEC_DMS) write_string_section(p);
  write_segment_section(p);
  return answer;
}
LISP_SUBR("mem", lisp_mem);

}  // namespace
