// The garbage collector: age, mark, weak, sweep and compaction phases, and
// the root registries native code uses to keep objects alive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "../src/gcprotect.h"
#include "../src/inisym.h"
#include "../src/lnode.h"

// ---- collector state -----------------------------------------------------

extern std::int32_t gc_count;        // collections so far; the age of new pages
extern bool gc_forced;               // next collection marks and sweeps regardless of *gc-nop*
extern std::int32_t gc_nomark_age;   // -1: the age rule is off

// The collector's settings, Lisp variables read at every collection.
extern LispObject sym_gc_nop;       // *gc-nop*
extern LispObject sym_gc_say;       // *gc-say*
extern LispObject sym_gc_age_fast;  // *gc-age-fast*
extern LispObject sym_gc_norat;     // *gc-norat*

void collect(const char* reason);
void collect_forced(const char* reason);  // "forced" when null
bool gc_in_progress();

// GC stress: a positive n collects at every nth allocation; 0 turns it off.
// The environment variable OXA_GC_STRESS sets it at start-up.
void gc_set_stress(std::int32_t n);
extern std::int32_t gc_stress_interval;  // the n in force (kept with the countdown in dmfl.cpp)

// Bodies live outside the node pools, so garbage made of a few large
// bodies would never run a pool dry.  The areas of bodies report every
// page they hand out; once the bytes taken since the last collection pass
// the limit (the memory in use after that collection, 16 MB at least), the
// next allocation that may collect does, with the area's name as its
// reason.  Nothing collects at the report itself: its callers need not
// expect a collection.
void gc_count_body_bytes(std::uint64_t bytes, const char* area);
std::uint64_t gc_body_bytes_limit();  // bytes that may be taken before a collection is due
// The reason of a collection the allocation countdown asks for: the area
// whose bodies made it due, else "stress".
const char* gc_due_reason();

// ---- marking -------------------------------------------------------------

// Marks o and everything it refers to.  Calls nest only a few levels deep;
// deeper objects wait on a mark stack of the collector, so deep data needs
// no more native stack than shallow data.
void mark_slow(LispObject o);
inline void mark(LispObject o) {
  if (o == NIL || (o & 1u) || markedp(o)) return;
  mark_slow(o);
}
// The cons type's mark function: the collector walks lists itself.
void mark_list(LispObject c);

// ---- root registries -----------------------------------------------------

// A native global holding a Lisp object for the whole run.
struct StaticProtect {
  StaticProtect* next;
  LispObject* variable;
  explicit StaticProtect(LispObject* variable);
};
#define GC_PROTECT_STATIC(var) static StaticProtect OXA_CAT(gcpro_, __LINE__)(&var)

// A static array of object words.
struct StaticBlockProtect {
  StaticBlockProtect* next;
  std::int16_t count;
  LispObject* words;
  StaticBlockProtect(LispObject* words, std::int16_t count);
};
#define GC_PROTECT_BLOCK(arr, n) static StaticBlockProtect OXA_CAT(gcblk_, __LINE__)(arr, n)

StaticProtect* static_protect_first();      // newest first
StaticBlockProtect* static_block_first();  // newest first

// One-shot slots: marked by the very next collection, then cleared.
void gc_protect_once(LispObject* slot);
// A context jump abandons the allocation paths that set them.
void gc_clear_once_slots();

// Root markers run in the mark phase; post-mark functions after it.
struct RootMarker {
  RootMarker* next;
  void (*function)();
  std::int16_t priority;
  RootMarker(void (*function)(), std::int16_t priority, bool post_mark = false);
};
#define GC_ROOT_MARKER(prio, fn) static RootMarker OXA_CAT(rootmk_, __LINE__)(fn, prio)
#define GC_POST_MARK(prio, fn) static RootMarker OXA_CAT(postmk_, __LINE__)(fn, prio, true)

// ---- statistics ----------------------------------------------------------

struct GcTimes {
  double total, age, mark, sweep, ratio, compact;  // milliseconds
  std::int32_t compactions;
};
const GcTimes& gc_times();

// The signed count of the report: "+" / "-" repeated for a magnitude below
// 5, else the sign and the magnitude; nothing for zero.
void gc_append_signed_count(std::string& out, long v);
