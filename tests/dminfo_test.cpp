// Memory introspection: the text of the mem report for pools and kinds of
// known contents, the census pools (their order, their removal on every
// exit, their exhaustion), page dumps and the page lookup, addresses back
// to objects, and the walks over live objects while the called function
// allocates, frees and collects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kern/dm/dm.h"
#include "kern/dm/dms.h"
#include "kern/dm/dmseg.h"
#include "kern/dm/dmx.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/io/stream.h"
#include "kern/io/streambuf.h"
#include "kern/src/cage.h"
#include "kern/src/inisym.h"
#include "tests/kernel_test.h"

namespace {

// ---- test types, kinds and a callable visitor ------------------------------------------

TypeDescriptor& test_type(const char* name) {
  static LispObject sym_fixed = NIL, sym_a = NIL, sym_b = NIL;
  static TypeDescriptor fixed(&sym_fixed, "dminfo-fixed", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
  static TypeDescriptor a(&sym_a, "dminfo-census-a", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
  static TypeDescriptor b(&sym_b, "dminfo-census-b", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
  std::string n = name;
  return n == "fixed" ? fixed : n == "a" ? a : b;
}

// Kinds of the tests' own, so their rows and census are known exactly.
MixedKind& lisp_test_kind() {
  static MixedKind k("dminfo lisp kind", MAGIC_DMXL, POLICY_EXPAND_GC, sizeof(MixedBlockHeader));
  return k;
}
MixedKind& user_test_kind() {
  static MixedKind k("dminfo user kind", MAGIC_DMXU, POLICY_GC_BAN, 4);
  return k;
}

// (dminfo-visit object): the function the walks call; it records the
// object and runs the test's action.
std::vector<LispObject> visited;
std::function<void(LispObject)> on_visit;
LispObject dminfo_visit(LispObject o) {
  visited.push_back(o);
  if (on_visit) on_visit(o);
  return NIL;
}
LISP_SUBR("dminfo-visit", dminfo_visit);


// ---- a port that records the report ----------------------------------------------------

std::string received;
std::function<void()> on_port_write;

std::int32_t record_write(LispObject, LispObject string, std::int32_t count, std::int32_t offset) {
  if (on_port_write) on_port_write();
  received.append(string_chars(string) + offset, static_cast<std::size_t>(count));
  return count;
}
void no_action(LispObject) {}
std::int32_t no_read(LispObject, LispObject, std::int32_t, std::int32_t) { return 0; }
std::int32_t no_seek(LispObject, std::int32_t, int) { return -1; }
std::int32_t no_position(LispObject) { return -1; }
const PortOps record_ops = {no_action, no_read, record_write, no_seek, no_position, no_action};

// An output stream whose buffer holds a whole report: the port sees the
// text only at the report's own flushes, and writing allocates nothing.
LispObject report_stream() {
  static std::uint32_t handle = register_port_ops(&record_ops);
  received.clear();
  LispObject buffer = make_streambuf(make_dynamic_string(20000));
  return make_output_stream(T, handle, buffer, STREAM_OUTPUT);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

LispObject kw(const char* name) {
  LispObject k = find_oxa(name);
  EXPECT_TRUE(symbolp(k)) << name;
  return k;
}

// The report's lines for the selectors; the answer goes to *answer.
std::vector<std::string> report(std::vector<LispObject> selectors, LispObject* answer = nullptr) {
  LispObject s = report_stream();
  GcProtect gp(s);
  selectors.push_back(s);
  LispObject a = call("mem", selectors);
  if (answer) *answer = a;
  return lines_of(received);
}

// The lines of the section titled title, from the title to the line before
// the next section's empty line.
std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& title) {
  std::vector<std::string> out;
  bool in = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool next_title = lines[i].empty() && i + 1 < lines.size() && lines[i + 1].find("statistic:") != std::string::npos;
    if (in && next_title) break;
    if (lines[i] == title) in = true;
    if (in) out.push_back(lines[i]);
  }
  return out;
}

std::string printf_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printf_line(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return text;
}

MemoryKind* kind_named(const std::string& name) {
  for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next)
    if (name == k->name) return k;
  return nullptr;
}

const char* const DMFL = "DMFL: LISP Fixed nodes statistic:";
const char* const DMFU = "DMFU: USER Fixed nodes statistic:";
const char* const DMXL = "DMXL: LISP miXed nodes statistic:";
const char* const DMXU = "DMXU: USER miXed nodes statistic:";
const char* const DMS = "DMS: LISP DM strings statistic:";
const char* const SEGS = "Dynamic memory segments statistic:";
const char* const FIXED_HEADER = "Size    Used    Free  %%   GCC  Pg##  Type";
const char* const MIXED_HEADER = "Nodes  Used(b) Free(b) %%  GCC  Pg##  What";

// ---- the report --------------------------------------------------------------------------

TEST(DmInfoReport, SelectorsChooseSectionsInFixedOrder) {
  struct Case {
    std::vector<const char*> selectors;
    std::vector<const char*> titles;
  };
  const Case cases[] = {
      {{}, {SEGS}},
      {{"T"}, {DMFL, DMFU, DMXL, DMXU, DMS, SEGS}},
      {{":DMF"}, {DMFL, DMFU, SEGS}},
      {{":DMX"}, {DMXL, DMXU, SEGS}},
      {{":DMS", ":DMFL"}, {DMFL, DMS, SEGS}},
      {{":DMXU", ":DMFU"}, {DMFU, DMXU, SEGS}},
      {{":DMXL", ":DMXL"}, {DMXL, SEGS}},
      {{":DMS", "T"}, {DMFL, DMFU, DMXL, DMXU, DMS, SEGS}},
  };
  for (const Case& c : cases) {
    std::vector<LispObject> sel;
    for (const char* name : c.selectors) sel.push_back(kw(name));
    LispObject answer = NIL;
    std::vector<std::string> lines = report(sel, &answer);
    GcProtect gp(answer);
    std::vector<std::string> titles;
    for (const std::string& l : lines)
      if (l.find("statistic:") != std::string::npos) titles.push_back(l);
    EXPECT_EQ(titles, std::vector<std::string>(c.titles.begin(), c.titles.end())) << c.selectors.size();
    // The first line gives the figures the answer holds.
    ASSERT_TRUE(consp(answer));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], printf_line("; GC calls: %d; GC run time: %d ms", fixnum_value(car_ref(answer)),
                                    fixnum_value(cdr_ref(answer))));
    EXPECT_EQ(lines[1], "");
  }
}

TEST(DmInfoReport, FixedRowsOfPoolsWithKnownContents) {
  FixedPool fixed(16, &test_type("fixed"), 40, 80, true);
  UserFixedPool user(20, "dminfo user pool", -1, true);
  UserFixedPool unused(24, "dminfo unused pool", -1, true);
  LispObject n[3] = {};
  GcProtect gp(n[0], n[1], n[2]);
  for (LispObject& node : n) node = fixed.alloc();
  for (int i = 0; i < 7; ++i) user.alloc();

  std::vector<std::string> lines = report({kw(":DMF")});
  // Both pools are the newest kinds of their sections: their rows come first.
  std::vector<std::string> lisp = section(lines, DMFL);
  ASSERT_GE(lisp.size(), 3u);
  EXPECT_EQ(lisp[1], FIXED_HEADER);
  EXPECT_EQ(lisp[2], "  16       3      58   5     0     1  dminfo-fixed");
  std::vector<std::string> usr = section(lines, DMFU);
  ASSERT_GE(usr.size(), 3u);
  EXPECT_EQ(usr[1], FIXED_HEADER);
  EXPECT_EQ(usr[2], "  20       7      42  15     0     1  dminfo user pool");
  // A kind without pages is not listed; the header appears once.
  for (const std::string& l : usr) EXPECT_EQ(l.find("dminfo unused pool"), std::string::npos);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(FIXED_HEADER)), 2);
}

// The mixed kinds of the tests hold the blocks a test made; the teardown
// leaves them without pages.
class DmInfoMixed : public ::testing::Test {
 protected:
  std::vector<LispObject> objects = std::vector<LispObject>(8, NIL);
  GcProtect<8> gp{objects[0], objects[1], objects[2], objects[3], objects[4], objects[5], objects[6], objects[7]};
  std::vector<LispObject> user_blocks;

  void TearDown() override {
    for (LispObject& o : objects) o = NIL;
    for (LispObject b : user_blocks) user_test_kind().free_block(b);
    collect("dminfo test");
    for (MixedKind* k : {&lisp_test_kind(), &user_test_kind()}) {
      k->adjust();
      EXPECT_EQ(k->pages + k->large_pages + k->empty_pages, 0u) << k->name;
    }
    EXPECT_EQ(kind_named("tmp: xlc_node"), nullptr);
    EXPECT_EQ(kind_named("tmp: xuc_node"), nullptr);
  }

  // The lines of one kind's entry: its header, its row and what follows up
  // to the next empty line.
  static std::vector<std::string> kind_entry(const std::vector<std::string>& sec, const std::string& name) {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < sec.size(); ++i) {
      const std::string& l = sec[i];
      if (l.size() < name.size() + 2 || l.compare(l.size() - name.size() - 2, std::string::npos, "  " + name) != 0)
        continue;
      out.push_back(sec[i - 1]);
      for (std::size_t j = i; j < sec.size() && !sec[j].empty(); ++j) out.push_back(sec[j]);
      break;
    }
    return out;
  }
};

TEST_F(DmInfoMixed, TypeCensusNewestFirstByTypeName) {
  MixedKind& k = lisp_test_kind();
  // Block sizes 24, 32, 40, 24: 120 bytes in one page.  The second block of
  // type a has another size; its entry keeps the size of the first.
  objects[0] = k.allocate_object(16, &test_type("a"));
  objects[1] = k.allocate_object(24, &test_type("b"));
  objects[2] = k.allocate_object(32, &test_type("a"));
  objects[3] = k.allocate_object(16, &test_type("a"));
  std::vector<std::string> sec = section(report({kw(":DMXL")}), DMXL);
  std::vector<std::string> expected = {
      MIXED_HEADER,
      "    4     120     868  13    0     1  dminfo lisp kind",
      ":   Size  Used  Type",
      ":     24     1  dminfo-census-b",
      ":     16     3  dminfo-census-a",
  };
  EXPECT_EQ(kind_entry(sec, "dminfo lisp kind"), expected);
  // Kinds are separated by an empty line, each with its own header.
  std::size_t headers = std::count(sec.begin(), sec.end(), std::string(MIXED_HEADER));
  std::size_t empties = std::count(sec.begin(), sec.end(), std::string());
  EXPECT_GE(headers, 2u);  // the system's kind is there too
  EXPECT_EQ(empties, headers - 1);
}

TEST_F(DmInfoMixed, SizeCensusWrapsBeforeEveryFourthEntry) {
  MixedKind& k = user_test_kind();
  for (std::uint32_t size : {20u, 16u, 12u, 8u, 4u, 12u}) user_blocks.push_back(k.allocate_object(size, nullptr));
  std::vector<std::string> sec = section(report({kw(":DMXU")}), DMXU);
  std::vector<std::string> expected = {
      MIXED_HEADER,
      "    6      96     892  10    0     1  dminfo user kind",
      ":  (Size Used)  (4 1)  (8 1)  (12 2)",
      ":  (16 1)  (20 1)",
  };
  EXPECT_EQ(kind_entry(sec, "dminfo user kind"), expected);
}

TEST_F(DmInfoMixed, EmptySectionSaysNoNodes) {
  for (MemoryKind* kind = MemoryKind::first(); kind != nullptr; kind = kind->next) {
    auto* k = dynamic_cast<MixedKind*>(kind);
    if (k != nullptr && k->magic == MAGIC_DMXU) {
      ASSERT_EQ(k->pages + k->empty_pages + k->large_pages, 0u) << k->name;
    }
  }
  std::vector<std::string> expected = {DMXU, "\tno nodes"};
  EXPECT_EQ(section(report({kw(":DMXU")}), DMXU), expected);
}

// A large page is not on the main list: its object is not found.
TEST_F(DmInfoMixed, LargePagesAreNotLookedUp) {
  objects[0] = lisp_test_kind().allocate_object(2000, &test_type("a"));
  objects[1] = lisp_test_kind().allocate_object(16, &test_type("a"));
  ASSERT_NE(lisp_test_kind().large_pages, 0u);
  EXPECT_EQ(call("_lisp@-p", {objects[0]}), NIL);
  EXPECT_EQ(call("_dm-node-size", {objects[0]}), NIL);
  EXPECT_EQ(call("_lisp-size", {objects[0]}), make_fixnum(2000));
  EXPECT_LISP_ERROR(call("_lisp@", {objects[0]}), "non lisp object at #<dminfo-census-a @" + printf_line("%08x>", objects[0]));
  EXPECT_EQ(call("_lisp@", {objects[1]}), objects[1]);
}

// The census pool exists while its census writes; its pages are back in
// the area once the report ends, also when the stream fails in the middle.
TEST_F(DmInfoMixed, CensusPoolsAreDestroyedWhenTheStreamFails) {
  objects[0] = lisp_test_kind().allocate_object(16, &test_type("a"));
  user_blocks.push_back(user_test_kind().allocate_object(16, nullptr));
  LispObject s = report_stream();
  GcProtect gs(s);
  struct Case {
    const char *selector, *pool;
  };
  for (auto [selector, pool] : {Case{":DMXL", "tmp: xlc_node"}, Case{":DMXU", "tmp: xuc_node"}}) {
    std::vector<std::uint32_t> pool_pages;
    // The first census with entries fails; censuses of kinds with no live
    // block (only empty pages) write through.
    on_port_write = [&] {
      MemoryKind* k = kind_named(pool);
      if (k == nullptr || k->pages == 0) return;
      for (std::uint32_t p = k->pages; p != 0; p = cage::at<PageHeader>(p)->next) pool_pages.push_back(p);
      lisp_error("port refused");
    };
    EXPECT_LISP_ERROR(call("mem", {kw(selector), s}), "port refused");
    on_port_write = nullptr;
    EXPECT_EQ(pool_pages.size(), 1u) << pool;
    EXPECT_EQ(kind_named(pool), nullptr);
    for (std::uint32_t p : pool_pages) EXPECT_EQ(dmxx_area.run_pages(p), 0u) << pool;
  }
}

// Takes every page "DMxx memory" has and lets it have no new segment.
class DryDmxx {
 public:
  DryDmxx() {
    cage::set_limit(cage::bytes_in_use());
    while (std::uint32_t p = dmxx_area.allocate(PAGE_SIZE)) taken_.push_back(p);
  }
  ~DryDmxx() {
    for (std::uint32_t p : taken_) dmxx_area.free(p);
    cage::set_limit(0);
  }

 private:
  std::vector<std::uint32_t> taken_;
};

// The census never collects: with no page to be had it signals, and the
// pool goes all the same.
TEST_F(DmInfoMixed, ExhaustedCensusPoolSignals) {
  NoStress no_stress;
  objects[0] = lisp_test_kind().allocate_object(16, &test_type("a"));
  LispObject s = report_stream();
  GcProtect gs(s);
  std::int32_t collections = gc_count;
  // Dry only inside the error context, whose record needs memory first.
  std::string message = error_of([&] {
    DryDmxx dry;
    call("mem", {kw(":DMXL"), s});
  });
  EXPECT_EQ(message, "insufficient user fixed memory: tmp: xlc_node");
  EXPECT_EQ(gc_count, collections);
  EXPECT_EQ(kind_named("tmp: xlc_node"), nullptr);
}

TEST(DmInfoReport, StringAndSegmentSections) {
  std::vector<std::string> lines = report({kw(":DMS")});
  // Nothing has allocated since the report was written.
  StringMemoryStats st = string_memory_stats();
  std::vector<std::string> expected = {
      DMS, "Nodes  Ln   Bytes Free CmpctSz #Cmpct",
      printf_line("%5d%4d%8lld%5d%8lld%7d", string_pool.used - st.static_strings, st.long_runs,
                  static_cast<long long>(st.in_use), st.current_room, static_cast<long long>(st.holes),
                  st.compactions)};
  EXPECT_EQ(section(lines, DMS), expected);

  expected = {SEGS, "PgSz  Used  Free  FMCL  Segs  Type"};
  int segments = 0;
  for (SegmentArea* a = SegmentArea::first(); a != nullptr; a = a->next) {
    if (a->segment_count() == 0) continue;
    segments += a->segment_count();
    expected.push_back(printf_line("%4d%6d%6d%6d%6d  %s", a->psz, a->pages_used(), a->pages_free(),
                                   a->longest_free_run(), a->segment_count(), a->name));
  }
  expected.push_back(printf_line("Segment size: 32768, total used: %d, free: %d", segments, free_segment_cache_size()));
  EXPECT_EQ(section(lines, SEGS), expected);
  EXPECT_GE(expected.size(), 4u);  // the areas of the running kernel have segments
}

// Bytes past 32 bits are written whole.  The bodies are taken, never
// written; with *gc-nop* set the collection they make due sweeps and
// compacts nothing, so the report cannot move or release them.
TEST(DmInfoReport, StringBytesPastThirtyTwoBits) {
  constexpr std::uint32_t BODY = 32'000'000;
  std::vector<std::uint32_t> bodies;
  for (int i = 0; i < 70; ++i) bodies.push_back(string_body_alloc(BODY));
  ASSERT_EQ(std::count(bodies.begin(), bodies.end(), 0u), 0);
  std::vector<std::string> lines;
  {
    VarScope nop(sym_gc_nop, T);
    lines = section(report({kw(":DMS")}), DMS);
  }
  StringMemoryStats st = string_memory_stats();
  for (std::uint32_t b : bodies) string_body_free(b, BODY);
  ASSERT_GT(st.in_use, std::int64_t{INT32_MAX});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], printf_line("%5d%4d%8lld%5d%8lld%7d", string_pool.used - st.static_strings, st.long_runs,
                                  static_cast<long long>(st.in_use), st.current_room,
                                  static_cast<long long>(st.holes), st.compactions));
}

TEST(DmInfoReport, ArgumentErrors) {
  LispObject s = report_stream();
  GcProtect gp(s);
  EXPECT_LISP_ERROR(call("mem", {intern("dminfo-not-a-keyword")}), "bad argument type: keywordp dminfo-not-a-keyword");
  EXPECT_LISP_ERROR(call("mem", {kw(":DMF"), s, kw(":DMS")}), "too many arguments");
  EXPECT_LISP_ERROR(call("mem", {make_fixnum(3)}), "bad argument type: output-streamp: 3");
  EXPECT_EQ(received, "");
}

// ---- pages and addresses -------------------------------------------------------------------

std::string dump_of(std::uint32_t page, const char* name, int pages) {
  PageHeader* h = cage::at<PageHeader>(page);
  return printf_line(
      ";; DM page \"%s\" @%08x (1/%d):\n;\tshort nd_tid = %d\n;\tshort nd_siz = %d\n;\tVFTab* vftab = %08x\n"
      ";\tlong  gc_age = %d\n;\tushort  ucnt = %d\n;\tushort magic = %d\n",
      name, page, pages, h->nd_tid, h->nd_siz, h->vftab, h->gc_age, h->ucnt, h->magic);
}

TEST(DmInfoPages, PageDumpOfEachKindOfPage) {
  UserFixedPool user(20, "dminfo dump pool", -1, true);
  std::uint32_t block = user.alloc();
  LispObject c = cons(make_fixnum(1), NIL);
  GcProtect gc(c);
  LispObject s = report_stream();
  GcProtect gs(s);
  struct Case {
    LispObject designator;
    std::uint32_t addr;
    MemoryKind* owner;
    std::int16_t tid, size;
    std::uint16_t magic;
  };
  auto at = [](std::uint32_t a) { return make_fixnum(static_cast<std::int32_t>(a)); };
  const Case cases[] = {
      {c, c, &cons_pool, TID_CONS, 16, MAGIC_DMFL},
      {at(c + 4), c + 4, &cons_pool, TID_CONS, 16, MAGIC_DMFL},  // inside a node
      {s, s, &lisp_mixed, 0, 0, MAGIC_DMXL},
      {at(block), block, &user, -1, 20, MAGIC_DMFU},
  };
  for (const Case& k : cases) {
    received.clear();
    LispObject name = call("_dm-page-info", {k.designator, s});
    stream_flush(s);
    std::uint32_t page = page_beg(k.addr);
    ASSERT_TRUE(stringp(name)) << k.owner->name;
    EXPECT_EQ(std::string(string_chars(name), string_length(name)), k.owner->name);
    EXPECT_EQ(lines_of(received), lines_of(dump_of(page, k.owner->name, k.owner->page_count)));
    PageHeader* h = cage::at<PageHeader>(page);
    EXPECT_EQ(h->nd_tid, k.tid);
    EXPECT_EQ(h->nd_siz, k.size);
    EXPECT_EQ(h->magic, k.magic);
  }
  // A page whose class code is not its owner's is not valid.
  PageHeader* h = cage::at<PageHeader>(page_beg(block));
  h->magic = MAGIC_DMFL;
  received.clear();
  EXPECT_EQ(call("_dm-page-info", {make_fixnum(static_cast<std::int32_t>(block)), s}), NIL);
  EXPECT_EQ(call("_dm-node-size", {make_fixnum(static_cast<std::int32_t>(block))}), NIL);
  h->magic = MAGIC_DMFU;
  stream_flush(s);
  EXPECT_EQ(received, "");
  EXPECT_EQ(call("_dm-node-size", {make_fixnum(static_cast<std::int32_t>(block))}), make_fixnum(20));
}

// Only words that designate live objects come back as objects.
TEST(DmInfoPages, AddressesBackToObjects) {
  FixedPool pool(16, &test_type("fixed"), 40, 80, true);
  UserFixedPool user(12, "dminfo word pool", -1, true);
  LispObject live = pool.alloc();
  GcProtect gp(live);
  // Not protected: a marked free node would come back to life in the sweep.
  LispObject dead = pool.alloc();
  pool.free_node(dead);
  std::uint32_t cell = user.alloc();  // a word no collector looks at
  std::uint32_t& word = *cage::at<std::uint32_t>(cell);
  auto at = [](std::uint32_t a) { return make_fixnum(static_cast<std::int32_t>(a)); };
  struct Case {
    std::uint32_t w;
    bool object;
  };
  const Case cases[] = {
      {live, true}, {dead, false}, {live + 4, false}, {cell, false}, {0x10, false}, {NIL, true}, {make_fixnum(9), true},
  };
  for (const Case& c : cases) {
    word = c.w;
    if (c.object) {
      EXPECT_EQ(call("_lisp@@", {at(cell)}), c.w);
    } else {
      EXPECT_LISP_ERROR(call("_lisp@@", {at(cell)}), printf_line("non lisp object pointer at %d", cell));
    }
    if (heapp(c.w)) {
      EXPECT_EQ(call("_lisp@-p", {at(c.w)}), c.object ? *test_type("fixed").type_symbol : NIL) << c.w;
      if (!c.object) {
        EXPECT_LISP_ERROR(call("_lisp@", {at(c.w)}), printf_line("non lisp object at %d", c.w));
      }
    }
  }
}

TEST(DmInfoPages, StackPointerFigureFollowsTheNativeStack) {
  volatile char here = 0;
  auto native = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&here));
  auto sp = static_cast<std::uint32_t>(fixnum_value(call("_hw-sp")));
  EXPECT_LT(native - sp, 1u << 16);  // a few frames deeper, below this one
}

// ---- walks -----------------------------------------------------------------------------------

class DmInfoWalk : public ::testing::Test {
 protected:
  NoStress no_stress;  // the fixtures count nodes and pages exactly
  LispObject visitor = find_oxa("dminfo-visit");

  void SetUp() override { visited.clear(); }
  void TearDown() override {
    on_visit = nullptr;
    visited.clear();
  }

  LispObject map_dmf(LispObject type_symbol) { return call("_map-dmf", {type_symbol, visitor}); }
};

TEST_F(DmInfoWalk, FixedPoolVisitsEachLiveNodeOnce) {
  FixedPool pool(16, &test_type("fixed"), 40, 80, true);
  LispObject type = *test_type("fixed").type_symbol;
  EXPECT_EQ(map_dmf(type), make_fixnum(0));  // no pages
  std::vector<LispObject> nodes(70);
  for (LispObject& n : nodes) n = pool.alloc();  // two pages
  for (std::size_t i = 0; i < nodes.size(); i += 3) pool.free_node(nodes[i]);
  std::set<LispObject> live;
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (i % 3 != 0) live.insert(nodes[i]);
  EXPECT_EQ(map_dmf(type), make_fixnum(0));
  EXPECT_EQ(std::set<LispObject>(visited.begin(), visited.end()), live);
  EXPECT_EQ(visited.size(), live.size());

  for (LispObject n : live) pool.free_node(n);
  visited.clear();
  EXPECT_EQ(map_dmf(type), make_fixnum(0));  // pages, but no live node
  EXPECT_TRUE(visited.empty());
}

TEST_F(DmInfoWalk, FixedPoolWalkEndsWhenTheTypeGrowsAndCountsFrees) {
  FixedPool pool(16, &test_type("fixed"), 40, 80, true);
  LispObject type = *test_type("fixed").type_symbol;
  std::vector<LispObject> nodes(5);
  for (LispObject& n : nodes) n = pool.alloc();

  LispObject made = NIL;
  on_visit = [&](LispObject) { made = pool.alloc(); };
  EXPECT_EQ(map_dmf(type), NIL);
  EXPECT_EQ(visited.size(), 1u);
  pool.free_node(made);

  // The first call frees every other node of the type: the walk passes
  // them by and answers the change.
  visited.clear();
  on_visit = [&](LispObject o) {
    for (LispObject n : nodes)
      if (n != o) pool.free_node(n);
  };
  EXPECT_EQ(map_dmf(type), make_fixnum(-4));
  EXPECT_EQ(visited, std::vector<LispObject>{nodes[0]});
}

// A collection in the middle of a walk frees the unreferenced nodes and
// gives their empty page back; the walk never reads that page again.
TEST_F(DmInfoWalk, FixedPoolWalkSurvivesCollections) {
  FixedPool pool(16, &test_type("fixed"), 90, 95, true);
  LispObject type = *test_type("fixed").type_symbol;
  for (int i = 0; i < pool.nodes_per_page; ++i) pool.alloc();  // the older page: garbage
  LispObject kept[2] = {pool.alloc(), pool.alloc()};           // the newer page, walked first
  GcProtect gp(kept[0], kept[1]);
  ASSERT_EQ(pool.page_count, 2);
  std::int32_t used = pool.used;
  on_visit = [](LispObject) { collect("dminfo walk"); };
  EXPECT_EQ(map_dmf(type), make_fixnum(2 - used));
  EXPECT_EQ(visited, std::vector<LispObject>(kept, kept + 2));
  EXPECT_EQ(pool.page_count, 1);
}

TEST_F(DmInfoWalk, MixedWalkVisitsLiveObjectsAndSurvivesCollections) {
  // Streams nobody refers to, among the blocks of the LISP mixed kind.
  for (int i = 0; i < 6; ++i) make_string_output_stream(10);
  LispObject keep = make_string_output_stream(10);
  GcProtect gp(keep);
  std::int32_t before = lisp_mixed.blocks_in_use();
  bool all_live = true;
  on_visit = [&](LispObject o) {
    all_live = all_live && (node_of(o)->gc & GC_FREE) == 0 && lisp_type_descriptor(o) != nullptr;
    collect("dminfo walk");
  };
  LispObject answer = call("_map-dmx", {visitor});
  ASSERT_TRUE(fixnump(answer));
  EXPECT_EQ(fixnum_value(answer), lisp_mixed.blocks_in_use() - before);
  EXPECT_LE(fixnum_value(answer), -6);
  EXPECT_TRUE(all_live);
  EXPECT_NE(std::find(visited.begin(), visited.end(), keep), visited.end());

  visited.clear();
  on_visit = [](LispObject) { make_string_output_stream(10); };
  EXPECT_EQ(call("_map-dmx", {visitor}), NIL);
  EXPECT_EQ(visited.size(), 1u);
}

}  // namespace
