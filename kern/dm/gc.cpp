// The garbage collector: a non-moving mark-and-sweep collection in five
// phases (age, mark, weak, sweep, string compaction) followed by the ratio
// phase that lets every memory kind grow or shrink towards its usage marks;
// and the root registries through which native code keeps objects alive.
//
// A collection allocates nothing from the Lisp pools: its report is built in
// a native string and written once the collection is over, and the mark
// stack that takes over from nested marking lives on the native heap.
#include "gc.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "../src/cage.h"
#include "../src/cons.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/stack.h"
#include "../src/symbol.h"
#include "../src/valuescope.h"
#include "dm.h"
#include "dms.h"

// ---- collector state -----------------------------------------------------

std::int32_t gc_count = 0;
bool gc_forced = false;
bool prefetch_pages_ahead = false;
std::int32_t gc_nomark_age = -1;
GcFrameBase* gc_frames = nullptr;

DEFSSYM(sym_gc_nop, "*gc-nop*");
DEFSSYM(sym_gc_say, "*gc-say*");
DEFSSYM(sym_gc_age_fast, "*gc-age-fast*");
DEFSSYM(sym_gc_norat, "*gc-norat*");

namespace {

GcTimes times{};
// Heaps from this size on outgrow the caches: their collections prefetch.
constexpr std::size_t PREFETCH_HEAP_BYTES = std::size_t{4} << 20;
bool collecting = false;  // a collection is running: a nested request is ignored
bool reporting = false;   // a report is being written: nested collections stay quiet

// The registries are plain pointers, constant-initialised, so records of
// modules initialised before this one can link themselves safely.
StaticProtect* static_protects = nullptr;
StaticBlockProtect* static_blocks = nullptr;
RootMarker* root_markers = nullptr;
RootMarker* post_marks = nullptr;
LispObject* once_slots[2] = {nullptr, nullptr};

// A setting is a Lisp variable; before the link pass has made the symbol
// it reads as nil.
bool setting(LispObject sym) { return sym != NIL && symbol_value(sym) != NIL; }

// Milliseconds of a monotonic clock.  The process CPU clock would be the
// closer reading, but it is a system call, and a collection reads the
// clock a dozen times: with short-lived data that was half of the cost.
double run_time_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1.0e6;
}

}  // namespace

// ---- marking ---------------------------------------------------------------
//
// The native stack a marking uses is bounded, however deep the data.  A
// call of mark() marks at once, through the object's type mark function,
// as long as fewer than MARK_NESTING calls are running inside each other;
// deeper, the object is marked and goes on the mark stack (native heap)
// with its mark function, and the outermost mark() takes objects off that
// stack until it is empty.  Marking at once keeps the referents of an
// object close in time to the object, which the cache rewards; the stack
// takes over only on deep data.
//
// Lists, the bulk of most heaps, are walked by the collector itself, along
// the cdrs without nesting; a car that is a list is marked first, nested
// while there is room, else by walking into it with the cdr put on the
// stack.  A walk is a chain of dependent loads, each of which may miss the
// cache.  Cells made together lie together, so when the walk enters a page
// it asks for the whole page at once, and for the page beside it in the
// direction the walk moved; a wrong guess costs only bandwidth.

namespace {

constexpr int MARK_NESTING = 16;
int mark_nesting = 0;  // calls of mark() running inside each other

class Nested {
 public:
  Nested() { ++mark_nesting; }
  ~Nested() { --mark_nesting; }
  Nested(const Nested&) = delete;
  Nested& operator=(const Nested&) = delete;
};

// Marked objects whose referents are still to be marked (grey ones), each
// with its type's mark function; none for a cons, whose list the collector
// walks itself.
struct Grey {
  LispObject object;
  TypeDescriptor::MarkFn mark;
};

// A push is a compare and a store; growing, rare, is out of line so that
// it costs the pushes nothing.
class MarkStack {
 public:
  void push(Grey g) {
    if (top_ == end_) grow();
    *top_++ = g;
  }
  bool empty() const { return top_ == storage_.data(); }
  Grey pop() { return *--top_; }
  void clear() { top_ = storage_.data(); }

 private:
  [[gnu::noinline]] void grow() {
    std::size_t used = static_cast<std::size_t>(top_ - storage_.data());
    storage_.resize(std::max<std::size_t>(1024, 2 * storage_.size()));
    top_ = storage_.data() + used;
    end_ = storage_.data() + storage_.size();
  }
  std::vector<Grey> storage_;
  Grey* top_ = nullptr;
  Grey* end_ = nullptr;
};

MarkStack mark_stack;

bool unmarked_heap(LispObject o) { return o != NIL && (o & 1u) == 0 && !markedp(o); }
bool cons_cell(LispObject o) { return page_of(o)->nd_tid == TID_CONS; }

// The walk moves from the cell `from` to the cell `to`.
__attribute__((always_inline)) inline void entering(LispObject from, LispObject to) {
  std::uint32_t here = page_beg(from), there = page_beg(to);
  if (here == there) return;
  prefetch_page(there);
  if (there - here == PAGE_SIZE || here - there == PAGE_SIZE) prefetch_page(there + (there - here));
}

// Marks o, an unmarked heap object, and leaves its referents to the stack.
// One whose type refers to nothing is done with; being marked already, an
// object is pushed only once.
void grey(LispObject o) {
  set_mark(o);
  TypeDescriptor::MarkFn mark_fn = nullptr;
  if (!cons_cell(o)) {
    TypeDescriptor* d = lisp_type_descriptor(o);
    if (d == nullptr || d->mark == nullptr) return;
    mark_fn = d->mark;
  }
  __builtin_prefetch(cage::ptr(o), 1, 3);
  mark_stack.push({o, mark_fn});
}

void mark_nested(LispObject o);

void walk_list(LispObject c) {
  for (;;) {
    set_mark(c);
    LispObject a = car_ref(c), d = cdr_ref(c);
    if (unmarked_heap(a)) {
      if (mark_nesting < MARK_NESTING || !cons_cell(a)) {
        entering(c, a);
        mark_nested(a);
      } else {
        if (unmarked_heap(d)) grey(d);
        entering(c, a);
        c = a;
        continue;
      }
    }
    if (d == NIL || (d & 1u) != 0) return;
    entering(c, d);
    if (markedp(d)) return;
    if (!cons_cell(d)) {
      mark_nested(d);
      return;
    }
    c = d;
  }
}

// Marks o, an unmarked heap object, with what it refers to: at once while
// the nesting allows, else through the stack.
void mark_nested(LispObject o) {
  if (mark_nesting >= MARK_NESTING) {
    grey(o);
    return;
  }
  Nested nested;
  if (cons_cell(o)) {
    walk_list(o);
    return;
  }
  set_mark(o);
  TypeDescriptor* d = lisp_type_descriptor(o);
  if (d != nullptr && d->mark != nullptr) d->mark(o);
}

// The stack is emptied one nesting level down, so that the marking its
// objects cause does not empty it again from inside.  An error out of a
// type mark function leaves it empty.
void drain_mark_stack() {
  struct Clear {
    ~Clear() { mark_stack.clear(); }
  } clear_on_exit;
  Nested nested;
  while (!mark_stack.empty()) {
    Grey g = mark_stack.pop();
    if (g.mark != nullptr)
      g.mark(g.object);
    else
      walk_list(g.object);
  }
}

}  // namespace

void mark_slow(LispObject o) {
  mark_nested(o);
  if (mark_nesting == 0 && !mark_stack.empty()) drain_mark_stack();
}

void mark_list(LispObject c) {
  {
    Nested nested;
    walk_list(c);
  }
  if (mark_nesting == 0 && !mark_stack.empty()) drain_mark_stack();
}

// ---- root registries -----------------------------------------------------

StaticProtect::StaticProtect(LispObject* variable) : next(static_protects), variable(variable) {
  static_protects = this;
}

StaticBlockProtect::StaticBlockProtect(LispObject* words, std::int16_t count)
    : next(static_blocks), count(count), words(words) {
  static_blocks = this;
}

StaticProtect* static_protect_first() { return static_protects; }
StaticBlockProtect* static_block_first() { return static_blocks; }

void gc_protect_once(LispObject* slot) {
  for (LispObject*& s : once_slots)
    if (s == nullptr || s == slot) {
      s = slot;
      return;
    }
  // Both slots are taken: dropping one would let its object be freed while
  // its allocation path still builds it.
  assert_failed("once_slots[1] == 0", "KERN\\DM\\GC", __LINE__);
}

void gc_clear_once_slots() { once_slots[0] = once_slots[1] = nullptr; }

// Inserted before the first record of equal or greater priority: ascending
// order, the newest first among equals.
RootMarker::RootMarker(void (*function)(), std::int16_t priority, bool post_mark)
    : next(nullptr), function(function), priority(priority) {
  RootMarker** at = post_mark ? &post_marks : &root_markers;
  while (*at != nullptr && (*at)->priority < priority) at = &(*at)->next;
  next = *at;
  *at = this;
}

namespace {

void mark_static_protects() {
  for (StaticProtect* p = static_protects; p != nullptr; p = p->next) mark(*p->variable);
}

void mark_static_blocks() {
  for (StaticBlockProtect* b = static_blocks; b != nullptr; b = b->next)
    for (std::int16_t i = 0; i < b->count; ++i) mark(b->words[i]);
}

void mark_once_slots() {
  for (LispObject* s : once_slots)
    if (s != nullptr) mark(*s);
}

void mark_dynamic_frames() {
  for (GcFrameBase* f = gc_frames; f != nullptr; f = f->link)
    for (std::int16_t i = 0; i < f->count; ++i) mark(*f->slots[i]);
}

// The protection roots, the first root marker of every collection.
void mark_protection_roots() {
  mark_static_protects();
  mark_static_blocks();
  mark_once_slots();
  mark_dynamic_frames();
}
GC_ROOT_MARKER(-10, mark_protection_roots);

void run_markers(RootMarker* first) {
  for (RootMarker* m = first; m != nullptr; m = m->next) m->function();
}

}  // namespace

// ---- the report ------------------------------------------------------------

// "+" or "-" repeated for a magnitude below 5, else the sign and the
// magnitude; nothing for zero.
void gc_append_signed_count(std::string& out, long v) {
  if (v == 0) return;
  char sign = v > 0 ? '+' : '-';
  long magnitude = v > 0 ? v : -v;
  if (magnitude >= 5) {
    out += sign;
    out += std::to_string(magnitude);
  } else {
    out.append(static_cast<std::size_t>(magnitude), sign);
  }
}

// ---- the allocation countdown: GC stress and body bytes -------------------------
//
// The countdown lives with the pools' allocation path (dmfl.cpp): the
// allocation that brings it to zero collects first.  Stress sets its
// interval; body bytes past their limit bring it to one.

namespace {

constexpr std::uint64_t BODY_BYTES_FLOOR = std::uint64_t{16} << 20;
std::uint64_t body_bytes = 0;
std::uint64_t body_bytes_limit = BODY_BYTES_FLOOR;
const char* body_area = nullptr;  // the area whose bodies made a collection due

}  // namespace

void gc_count_body_bytes(std::uint64_t bytes, const char* area) {
  body_bytes += bytes;
  if (body_bytes < body_bytes_limit || body_area != nullptr || collecting) return;
  body_area = area;
  gc_stress_countdown = 1;
}

std::uint64_t gc_body_bytes_limit() { return body_bytes_limit; }

const char* gc_due_reason() { return body_area != nullptr ? body_area : "stress"; }

namespace {

// After every collection: the memory in use then sets how much may be
// taken before the next one, so that the work of collecting stays in
// proportion to the bytes allocated.
void restart_body_count() {
  body_bytes = 0;
  body_bytes_limit = std::max<std::uint64_t>(BODY_BYTES_FLOOR, cage::bytes_in_use());
  if (body_area == nullptr) return;
  body_area = nullptr;
  gc_stress_countdown = gc_stress_interval;
}

}  // namespace

// ---- the phases ------------------------------------------------------------

namespace {

// Accumulates the run time of one phase into a total.
class PhaseClock {
 public:
  explicit PhaseClock(double& total) : total_(total), start_(run_time_ms()) {}
  ~PhaseClock() { total_ += run_time_ms() - start_; }
  PhaseClock(const PhaseClock&) = delete;
  PhaseClock& operator=(const PhaseClock&) = delete;

 private:
  double& total_;
  double start_;
};

void age_phase(bool fast, std::string& report) {
  PhaseClock clock(times.age);
  report += 'A';
  for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next)
    if (k->collectable) k->mark_by_age(fast);
  if (gc_nomark_age >= 0) {
    report += ':';
    report += std::to_string(gc_nomark_age);
    report += ':';
  }
}

void mark_phase(std::string& report) {
  PhaseClock clock(times.mark);
  run_markers(root_markers);
  report += 'M';
}

void weak_and_sweep_phase(std::string& report) {
  PhaseClock clock(times.sweep);
  run_markers(post_marks);
  for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next) k->sweep();
  release_free_stack_segments();  // the bodies the stacks' free function queued
  report += 'S';
}

void compaction_phase(std::string& report) {
  if (!string_compaction_needed()) return;
  PhaseClock clock(times.compact);
  ++times.compactions;
  report += "C:";
  int released = string_compact(true);
  if (released < 0)
    report += "_NOMEM_";
  else
    gc_append_signed_count(report, -released);
  report += ':';
}

void ratio_phase(std::string& report) {
  PhaseClock clock(times.ratio);
  report += 'R';
  for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next) {
    std::int32_t change = k->adjust();
    if (change == 0) continue;
    report += ' ';
    report += k->name;
    gc_append_signed_count(report, change);
  }
}

void write_report(const std::string& report) {
  ValueScope quiet(reporting, true);
  msg_text(report.c_str(), MsgStream::TerminalIo);
}

// One collection, the phases in their order; answers the report.
std::string collection(const char* reason) {
  ValueScope running(collecting, true);
  PhaseClock clock(times.total);
  ++gc_count;
  bool ratio = !setting(sym_gc_norat);
  bool fast = setting(sym_gc_age_fast);

  std::string report = "<GC.";
  report += reason != nullptr ? reason : "unknown";
  report += ' ';
  if (gc_forced || !setting(sym_gc_nop)) {
    gc_forced = false;
    prefetch_pages_ahead = cage::bytes_in_use() >= PREFETCH_HEAP_BYTES;
    mark_stack.clear();  // an error may have cut an earlier marking short
    age_phase(fast, report);
    mark_phase(report);
    weak_and_sweep_phase(report);
    compaction_phase(report);
  }
  // A one-shot slot protects exactly this collection.
  once_slots[0] = once_slots[1] = nullptr;
  if (ratio) ratio_phase(report);
  restart_body_count();
  report += '>';
  return report;
}

}  // namespace

// The report is written once the collection is over, so that writing it
// may allocate; collections it causes stay quiet.
void collect(const char* reason) {
  if (collecting) return;
  bool say = setting(sym_gc_say) && !reporting;
  std::string report = collection(reason);
  if (say) write_report(report);
}

void collect_forced(const char* reason) {
  gc_forced = true;
  collect(reason != nullptr ? reason : "forced");
}

bool gc_in_progress() { return collecting; }

const GcTimes& gc_times() { return times; }

// ---- GC stress ---------------------------------------------------------------

void gc_set_stress(std::int32_t n) {
  gc_stress_interval = n > 0 ? n : 0;
  gc_stress_countdown = body_area != nullptr ? 1 : gc_stress_interval;
}

namespace {

// Late in start-up, so that the start-up itself runs unstressed.
void start_gc_stress() {
  const char* v = std::getenv("OXA_GC_STRESS");
  if (v == nullptr || *v == '\0') return;
  long n = std::strtol(v, nullptr, 10);
  if (n > 0) gc_set_stress(static_cast<std::int32_t>(n));
}
INIT_HOOK(32000, start_gc_stress);

}  // namespace
