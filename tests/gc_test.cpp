// The collector: its report, the root registries, the age rule seen from
// Lisp, reclamation of unreachable and cyclic data, deep data, collections
// with no memory left to grow into, and the collector's Lisp functions.
#include <pthread.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kern/dm/dm.h"
#include "kern/dm/gc.h"
#include "kern/dm/gcfns.h"
#include "kern/fns/lcons.h"
#include "kern/fns/lvector.h"
#include "kern/src/cage.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// ---- helpers ---------------------------------------------------------------

bool freed(LispObject o) { return node_of(o)->gc == GC_FREE; }

// What one collection writes with *gc-say* set.
template <class F>
std::string report_of(F&& collection) {
  VarScope say(sym_gc_say, T);
  testhost::clear();
  collection();
  return testhost::prompt_output();
}

LispObject call(LispObject (*f)(int, LispObject*), std::vector<LispObject> args) {
  return f(static_cast<int>(args.size()), args.data());
}

LispObject type_symbol(const TypeDescriptor& d) { return *d.type_symbol; }

// Collections until the pools have settled, so that a report shows no
// growing or shrinking left over from earlier work.
void settle() {
  for (int i = 0; i < 3; ++i) collect("settle");
}

// ---- the report ------------------------------------------------------------

TEST(GcReport, SignedCount) {
  struct Case {
    long value;
    const char* text;
  } cases[] = {{0, ""},   {1, "+"},    {2, "++"},  {4, "++++"}, {5, "+5"},
               {-1, "-"}, {-4, "----"}, {-5, "-5"}, {-7, "-7"},  {123, "+123"}};
  for (const Case& c : cases) {
    std::string out;
    gc_append_signed_count(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

TEST(GcReport, SteadyExplicitCollection) {
  settle();
  EXPECT_EQ(report_of([] { lisp_gc(0, nullptr); }), "<GC.explicit AMSR>");
}

TEST(GcReport, ReasonDefaultsAndSkippedPhases) {
  settle();
  EXPECT_EQ(report_of([] { collect(nullptr); }), "<GC.unknown AMSR>");
  EXPECT_EQ(report_of([] { collect_forced(nullptr); }), "<GC.forced AMSR>");
  {
    VarScope norat(sym_gc_norat, T);
    EXPECT_EQ(report_of([] { collect("x"); }), "<GC.x AMS>");
  }
  {
    VarScope nop(sym_gc_nop, T);
    EXPECT_EQ(report_of([] { collect("x"); }), "<GC.x R>");
    EXPECT_EQ(report_of([] { collect_forced("x"); }), "<GC.x AMSR>");
  }
}

TEST(GcReport, SilentWithoutGcSay) {
  testhost::clear();
  collect("quiet");
  EXPECT_EQ(testhost::prompt_output(), "");
}

// ---- the age rule ----------------------------------------------------------

TEST(GcAge, NoMarkAgeShownInReport) {
  settle();
  LispObject previous = call(lisp_nomark_gc_age, {make_fixnum(5)});
  EXPECT_EQ(previous, make_fixnum(-1));
  EXPECT_EQ(call(lisp_nomark_gc_age, {}), make_fixnum(5));
  std::string report = report_of([] { lisp_gc(0, nullptr); });
  EXPECT_EQ(report.rfind("<GC.explicit A:5:MS", 0), 0u) << report;
  EXPECT_EQ(call(lisp_nomark_gc_age, {make_fixnum(-1)}), make_fixnum(5));
  collect("age off");
  EXPECT_LISP_ERROR(call(lisp_nomark_gc_age, {NIL}), "bad argument type: fixnump: nil");
  EXPECT_LISP_ERROR(call(lisp_nomark_gc_age, {NIL, NIL}), "too many arguments");
}

// With every page old, garbage survives an ordinary collection; (gc t)
// ignores the age rule for one collection and leaves the age as it was.
TEST(GcAge, GcAllCollectsOldPagesAndRestoresTheAge) {
  LispObject garbage = cons(make_fixnum(1), NIL);
  std::int32_t age = gc_count + 1;
  gc_nomark_age = age;
  collect("aged");
  EXPECT_FALSE(freed(garbage));
  std::string report = report_of([] { lisp_gc(1, &T); });
  EXPECT_EQ(report.rfind("<GC.explicit-all AMS", 0), 0u) << report;
  EXPECT_TRUE(freed(garbage));
  EXPECT_EQ(gc_nomark_age, age);
  gc_nomark_age = -1;
  collect("age off");
}

TEST(GcAge, PageAgeOfObjectsAndAddresses) {
  LispObject c = cons(NIL, NIL);
  GcProtect gp(c);
  LispObject age = lisp_dmpage_gc_age(c);
  ASSERT_TRUE(fixnump(age));
  EXPECT_LE(fixnum_value(age), gc_count);
  EXPECT_EQ(lisp_dmpage_gc_age(make_fixnum(static_cast<std::int32_t>(c))), age);
  EXPECT_EQ(lisp_dmpage_gc_age(NIL), NIL);
  EXPECT_EQ(lisp_dmpage_gc_age(make_fixnum(0)), NIL);
  EXPECT_EQ(lisp_dmpage_gc_age(make_fixnum(0x7ffffc00)), NIL);
}

// ---- roots -----------------------------------------------------------------

LispObject static_block[3];
GC_PROTECT_BLOCK(static_block, 3);

TEST(GcRoots, StaticBlockKeepsItsObjects) {
  static_block[1] = cons(make_fixnum(42), NIL);
  for (int i = 0; i < 4; ++i) collect("static block");
  EXPECT_FALSE(freed(static_block[1]));
  EXPECT_EQ(car_ref(static_block[1]), make_fixnum(42));
  LispObject c = static_block[1];
  static_block[1] = NIL;
  collect("static block dropped");
  EXPECT_TRUE(freed(c));
}

TEST(GcRoots, DynamicFrameKeepsItsObjectsUntilItIsGone) {
  LispObject c = NIL;
  {
    LispObject a = cons(make_fixnum(1), NIL);
    c = a;
    GcProtect gp(a);
    collect("frame");
    EXPECT_FALSE(freed(c));
  }
  collect("frame gone");
  EXPECT_TRUE(freed(c));
}

TEST(GcRoots, OneShotSlotProtectsOneCollection) {
  LispObject c = cons(make_fixnum(1), NIL);
  gc_protect_once(&c);
  collect("once");
  EXPECT_FALSE(freed(c));
  collect("twice");
  EXPECT_TRUE(freed(c));
}

TEST(GcRoots, RegistryCounts) {
  LispObject depth = lisp_dgcpro_count(0, nullptr);
  LispObject a = NIL, b = NIL;
  GcProtect gp(a, b);
  EXPECT_EQ(lisp_dgcpro_count(0, nullptr), make_fixnum(fixnum_value(depth) + 1));
  LispObject one = make_fixnum(1);
  EXPECT_EQ(lisp_dgcpro_count(1, &one), make_fixnum(2));
  LispObject beyond = make_fixnum(fixnum_value(depth) + 2);
  EXPECT_EQ(lisp_dgcpro_count(1, &beyond), NIL);

  // The n-th block records add up to the total of words.
  std::int32_t blocks = fixnum_value(lisp_svgcpro_count(0, nullptr));
  std::int32_t words = 0;
  for (std::int32_t n = 1; n <= blocks; ++n) {
    LispObject i = make_fixnum(n);
    words += fixnum_value(lisp_svgcpro_count(1, &i));
  }
  EXPECT_EQ(lisp_svgcpro_count(1, &T), make_fixnum(words));
  EXPECT_GE(words, 3);
  LispObject past = make_fixnum(blocks + 1);
  EXPECT_EQ(lisp_svgcpro_count(1, &past), NIL);

  EXPECT_LE(fixnum_value(lisp_sgcpro_count(1, &T)), fixnum_value(lisp_sgcpro_count(0, nullptr)));
}

// Root markers run in ascending priority, the newest first among equals;
// post-mark functions run after every root marker, with the marks set.
std::vector<std::string> marker_log;
bool log_markers = false;
LispObject watched = NIL;
std::int32_t nested_count = 0;

void marker_a() {
  if (log_markers) marker_log.push_back("a");
}
void marker_b() {
  if (log_markers) marker_log.push_back("b");
}
void marker_c() {
  if (!log_markers) return;
  marker_log.push_back("c");
  // A collection requested inside a collection is ignored.
  std::int32_t before = gc_count;
  collect("nested");
  nested_count = gc_count - before;
}
void post_mark_probe() {
  if (log_markers) marker_log.push_back(watched != NIL && markedp(watched) ? "post:marked" : "post:unmarked");
}
GC_ROOT_MARKER(30000, marker_a);
GC_ROOT_MARKER(30000, marker_b);
GC_ROOT_MARKER(20000, marker_c);
GC_POST_MARK(-30000, post_mark_probe);

TEST(GcRoots, MarkerOrderAndNoReentry) {
  watched = cons(NIL, NIL);
  GcProtect gp(watched);
  marker_log.clear();
  log_markers = true;
  collect("markers");
  log_markers = false;
  EXPECT_EQ(marker_log, (std::vector<std::string>{"c", "b", "a", "post:marked"}));
  EXPECT_EQ(nested_count, 0);
  watched = NIL;
}

// ---- what gets reclaimed -----------------------------------------------------

TEST(GcReclaim, CyclesAreCollected) {
  LispObject a = cons(make_fixnum(1), NIL);
  LispObject b = NIL;
  {
    GcProtect gp(a);
    b = cons(a, a);
    cdr_ref(a) = b;
    car_ref(a) = b;
  }
  LispObject v = make_vector(2);
  vector_elt(v, 0) = v;
  collect("cycles");
  EXPECT_TRUE(freed(a));
  EXPECT_TRUE(freed(b));
  EXPECT_TRUE(freed(v));
}

TEST(GcReclaim, NopCollectsNothingAndPoolsGrow) {
  NoStress no_stress;
  VarScope nop(sym_gc_nop, T);
  LispObject first = cons(NIL, NIL);
  std::int16_t pages = cons_pool.page_count;
  std::int32_t n = cons_pool.free_count + 1;
  for (std::int32_t i = 0; i < n; ++i) cons(NIL, NIL);
  EXPECT_GT(cons_pool.page_count, pages);
  lisp_gc(0, nullptr);
  EXPECT_FALSE(freed(first));
  lisp_gc(1, &T);
  EXPECT_TRUE(freed(first));
}

// A million conses, along the cdrs and nested along the cars: marking
// either must not exhaust the native stack.
TEST(GcReclaim, LongAndDeepListsAreMarked) {
  NoStress no_stress;
  constexpr int N = 1000000;
  LispObject wide = NIL, deep = NIL;
  GcProtect gp(wide, deep);
  for (int i = 0; i < N; ++i) wide = cons(make_fixnum(i), wide);
  for (int i = 0; i < N; ++i) deep = cons(deep, make_fixnum(i));
  collect("long lists");
  LispObject last_wide = wide, last_deep = deep;
  for (int i = 1; i < N; ++i) {
    last_wide = cdr_ref(last_wide);
    last_deep = car_ref(last_deep);
  }
  EXPECT_FALSE(freed(last_wide));
  EXPECT_EQ(car_ref(last_wide), make_fixnum(0));
  EXPECT_FALSE(freed(last_deep));
  EXPECT_EQ(cdr_ref(last_deep), make_fixnum(0));
  wide = deep = NIL;
  collect("long lists dropped");
  EXPECT_TRUE(freed(last_wide));
  EXPECT_TRUE(freed(last_deep));
}

// Runs one collection on a thread whose native stack is small: marking
// that recursed once per level of the data would overflow it and crash.
void collect_on_small_stack() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto run = [](void*) -> void* {
    collect("small stack");
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, nullptr), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// Data nested far deeper than any native stack could follow, through each
// kind of link the marker takes: cars, vector elements, and a chain that
// alternates conses and vectors.
TEST(GcReclaim, DeepDataIsMarkedWithoutNativeRecursion) {
  NoStress no_stress;
  constexpr int DEPTH = 100000;
  LispObject cars = NIL, vectors = NIL, mixed = NIL;
  GcProtect gp(cars, vectors, mixed);
  for (int i = 0; i < DEPTH; ++i) {
    cars = cons(cars, NIL);
    vectors = make_vector(2, vectors);
    mixed = make_vector(1, cons(NIL, mixed));
  }
  collect_on_small_stack();
  auto innermost = [](LispObject o, LispObject (*inner)(LispObject)) {
    for (int i = 1; i < DEPTH; ++i) o = inner(o);
    return o;
  };
  LispObject last_car = innermost(cars, [](LispObject c) { return car_ref(c); });
  LispObject last_vector = innermost(vectors, [](LispObject v) { return vector_elt(v, 1); });
  LispObject last_mixed = innermost(mixed, [](LispObject v) { return cdr_ref(vector_elt(v, 0)); });
  for (LispObject o : {last_car, last_vector, last_mixed}) EXPECT_FALSE(freed(o));
  cars = vectors = mixed = NIL;
  collect_on_small_stack();
  for (LispObject o : {last_car, last_vector, last_mixed}) EXPECT_TRUE(freed(o));
}

// Garbage made of a few large bodies: each body is dropped as soon as it is
// made, so only their bytes can bring on a collection.  The bytes taken
// between two collections stay near the limit, not the whole churn, and the
// collections name the area of the bodies.
TEST(GcReclaim, DroppedLargeBodiesAreCollected) {
  struct Case {
    const char* area;
    std::int64_t body_bytes;
    void (*make_and_drop)();
  };
  const Case cases[] = {
      {"DM Str", 4 << 20, [] { make_dynamic_string(4 << 20); }},
      {"::new", 1 << 20, [] { make_vector((1 << 20) / 4 - 8); }},
  };
  NoStress no_stress;
  for (const Case& c : cases) {
    collect("before bodies");
    std::int64_t start = static_cast<std::int64_t>(cage::bytes_in_use());
    std::int64_t limit = static_cast<std::int64_t>(gc_body_bytes_limit());
    std::int64_t peak = start;
    std::int32_t collections = gc_count;
    std::string report = report_of([&] {
      for (std::int64_t churn = 0; churn < 8 * limit; churn += c.body_bytes) {
        c.make_and_drop();
        peak = std::max(peak, static_cast<std::int64_t>(cage::bytes_in_use()));
      }
    });
    EXPECT_GE(gc_count - collections, 4) << c.area;
    EXPECT_LE(peak - start, limit + 4 * c.body_bytes) << c.area;
    EXPECT_NE(report.find(std::string("<GC.") + c.area + " "), std::string::npos) << c.area << report;
  }
}

// No area may take a new segment: the pool fills up, the allocation that
// finds nothing signals, and a collection afterwards frees the garbage.
TEST(GcReclaim, CollectionWithNoRoomToGrow) {
  NoStress no_stress;
  KeepPoolRoom room;
  collect("before limit");
  lisp_mem_shrink(T);
  LispObject held = NIL;
  GcProtect gp(held);
  cage::set_limit(cage::bytes_in_use());
  std::string message = error_of([&] {
    for (;;) held = cons(NIL, held);
  });
  EXPECT_EQ(message, "insufficient lisp fixed memory: cons");
  EXPECT_EQ(cons_pool.free_count, 0);
  LispObject some = held;
  held = NIL;
  collect("no room");
  EXPECT_TRUE(freed(some));
  EXPECT_GT(cons_pool.free_count, 0);
  EXPECT_EQ(error_of([] { cons(NIL, NIL); }), "");
  cage::set_limit(0);
  collect("limit off");
}

// ---- gc-info, counters -------------------------------------------------------

TEST(GcFunctions, InfoFillsAsManyAsTheVectorHolds) {
  LispObject marker = make_fixnum(-99);
  LispObject small = make_vector(3, marker);
  GcProtect gp(small);
  EXPECT_EQ(call(lisp_gc_info, {small}), small);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(fixnump(vector_elt(small, i))) << i;
  EXPECT_EQ(vector_elt(small, 0), make_fixnum(gc_count));

  LispObject big = make_vector(12, marker);
  GcProtect gp2(big);
  call(lisp_gc_info, {big});
  for (int i = 0; i < 9; ++i) EXPECT_NE(vector_elt(big, i), marker) << i;
  for (int i = 9; i < 12; ++i) EXPECT_EQ(vector_elt(big, i), marker) << i;
  EXPECT_EQ(vector_elt(big, 6), make_fixnum(gc_times().compactions));

  LispObject fresh = call(lisp_gc_info, {});
  ASSERT_TRUE(vectorp(fresh));
  EXPECT_EQ(vector_length(fresh), 9);
  EXPECT_LISP_ERROR(call(lisp_gc_info, {make_fixnum(5)}), "bad argument type: vectorp 5");
}

TEST(GcFunctions, CountAndRunTimeThroughTheirSymbols) {
  std::int32_t before = gc_count;
  LispObject n = apply(sym_gc, 0, nullptr);
  EXPECT_EQ(n, make_fixnum(before + 1));
  EXPECT_EQ(apply(find_symbol("gc-count"), 0, nullptr), make_fixnum(gc_count));
  LispObject ms = apply(find_symbol("gc-run-time"), 0, nullptr);
  ASSERT_TRUE(fixnump(ms));
  EXPECT_GE(fixnum_value(ms), 0);
  EXPECT_LISP_ERROR(call(lisp_gc, {NIL, NIL}), "too many arguments");
}

// ---- pools -----------------------------------------------------------------

TEST(GcPools, TypePredicate) {
  EXPECT_EQ(lisp_dmfl_type_p(type_symbol(cons_type)), T);
  EXPECT_EQ(lisp_dmfl_type_p(sym_gc), NIL);
  EXPECT_LISP_ERROR(lisp_dmfl_type_p(make_fixnum(5)), "bad argument type: symbolp 5");
  EXPECT_LISP_ERROR(lisp_dmfl_type_p(NIL), "bad argument type: symbolp nil");
}

TEST(GcPools, GcOrder) {
  LispObject cons_sym = type_symbol(cons_type), vec = type_symbol(vector_type);
  EXPECT_EQ(call(lisp_dmfl_gc_order, {cons_sym}), intern(":GC-expand"));
  EXPECT_EQ(call(lisp_dmfl_gc_order, {vec}), intern(":expand-GC"));
  EXPECT_EQ(call(lisp_dmfl_gc_order, {vec, intern(":GC-ban")}), intern(":expand-GC"));
  EXPECT_EQ(vector_pool.policy, POLICY_GC_BAN);
  EXPECT_EQ(call(lisp_dmfl_gc_order, {vec, intern(":expand-gc")}), intern(":GC-ban"));
  EXPECT_EQ(vector_pool.policy, POLICY_EXPAND_GC);

  EXPECT_LISP_ERROR(call(lisp_dmfl_gc_order, {vec, intern(":later")}),
                    "<:later>: invalid keyword for gc order, valids are: :expand-GC, :GC-ban, :GC-expand");
  EXPECT_LISP_ERROR(call(lisp_dmfl_gc_order, {vec, make_fixnum(1)}), "bad argument type: keywordp 1");
  EXPECT_LISP_ERROR(call(lisp_dmfl_gc_order, {sym_gc}), "bad argument value: DMFL type name: gc");
  EXPECT_LISP_ERROR(call(lisp_dmfl_gc_order, {}), "too few arguments");
  EXPECT_EQ(vector_pool.policy, POLICY_EXPAND_GC);
}

TEST(GcPools, UsageMarks) {
  LispObject vec = type_symbol(vector_type);
  auto marks = [](std::int32_t low, std::int32_t high) {
    return std::vector<LispObject>{make_fixnum(low), make_fixnum(high)};
  };
  auto as_vector = [](LispObject list) {
    std::vector<LispObject> out;
    for (; consp(list); list = cdr_ref(list)) out.push_back(car_ref(list));
    return out;
  };
  EXPECT_EQ(as_vector(call(lisp_mem_ratio, {vec})), marks(40, 80));
  EXPECT_EQ(as_vector(call(lisp_mem_ratio, {vec, make_fixnum(30), make_fixnum(60)})), marks(40, 80));
  EXPECT_EQ(as_vector(call(lisp_mem_ratio, {vec})), marks(30, 60));
  call(lisp_mem_ratio, {vec, make_fixnum(40), make_fixnum(80)});
  EXPECT_EQ(vector_pool.low, 40);
  EXPECT_EQ(vector_pool.high, 80);

  EXPECT_LISP_ERROR(call(lisp_mem_ratio, {vec, make_fixnum(30)}), "too few arguments");
  EXPECT_LISP_ERROR(call(lisp_mem_ratio, {vec, make_fixnum(-1), make_fixnum(60)}),
                    "bad argument value: unsigned short: -1");
  EXPECT_LISP_ERROR(call(lisp_mem_ratio, {vec, make_fixnum(30), NIL}), "bad argument type: fixnump: nil");
  EXPECT_EQ(vector_pool.low, 40);
}

TEST(GcPools, ExpandAndShrink) {
  LispObject vec = type_symbol(vector_type);
  collect("before expand");
  lisp_mem_shrink(vec);
  std::int16_t pages = vector_pool.page_count;
  std::int32_t free_before = vector_pool.free_count;
  LispObject free_now = call(lisp_mem_expand, {vec});
  EXPECT_EQ(free_now, make_fixnum(vector_pool.free_count));
  EXPECT_GT(vector_pool.free_count, free_before);
  std::int32_t target = vector_pool.free_count + 3 * vector_pool.nodes_per_page;
  EXPECT_GE(fixnum_value(call(lisp_mem_expand, {vec, make_fixnum(target)})), target);
  EXPECT_GE(vector_pool.page_count, pages + 4);
  EXPECT_EQ(lisp_mem_shrink(vec), NIL);
  EXPECT_LE(vector_pool.page_count, pages);
  EXPECT_LISP_ERROR(call(lisp_mem_expand, {make_fixnum(5)}), "bad argument value: DMFL type name: 5");
}

// ---- explicit reclaim ------------------------------------------------------

// (1 2 3) as a fresh list.
LispObject list3(LispObject a, LispObject b, LispObject c) {
  LispObject l = cons(c, NIL);
  GcProtect gp(a, b, l);
  l = cons(b, l);
  return cons(a, l);
}

TEST(GcReclaimFunctions, DmlReclaim) {
  LispObject c = cons(NIL, NIL);
  GcProtect gp(c);
  EXPECT_EQ(lisp_dml_reclaim(c), NIL);
  EXPECT_FALSE(freed(c));
  VarScope confirm(sym_dml_reclaim_confirm, T);
  EXPECT_EQ(lisp_dml_reclaim(make_fixnum(3)), NIL);
  EXPECT_EQ(lisp_dml_reclaim(NIL), NIL);
  std::int32_t free_before = cons_pool.free_count;
  EXPECT_EQ(lisp_dml_reclaim(c), T);
  EXPECT_TRUE(freed(c));
  EXPECT_EQ(cons_pool.free_count, free_before + 1);
  // A second reclaim of the same node must not thread it twice.
  EXPECT_EQ(lisp_dml_reclaim(c), NIL);
  EXPECT_EQ(cons_pool.free_count, free_before + 1);
  c = NIL;
}

TEST(GcReclaimFunctions, ReclaimListUnconfirmedOnlyCuts) {
  LispObject l = list3(make_fixnum(1), make_fixnum(2), make_fixnum(3));
  GcProtect gp(l);
  LispObject second = cdr_ref(l);
  EXPECT_EQ(call(lisp_reclaim_list, {l}), NIL);
  EXPECT_EQ(cdr_ref(l), NIL);
  EXPECT_FALSE(freed(second));
  EXPECT_LISP_ERROR(call(lisp_reclaim_list, {make_fixnum(5)}), "bad argument type: aconsp 5");
  EXPECT_LISP_ERROR(call(lisp_reclaim_list, {NIL}), "bad argument type: aconsp nil");
}

// Each case: the list, the cells that must be freed, the cells that must
// stay.  Circular and shared structure frees each cell once.
TEST(GcReclaimFunctions, ReclaimListConfirmed) {
  VarScope confirm(sym_reclaim_list_confirm, T);
  LispObject l = NIL, sub = NIL;
  GcProtect gp(l, sub);

  // Flat: (1 2 3) frees the two tail cells.
  l = list3(make_fixnum(1), make_fixnum(2), make_fixnum(3));
  std::vector<LispObject> tail{cdr_ref(l), cdr_ref(cdr_ref(l))};
  std::int32_t free_before = cons_pool.free_count;
  EXPECT_EQ(call(lisp_reclaim_list, {l}), l);
  EXPECT_EQ(cdr_ref(l), NIL);
  EXPECT_EQ(car_ref(l), make_fixnum(1));
  for (LispObject c : tail) EXPECT_TRUE(freed(c));
  EXPECT_EQ(cons_pool.free_count, free_before + 2);

  // Deep: (1 (2 3) 4) also frees the sublist's cells; shallow keeps them.
  for (bool deep : {false, true}) {
    sub = list3(make_fixnum(2), make_fixnum(3), NIL);
    l = list3(make_fixnum(1), sub, make_fixnum(4));
    std::vector<LispObject> sub_cells{sub, cdr_ref(sub), cdr_ref(cdr_ref(sub))};
    call(lisp_reclaim_list, {l, lisp_bool(deep)});
    for (LispObject c : sub_cells) EXPECT_EQ(freed(c), deep) << deep;
    EXPECT_FALSE(freed(l));
  }
  sub = NIL;

  // A tail that loops back into itself, and one that loops to the head.
  l = list3(make_fixnum(1), make_fixnum(2), make_fixnum(3));
  cdr_ref(cdr_ref(cdr_ref(l))) = cdr_ref(l);
  free_before = cons_pool.free_count;
  call(lisp_reclaim_list, {l});
  EXPECT_EQ(cons_pool.free_count, free_before + 2);

  l = list3(make_fixnum(1), make_fixnum(2), make_fixnum(3));
  cdr_ref(cdr_ref(cdr_ref(l))) = l;
  free_before = cons_pool.free_count;
  EXPECT_EQ(call(lisp_reclaim_list, {l}), l);
  EXPECT_FALSE(freed(l));
  EXPECT_EQ(cons_pool.free_count, free_before + 2);

  // Deep with a sublist shared twice: (s s) frees s's cells once.
  sub = list3(make_fixnum(7), make_fixnum(8), make_fixnum(9));
  l = list3(make_fixnum(0), sub, sub);
  free_before = cons_pool.free_count;
  call(lisp_reclaim_list, {l, T});
  EXPECT_EQ(cons_pool.free_count, free_before + 2 + 3);
  sub = l = NIL;
}

}  // namespace

namespace {

// _reclaim-stack cuts the stack; with its confirm variable set it frees the
// popped objects at once, an object pushed twice only once.
TEST(ReclaimStack, CutsAndFreesOnlyWhenConfirmed) {
  LispObject s = ::call("make-stack", {}), a = NIL;
  GcProtect gp(s, a);
  a = cons(NIL, NIL);
  ::call("stack-push", {s, make_fixnum(1)});
  ::call("stack-push", {s, a});
  ::call("stack-push", {s, a});
  EXPECT_EQ(::call("_reclaim-stack", {s, make_fixnum(2)}), s);
  EXPECT_EQ(stack_count(s), 2u);
  EXPECT_EQ(node_of(a)->gc & GC_FREE, 0u);  // not confirmed: only cut
  ::call("stack-push", {s, a});
  symbol_value(find_oxa("_%reclaim-stack-confirm%")) = T;
  ::call("_reclaim-stack", {s, make_fixnum(-4)});
  symbol_value(find_oxa("_%reclaim-stack-confirm%")) = NIL;
  EXPECT_EQ(stack_count(s), 0u);
  EXPECT_EQ(node_of(a)->gc, GC_FREE);
  a = NIL;  // a free node is no longer an object to protect
  EXPECT_LISP_ERROR(::call("_reclaim-stack", {make_fixnum(1), NIL}), "bad argument type: stackp 1");
}

}  // namespace
