// Code modules: what the Lisp cases cannot see: the pool and its type,
// bodies as runs of whole pages in the bytecode area, literals kept alive
// by their module alone, bodies given back when modules die, and the one
// collection the initialiser runs when the area has no room.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "kern/dm/dmseg.h"
#include "kern/dm/gc.h"
#include "kern/fns/lvector.h"
#include "kern/fns/module.h"
#include "tests/kernel_test.h"

namespace {

bool freed(LispObject o) { return (node_of(o)->gc & GC_FREE) != 0; }

struct CageLimit {
  CageLimit() { cage::set_limit(cage::bytes_in_use()); }
  ~CageLimit() { cage::set_limit(0); }
  CageLimit(const CageLimit&) = delete;
  CageLimit& operator=(const CageLimit&) = delete;
};

// A pool node, empty, as the initialiser's callers take it.
LispObject empty_node() {
  LispObject m = module_pool.alloc();
  module_of(m)->body = 0;
  module_of(m)->body_length = 0;
  module_of(m)->lit_count = 0;
  return m;
}

// ---- type, pool, bodies ---------------------------------------------------------

TEST(ModuleType, RegisteredWithADynamicIdInItsOwnPool) {
  EXPECT_GE(module_type.type_id, DINMIN_ID);
  EXPECT_EQ(module_pool.node_size, 20);
  EXPECT_EQ(module_pool.descriptor, &module_type);
  LispObject m = make_module(3, 1, false);
  EXPECT_TRUE(modulep(m));
  EXPECT_EQ(lisp_type_id(m), module_type.type_id);
  EXPECT_EQ(lisp_type_descriptor(m), &module_type);
  EXPECT_EQ(printed(type_of_registered(m)), "module");
  EXPECT_FALSE(modulep(make_vector(2)));
  EXPECT_FALSE(modulep(make_fixnum(3)));
}

// Every body is a run of whole 256-byte pages of the bytecode area,
// starting on a page, zero-filled even where an earlier body wrote.
TEST(ModuleBody, WholePagesOfTheBytecodeAreaZeroFilled) {
  struct Case {
    std::int32_t code_length, lit_count;
    std::uint32_t pages;
  };
  for (Case c : {Case{0, 0, 1}, Case{1, 0, 1}, Case{256, 0, 1}, Case{252, 1, 1}, Case{253, 1, 2},
                 Case{0, 65535, 1024}, Case{1012, 3, 4}, Case{1013, 3, 5}}) {
    collect_forced(nullptr);  // the dirty body of the last case goes back
    LispObject m = make_module(c.code_length, c.lit_count, false);
    GcProtect gp(m);
    const Module* mod = module_of(m);
    ASSERT_NE(mod->body, 0u);
    EXPECT_EQ(mod->body % 256, 0u) << c.code_length;
    EXPECT_EQ(bytecode_area.run_pages(mod->body), c.pages) << c.code_length << " " << c.lit_count;
    EXPECT_EQ(mod->body_length, c.code_length + 4 * c.lit_count);
    EXPECT_EQ(module_code_length(m), c.code_length);
    for (std::int32_t i = 0; i < c.lit_count; ++i) ASSERT_EQ(module_literals(m)[i], NIL) << i;
    for (std::int32_t i = 0; i < c.code_length; ++i) ASSERT_EQ(module_code(m)[i], 0) << i;
    // Dirty the whole run for the bodies that reuse these pages.
    std::memset(cage::ptr(mod->body), 0xA5, c.pages * 256);
    module_of(m)->body_length = 0;
    module_of(m)->lit_count = 0;
  }
}

// ---- the collector ----------------------------------------------------------------

// Strings held only as literals survive any number of collections; once
// the module is garbage, it, its literals and its body pages go.
TEST(ModuleGc, LiteralsLiveWithTheirModuleAndDieWithIt) {
  NoStress no_stress;
  collect("set-up");
  const int pages_before = bytecode_area.pages_used();
  LispObject m = NIL, first = NIL, last = NIL;
  GcProtect gp(m);
  m = make_module(600, 40, false);
  for (std::int32_t i = 0; i < 40; ++i) {
    LispObject s = make_string_copy(("lit " + std::to_string(i)).c_str());
    module_literals(m)[i] = s;
  }
  // A module among the literals keeps its own literals too.
  LispObject inner = make_module(0, 1, true);
  module_literals(inner)[0] = make_string_copy("inner");
  module_literals(m)[39] = inner;
  EXPECT_EQ(bytecode_area.pages_used(), pages_before + 4);
  collect_forced(nullptr);
  collect_forced(nullptr);
  for (std::int32_t i = 0; i < 39; ++i) {
    ASSERT_FALSE(freed(module_literals(m)[i])) << i;
    ASSERT_EQ(text_of(module_literals(m)[i]), "lit " + std::to_string(i));
  }
  ASSERT_TRUE(modulep(module_literals(m)[39]));
  EXPECT_EQ(text_of(module_literals(module_literals(m)[39])[0]), "inner");

  first = module_literals(m)[0];
  last = module_literals(inner)[0];
  LispObject dead = m;
  m = NIL;
  collect_forced(nullptr);
  EXPECT_TRUE(freed(dead));
  EXPECT_TRUE(freed(inner));
  EXPECT_TRUE(freed(first));
  EXPECT_TRUE(freed(last));
  EXPECT_EQ(bytecode_area.pages_used(), pages_before);
}

// Under collections at every allocation, modules built from Lisp keep
// their literals and code while other modules and strings are made.
TEST(ModuleGc, BuiltModulesKeepTheirContentUnderStress) {
  StressScope stress(1);
  LispObject v = make_vector(8);
  GcProtect gp(v);
  for (std::int32_t i = 0; i < 8; ++i) {
    LispObject code = make_string_copy(("code" + std::to_string(i)).c_str());
    GcProtect gc(code);
    LispObject lits = eval_form_text("(list \"a\" (vector \"b\") (quote c))");
    GcProtect gl(lits);
    vector_elt(v, i) = call("module", {code, lits});
    make_module(300, 2, false);  // garbage between the live ones
  }
  LispObject all = call("module-append", {vector_elt(v, 0), vector_elt(v, 7)});
  GcProtect ga(all);
  for (std::int32_t i = 0; i < 8; ++i) {
    LispObject m = vector_elt(v, i);
    EXPECT_EQ(text_of(call("module-code-string", {m})), "code" + std::to_string(i));
    EXPECT_EQ(printed(call("module-lit-vector", {m})), "#(\"a\" #(\"b\") c)");
  }
  EXPECT_EQ(text_of(call("module-code-string", {all})), "code0code7");
  EXPECT_EQ(printed(call("module-lit-vector", {all})), "#(\"a\" #(\"b\") c \"a\" #(\"b\") c)");
}

// ---- exhaustion ---------------------------------------------------------------------

// The cage may grow no more: once the area cannot serve a body, the
// initialiser collects once, and the pages of the garbage made before
// serve it.  Nothing else collects here: the pool has free nodes to spare.
TEST(ModuleInit, CollectsOnceWhenTheAreaIsFullAndRetries) {
  NoStress no_stress;
  KeepPoolRoom room;
  collect("set-up");
  // More than the free pages and the cached free segments can hold.
  constexpr std::int32_t MAX_MODULES = 4096;
  module_pool.preallocate(MAX_MODULES + 64);
  ASSERT_GE(module_pool.free_count, MAX_MODULES + 64);
  LispObject first_garbage = make_module(250, 1, false);
  for (int i = 0; i < 15; ++i) make_module(250, 1, false);
  ASSERT_LT(bytecode_area.pages_free() + 3 * SEGMENT_SIZE / 256, MAX_MODULES);
  LispObject last = NIL;
  GcProtect gp(last);
  {
    CageLimit limit;
    const std::int32_t count_before = gc_count;
    for (std::int32_t i = 0; i < MAX_MODULES && gc_count == count_before; ++i) last = make_module(250, 1, false);
    EXPECT_EQ(gc_count, count_before + 1);
  }
  EXPECT_TRUE(freed(first_garbage));
  ASSERT_FALSE(freed(last));
  EXPECT_NE(module_of(last)->body, 0u);
  EXPECT_EQ(module_of(last)->body_length, 254);
  for (std::int32_t i = 0; i < 250; ++i) ASSERT_EQ(module_code(last)[i], 0) << i;
}

// A body no run of pages can hold fails after one collection and leaves
// an empty module, which the collector walks and frees.
TEST(ModuleInit, FailsAfterOneCollectionLeavingAnEmptyModule) {
  NoStress no_stress;
  collect("set-up");
  const int pages_before = bytecode_area.pages_used();
  LispObject m = empty_node();
  GcProtect gp(m);
  const std::int32_t count_before = gc_count;
  EXPECT_LISP_ERROR(init_module(m, 8 * 1024 * 1024, 0, false), "no memory for module body: 8388608");
  EXPECT_EQ(gc_count, count_before + 1);
  EXPECT_EQ(module_of(m)->body, 0u);
  EXPECT_EQ(module_of(m)->body_length, 0);
  EXPECT_EQ(module_of(m)->lit_count, 0);
  EXPECT_EQ(bytecode_area.pages_used(), pages_before);
  // The sizes a native caller might pass are checked before anything is taken.
  EXPECT_LISP_ERROR(init_module(m, 0, 65536, false), "module lit vector too large: 65536");
  EXPECT_LISP_ERROR(init_module(m, 0, -1, false), "module lit vector too large: -1");
  EXPECT_LISP_ERROR(init_module(m, -1, 0, false), "bad argument value: non-negative: -1");
  EXPECT_LISP_ERROR(init_module(m, 0x7FFFFFFF, 2, false), "no memory for module body: 2147483655");
  EXPECT_EQ(gc_count, count_before + 1);
  EXPECT_EQ(module_of(m)->body, 0u);
  collect_forced(nullptr);
  EXPECT_FALSE(freed(m));
  LispObject dead = m;
  m = NIL;
  collect_forced(nullptr);
  EXPECT_TRUE(freed(dead));
}

// The one message that names a module cannot be a case: its address varies.
TEST(ModuleAppend, RefusesSisModules) {
  LispObject a = make_module(1, 0, false);
  GcProtect ga(a);
  LispObject s = make_module(1, 0, true);
  GcProtect gs(s);
  std::string message = error_of([&] { call("module-append", {a, s}); });
  EXPECT_EQ(message, "bad argument value: non sis-p module: " + printed(s));
  EXPECT_EQ(message.rfind("bad argument value: non sis-p module: #<module @", 0), 0u) << message;
}

}  // namespace
