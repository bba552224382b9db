// The garbage collector (being written).
#include "gc.h"

#include <cstdlib>

std::int32_t gc_count = 0;
bool gc_forced = false;
std::int32_t gc_nomark_age = -1;
GcFrameBase* gc_frames = nullptr;

void collect(const char*) { std::abort(); }
void collect_forced(const char*) { std::abort(); }
void gc_set_stress(std::int32_t) { std::abort(); }
void mark_slow(LispObject) { std::abort(); }
StaticProtect::StaticProtect(LispObject* v) : next(nullptr), variable(v) {}
StaticBlockProtect::StaticBlockProtect(LispObject* w, std::int16_t n) : next(nullptr), count(n), words(w) {}
void gc_protect_once(LispObject*) { std::abort(); }
RootMarker::RootMarker(void (*f)(), std::int16_t p, bool) : next(nullptr), function(f), priority(p) {}
const GcTimes& gc_times() { std::abort(); }
