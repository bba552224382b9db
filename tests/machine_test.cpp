// The byte-code machines seen from native code: the stacks after errors,
// jumps and breaks, the cached top under collection at every allocation,
// recursion that stays off the native stack, nested activations of both
// machines, and calls through native entry handles, trusted or not.
// The instructions one by one are exercised from Lisp case files.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kern/bc/machine.h"
#include "kern/bc/opcodes.h"
#include "kern/fns/module.h"
#include "kern/fns/xsubr.h"
#include "kern/src/bind.h"
#include "kern/src/cons.h"
#include "kern/src/inisym.h"
#include "kern/src/nstack.h"
#include "kern/src/stack.h"
#include "kern/src/trace.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// A module's code and literals, written byte by byte.  Literals are
// interned symbols or small numbers, which need no protection.
class Code {
 public:
  Code& op(std::initializer_list<int> bytes) {
    for (int b : bytes) code_.push_back(static_cast<std::uint8_t>(b));
    return *this;
  }
  Code& u16(int v) { return op({v & 0xFF, (v >> 8) & 0xFF}); }
  Code& u32(std::uint32_t v) { return op({int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF), int(v >> 24)}); }
  // The index of a literal, added at the end.
  int lit(LispObject o) {
    lits_.push_back(o);
    return static_cast<int>(lits_.size() - 1);
  }
  int here() const { return static_cast<int>(code_.size()); }

  LispObject module(bool sis = false) const {
    LispObject m = make_module(static_cast<std::int64_t>(code_.size()), static_cast<std::int64_t>(lits_.size()), sis);
    for (std::size_t i = 0; i < code_.size(); ++i) module_code(m)[i] = code_[i];
    for (std::size_t i = 0; i < lits_.size(); ++i) module_literals(m)[i] = lits_[i];
    return m;
  }
  // A named function at offset entry of a new module, bound to its name.
  LispObject function(const char* name, int entry = 0, bool sis = false) const {
    LispObject s = intern(name);
    LispObject m = module(sis);
    GcProtect gp(m);
    LispObject x = make_xsubr(m, entry);
    xsubr_of(x)->name = s;
    symbol_value(s) = x;
    return x;
  }

 private:
  std::vector<std::uint8_t> code_;
  std::vector<LispObject> lits_;
};

// The depths of every stack the machines touch.
struct Depths {
  std::uint32_t value, save, control, locals, bind;
  static Depths now() {
    return {stack_count(value_stack), stack_count(save_stack), stack_count(control_stack), stack_count(locals_stack),
            bind_depth()};
  }
  bool operator==(const Depths&) const = default;
};

std::string depths_text(const Depths& d) {
  return std::to_string(d.value) + "/" + std::to_string(d.save) + "/" + std::to_string(d.control) + "/" +
         std::to_string(d.locals) + "/" + std::to_string(d.bind);
}

// Binds each name to nil again at the end of a scope.
class Unbinds {
 public:
  Unbinds(std::initializer_list<const char*> names) : names_(names) {}
  ~Unbinds() {
    for (const char* n : names_) symbol_value(intern(n)) = NIL;
  }
  Unbinds(const Unbinds&) = delete;
  Unbinds& operator=(const Unbinds&) = delete;

 private:
  std::vector<const char*> names_;
};

// (mt-count n): counts down from n to 0 with LOOP, answers 0.
void define_counter() {
  Code c;
  int zero_test = 5;
  c.op({OP_ENTER, 1, 1, 1, 0});                   // 0
  c.op({OP_PUSHLOCAL, 0, OP_PUSHBYTE, 0, OP_GT});  // 5: n > 0
  c.op({OP_JUMPT, 3, 0});                          // 10
  c.op({OP_PUSHLOCAL, 0, OP_RETURN});              // 13
  c.op({OP_PUSHLOCAL, 0, OP_DEC});                 // 16
  c.op({OP_LOOP, 1}).u16(zero_test);               // 19
  c.function("mt-count");
}

// (mt-deep n): n + 1 levels of ordinary (not tail) recursion, answers n.
void define_deep() {
  Code c;
  int self = c.lit(intern("mt-deep"));
  c.op({OP_ENTER, 1, 1, 1, 0});
  c.op({OP_PUSHLOCAL, 0, OP_PUSHBYTE, 0, OP_LE, OP_JUMPNIL, 3, 0});  // 5
  c.op({OP_PUSHLOCAL, 0, OP_RETURN});                                // 13
  c.op({OP_PUSHLOCAL, 0, OP_DEC, OP_CALLSYM, 1}).u16(self);          // 16
  c.op({OP_INC, OP_RETURN});
  c.function("mt-deep");
}

// (mt-cons-list n): a list of n numbers built with CONS in a loop, so
// that every iteration allocates while values sit on the cached top.
void define_cons_list() {
  Code c;
  c.op({OP_ENTER, 2, 1, 1, 0});                            // 0: locals n, acc
  c.op({OP_PUSHLOCAL, 0, OP_PUSHBYTE, 0, OP_GT, OP_JUMPT, 3, 0});  // 5
  c.op({OP_PUSHLOCAL, 1, OP_RETURN});                      // 13
  c.op({OP_PUSHLOCAL, 0, OP_DEC});                         // 16: n-1
  c.op({OP_PUSHLOCAL, 0, OP_PUSHLOCAL, 1, OP_CONS});       // 19: (n . acc)
  c.op({OP_LOOP, 2}).u16(5);
  c.function("mt-cons-list");
}

// (mt-fail x): (car x) one compiled call deep, after pushing and binding.
void define_failing() {
  Code inner;
  inner.op({OP_ENTER, 1, 1, 1, 0, OP_PUSHLOCAL, 0, OP_CAR, OP_RETURN});
  inner.function("mt-fail-inner");
  Code c;
  int var = c.lit(intern("mt-special"));
  int callee = c.lit(intern("mt-fail-inner"));
  c.op({OP_ENTER, 1, 1, 1, 0});
  c.op({OP_PUSHLIT}).u16(var).op({OP_PUSHT, OP_BIND, 1});
  c.op({OP_PUSHBYTE, 7, OP_PUSHLOCAL, 0, OP_CALLSYM, 1}).u16(callee);
  c.op({OP_ADD, OP_UNBIND, 1, OP_RETURN});
  c.function("mt-fail");
}

LispObject fixnum_call(const char* name, std::int32_t n) { return call(name, {make_fixnum(n)}); }

TEST(Machine, AnErrorInCompiledCodeLeavesEveryStackAsTheContextFoundIt) {
  Unbinds u{"mt-fail", "mt-fail-inner", "mt-special"};
  define_failing();
  EXPECT_EQ(printed(call("mt-fail", {read_form_text("(3 4)")})), "10");
  const Depths before = Depths::now();
  EXPECT_EQ(error_of([] { call("mt-fail", {make_fixnum(5)}); }), "bad argument type: listp 5");
  EXPECT_EQ(depths_text(Depths::now()), depths_text(before));
  EXPECT_EQ(symbol_value(intern("mt-special")), NIL);  // the binding was undone
  EXPECT_EQ(current_module, NIL);
  // The kernel goes on: the same function runs again.
  EXPECT_EQ(printed(call("mt-fail", {read_form_text("(1)")})), "8");
}

TEST(Machine, CachedTopIsWrittenBackBeforeEveryAllocation) {
  Unbinds u{"mt-cons-list"};
  define_cons_list();
  StressScope stress;
  std::string length, last, first;
  EXPECT_EQ(error_of([&] {
              LispObject list = fixnum_call("mt-cons-list", 300);
              GcProtect gp(list);
              length = printed(call("length", {list}));
              last = printed(call("nth", {make_fixnum(299), list}));
              first = printed(car_ref(list));
            }),
            "");
  EXPECT_EQ(length, "300");
  EXPECT_EQ(last, "300");
  EXPECT_EQ(first, "1");
}

TEST(Machine, LoopRunsAMillionIterationsInConstantStack) {
  Unbinds u{"mt-count"};
  define_counter();
  const Depths before = Depths::now();
  EXPECT_EQ(printed(fixnum_call("mt-count", 1000000)), "0");
  EXPECT_EQ(depths_text(Depths::now()), depths_text(before));
}

// Compiled calls between compiled functions keep their frames on the Lisp
// stacks, so a recursion far deeper than a small native stack allows runs.
void* deep_on_small_stack(void* out) {
  set_native_stack_floor();
  *static_cast<std::string*>(out) = printed(fixnum_call("mt-deep", 100000));
  return nullptr;
}

TEST(Machine, CompiledRecursionStaysOffTheNativeStack) {
  Unbinds u{"mt-deep"};
  define_deep();
  std::string result;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, deep_on_small_stack, &result), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  set_native_stack_floor();
  EXPECT_EQ(result, "100000");
}

TEST(Machine, TheHostsBreakStopsAnEndlessLoop) {
  Code c;
  c.op({OP_ENTER, 0, 0, 0, 0, OP_JUMP, 0xFD, 0xFF});  // JUMP -3: itself
  LispObject x = c.function("mt-spin");
  Unbinds u{"mt-spin"};
  GcProtect gx(x);
  const Depths before = Depths::now();
  testhost::set_usrbrk(1);
  EXPECT_EQ(error_of([&] { call(x); }), "unhandled keyboard interrupt");
  testhost::set_usrbrk(0);
  EXPECT_EQ(depths_text(Depths::now()), depths_text(before));
}

// ---- nesting ------------------------------------------------------------------------------

// An L function calls a sis function, which calls an interpreted lambda,
// which calls an L function of a third module: each comes back to its
// caller's module and literals.
TEST(Machine, ActivationsOfBothMachinesNestThroughTheDoor) {
  Unbinds u{"mt-l-outer", "mt-s-middle", "mt-lambda", "mt-l-inner"};
  Code inner;
  inner.op({OP_ENTER, 1, 1, 1, 0, OP_PUSHLOCAL, 0, OP_PUSHBYTE, 100, OP_MUL, OP_RETURN});
  inner.function("mt-l-inner");
  LispObject lambda_name = intern("mt-lambda");  // before the form: interning may collect
  symbol_value(lambda_name) = read_form_text("(lambda (x) (+ 1 (mt-l-inner x)))");
  Code middle;
  int lambda = middle.lit(intern("mt-lambda"));
  middle.op({OP_ENTER, 1, 1, 1, 0, OP_PUSHLOCAL, 0, OP_CALLSYM, 1}).u16(lambda);
  middle.op({OP_PUSHBYTE, 10, OP_CONS, OP_RETURN});
  middle.function("mt-s-middle", 0, true);
  Code outer;
  int mid = outer.lit(intern("mt-s-middle"));
  int tag = outer.lit(intern("mt-tag"));
  outer.op({OP_ENTER, 1, 1, 1, 0, OP_PUSHLOCAL, 0, OP_CALLSYM, 1}).u16(mid);
  outer.op({OP_PUSHLIT}).u16(tag).op({OP_CONS, OP_RETURN});
  outer.function("mt-l-outer");
  const Depths before = Depths::now();
  std::string result;
  EXPECT_EQ(error_of([&] { result = printed(fixnum_call("mt-l-outer", 4)); }), "");
  EXPECT_EQ(result, "((401 . 10) . mt-tag)");
  EXPECT_EQ(depths_text(Depths::now()), depths_text(before));
  EXPECT_EQ(current_module, NIL);
}

// ---- native entries -----------------------------------------------------------------------

void ccall_sum() {
  global_arg_regs[0] = make_fixnum(fixnum_value(global_arg_regs[0]) * 10 + fixnum_value(global_arg_regs[1]));
}

TEST(Machine, CcallPassesArgumentsInTheGlobalRegisters) {
  static const std::uint32_t entry = register_ccall_entry(ccall_sum);
  Code c;
  c.op({OP_ENTER, 0, 0, 0, 0, OP_PUSHBYTE, 4, OP_PUSHBYTE, 2, OP_CCALL, 2}).u32(entry).op({OP_RETURN});
  LispObject x = c.function("mt-ccall");
  Unbinds u{"mt-ccall"};
  GcProtect gx(x);
  EXPECT_EQ(printed(call(x)), "42");
}

// An entry operand is a handle from untrusted code: only an entry of the
// kind the instruction calls is called.
TEST(Machine, EntryHandlesOfTheWrongKindAreRefused) {
  const std::uint32_t car_entry = node_word(symbol_value(find_oxa("car")), 3);    // nsubr/1
  const std::uint32_t list_entry = node_word(symbol_value(find_oxa("list")), 3);  // ssubr
  struct Case {
    int op, argc;
    std::uint32_t entry;
    const char* message;
  } cases[] = {
      {OP_NCALL, 1, car_entry, "no variable-arity built-in at NCALL entry: "},
      {OP_XNCALL, 1, list_entry, "no fixed-arity built-in of that arity at XNCALL entry: "},
      {OP_XNCALL, 2, car_entry, "no fixed-arity built-in of that arity at XNCALL entry: "},
      {OP_CCALL, 1, list_entry, "no register-argument entry at CCALL entry: "},
      {OP_NCALL, 1, 0, "no variable-arity built-in at NCALL entry: "},
      {OP_NCALL, 1, 0xFFFFFFF0u, "no variable-arity built-in at NCALL entry: "},
  };
  for (const Case& k : cases) {
    Code c;
    c.op({OP_ENTER, 0, 0, 0, 0});
    for (int i = 0; i < k.argc; ++i) c.op({OP_PUSHNIL});
    c.op({k.op, k.argc}).u32(k.entry).op({OP_RETURN});
    LispObject x = c.function("mt-entry");
    GcProtect gx(x);
    std::string m = error_of([&] { call(x); });
    EXPECT_EQ(m.substr(0, std::string(k.message).size()), k.message) << k.op << " " << k.entry;
  }
  symbol_value(intern("mt-entry")) = NIL;
  // The right kinds run.
  Code ok;
  ok.op({OP_ENTER, 0, 0, 0, 0, OP_PUSHBYTE, 1, OP_PUSHBYTE, 2, OP_NCALL, 2}).u32(list_entry);
  ok.op({OP_XNCALL, 1}).u32(car_entry).op({OP_RETURN});
  LispObject y = ok.function("mt-entry");
  Unbinds u{"mt-entry"};
  GcProtect gy(y);
  EXPECT_EQ(printed(call(y)), "1");
}

}  // namespace
