// FixedPool (being written).
#include "dm.h"

#include <cstdlib>

std::int32_t gc_stress_countdown = 0;
std::int32_t gc_stress_interval = 0;
bool gc_stress_tick() { std::abort(); }
FixedPool::FixedPool(std::int16_t s, TypeDescriptor* t, std::int16_t, std::int16_t)
    : MemoryKind("", 0, s, MAGIC_DMFL), nodes_per_page(static_cast<std::uint16_t>(988 / s)) { descriptor = t; }
void FixedPool::refill() { std::abort(); }
void FixedPool::sweep() { std::abort(); }
std::int16_t FixedPool::adjust() { std::abort(); }
void FixedPool::preallocate(std::int32_t) { std::abort(); }
void FixedPool::release_empty() { std::abort(); }
void FixedPool::mark_by_age(bool) { std::abort(); }
void FixedPool::free_node(LispObject) { std::abort(); }
bool FixedPool::build_page() { std::abort(); }
bool FixedPool::has_live_node(std::uint32_t, std::uint32_t) { std::abort(); }
FixedPool* fixed_pool_for(LispObject) { std::abort(); }
PageClass& fixed_page_class() { std::abort(); }
