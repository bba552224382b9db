// The list library on lists of 10^6 elements, each beside a plain C++ loop
// over the same cells doing the same work, so the two can be compared.
// Built-ins are called through the apply door, as Lisp code calls them.
#include <benchmark/benchmark.h>

#include <vector>

#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/llist.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/stack.h"

namespace {

constexpr int kLength = 1'000'000;

LispObject numbers = NIL;  // (0 1 ... n-1)
LispObject alist = NIL;    // ((0 . 0) (1 . 1) ...)
GC_PROTECT_STATIC(numbers);
GC_PROTECT_STATIC(alist);

void make_lists() {
  if (numbers != NIL) return;
  for (int i = kLength - 1; i >= 0; --i) {
    numbers = cons(make_fixnum(i), numbers);
    LispObject entry = cons(make_fixnum(i), make_fixnum(i));
    alist = cons(entry, alist);
  }
}

// The sort predicate: a built-in, so the benchmark measures the sort and the
// door, not an interpreted comparison.
LispObject fixnum_less(LispObject a, LispObject b) { return lisp_bool(fixnum_value(a) < fixnum_value(b)); }
LISP_SUBR("bench-fixnum<", fixnum_less);

LispObject call_lisp(const char* name, std::vector<LispObject> args) {
  return apply(find_oxa(name), static_cast<int>(args.size()), args.data());
}

// ---- the library through the door ----------------------------------------------

void BM_Member(benchmark::State& state) {
  make_lists();
  LispObject last = make_fixnum(kLength - 1);
  for (auto _ : state) benchmark::DoNotOptimize(call_lisp("member", {last, numbers}));
}

void BM_Assoc(benchmark::State& state) {
  make_lists();
  LispObject last = make_fixnum(kLength - 1);
  for (auto _ : state) benchmark::DoNotOptimize(call_lisp("assoc", {last, alist}));
}

void BM_Nth(benchmark::State& state) {
  make_lists();
  LispObject n = make_fixnum(kLength - 1);
  for (auto _ : state) benchmark::DoNotOptimize(call_lisp("nth", {n, numbers}));
}

void BM_Reverse(benchmark::State& state) {
  make_lists();
  for (auto _ : state) benchmark::DoNotOptimize(call_lisp("reverse", {numbers}));
}

void BM_Append(benchmark::State& state) {
  make_lists();
  for (auto _ : state) benchmark::DoNotOptimize(call_lisp("append", {numbers, NIL}));
}

void BM_Sort(benchmark::State& state) {
  make_lists();
  LispObject pred = find_oxa("bench-fixnum<");
  for (auto _ : state) {
    state.PauseTiming();
    LispObject copy = call_lisp("reverse", {numbers});
    GcProtect gp(copy);
    state.ResumeTiming();
    benchmark::DoNotOptimize(call_lisp("sort", {copy, pred}));
  }
}

// ---- plain C++ loops over the same cells -----------------------------------------

void BM_PlainWalkEq(benchmark::State& state) {
  make_lists();
  LispObject last = make_fixnum(kLength - 1);
  for (auto _ : state) {
    LispObject l = numbers;
    while (l != NIL && car_ref(l) != last) l = cdr_ref(l);
    benchmark::DoNotOptimize(l);
  }
}

void BM_PlainAssocEq(benchmark::State& state) {
  make_lists();
  LispObject last = make_fixnum(kLength - 1);
  for (auto _ : state) {
    LispObject l = alist;
    while (l != NIL && car_ref(car_ref(l)) != last) l = cdr_ref(l);
    benchmark::DoNotOptimize(l);
  }
}

void BM_PlainReverse(benchmark::State& state) {
  make_lists();
  for (auto _ : state) {
    LispObject r = NIL;
    GcProtect gp(r);
    for (LispObject l = numbers; l != NIL; l = cdr_ref(l)) r = cons(car_ref(l), r);
    benchmark::DoNotOptimize(r);
  }
}

// A merge sort of the same cells, comparing inline or through the door.
LispObject door_predicate = NIL;

bool plain_less(LispObject a, LispObject b) {
  if (door_predicate == NIL) return fixnum_value(a) < fixnum_value(b);
  LispObject args[2] = {a, b};
  return apply(door_predicate, 2, args) != NIL;
}

LispObject plain_merge(LispObject a, LispObject b) {
  LispObject head = NIL, *tail = &head;
  while (a != NIL && b != NIL) {
    LispObject& from = plain_less(car_ref(b), car_ref(a)) ? b : a;
    *tail = from;
    tail = &cdr_ref(from);
    from = cdr_ref(from);
  }
  *tail = a != NIL ? a : b;
  return head;
}

LispObject plain_sort(LispObject l, int n) {
  if (n < 2) return l;
  LispObject mid = l;
  for (int i = 1; i < n / 2; ++i) mid = cdr_ref(mid);
  LispObject second = cdr_ref(mid);
  cdr_ref(mid) = NIL;
  return plain_merge(plain_sort(l, n / 2), plain_sort(second, n - n / 2));
}

void BM_PlainSort(benchmark::State& state) {
  make_lists();
  door_predicate = state.range(0) ? find_oxa("bench-fixnum<") : NIL;
  for (auto _ : state) {
    state.PauseTiming();
    LispObject copy = call_lisp("reverse", {numbers});
    GcProtect gp(copy);
    state.ResumeTiming();
    benchmark::DoNotOptimize(plain_sort(copy, kLength));
  }
}

void BM_ValueStackPushPop(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) stack_push(value_stack, make_shortnum(i));
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(stack_pop(value_stack));
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}

}  // namespace

BENCHMARK(BM_Member)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWalkEq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Assoc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainAssocEq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReverse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);
// Argument 0: inline comparison; 1: the same predicate through the door.
BENCHMARK(BM_PlainSort)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueStackPushPop);
