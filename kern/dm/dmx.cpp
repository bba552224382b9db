// Mixed memory (being written).
#include "dmx.h"

#include <cstdlib>

MixedKind::MixedKind(const char* name, std::uint16_t magic, std::int16_t policy, std::uint8_t header_bytes)
    : MemoryKind(name, 0, 0, magic), header_bytes(header_bytes) {
  this->policy = policy;
}
LispObject MixedKind::allocate_object(std::uint32_t, TypeDescriptor*) { std::abort(); }
LispObject MixedKind::allocate_like(LispObject) { std::abort(); }
void MixedKind::free_block(LispObject) { std::abort(); }
void MixedKind::sweep() { std::abort(); }
std::int32_t MixedKind::total() { std::abort(); }
std::int32_t MixedKind::used_count() { std::abort(); }
std::int32_t MixedKind::free() { std::abort(); }
std::int16_t MixedKind::adjust() { std::abort(); }
void MixedKind::preallocate(std::int32_t) { std::abort(); }
void MixedKind::release_empty() { std::abort(); }
void MixedKind::mark_by_age(bool) { std::abort(); }
bool MixedKind::take_page(std::uint32_t) { std::abort(); }

MixedKind lisp_mixed("DML mixed types", MAGIC_DMXL, POLICY_EXPAND_GC, 8);
MixedKind user_mixed("dmxm.large", MAGIC_DMXU, POLICY_GC_BAN, 4);

std::uint32_t mixed_next_block(std::uint32_t, std::uint32_t) { std::abort(); }
