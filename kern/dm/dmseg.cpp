// Segment areas (being written).
#include "dmseg.h"

#include <cstdlib>

SegmentArea::SegmentArea(const char* n, std::uint16_t p) : name(n), psz(p), mask(-static_cast<std::int32_t>(p)), next(nullptr) {}
std::uint32_t SegmentArea::allocate(std::size_t, std::size_t*) { std::abort(); }
std::uint32_t SegmentArea::reallocate(std::uint32_t, std::size_t, std::size_t*) { std::abort(); }
void SegmentArea::free(std::uint32_t) { std::abort(); }
std::uint32_t SegmentArea::run_pages(std::uint32_t) const { std::abort(); }
int SegmentArea::segment_count() const { std::abort(); }
int SegmentArea::pages_used() const { std::abort(); }
int SegmentArea::pages_free() const { std::abort(); }
int SegmentArea::longest_free_run() const { std::abort(); }
SegmentArea* SegmentArea::first() { std::abort(); }
int free_segment_cache_size() { std::abort(); }
SegmentArea dmxx_area("DMxx memory", 1024);
SegmentArea cons_area("CONS memory", 1024);
SegmentArea dmstr_area("DM Str", 1024);
SegmentArea stacks_area("lisp stacks", 512);
SegmentArea bytecode_area("bytecode area", 256);
SegmentArea new_area("::new", 32);
