// UserFixedPool (being written).
#include "dm.h"

#include <cstdlib>

UserFixedPool::UserFixedPool(std::int16_t s, const char* n, std::int16_t t, bool tmp)
    : MemoryKind(n, t, s, MAGIC_DMFU, tmp), blocks_per_page(static_cast<std::uint16_t>(992 / s)) {}
UserFixedPool::~UserFixedPool() {}
std::uint32_t UserFixedPool::alloc() { std::abort(); }
void UserFixedPool::free_block(std::uint32_t) { std::abort(); }
std::int16_t UserFixedPool::adjust() { std::abort(); }
void UserFixedPool::preallocate(std::int32_t) { std::abort(); }
void UserFixedPool::release_empty() { std::abort(); }
bool UserFixedPool::build_page() { std::abort(); }
PageClass& user_fixed_page_class() { std::abort(); }
