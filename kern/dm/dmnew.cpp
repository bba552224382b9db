// The "::new" byte allocator (being written).
#include "dmnew.h"

#include <cstdlib>

std::uint32_t new_bytes(std::size_t) { std::abort(); }
std::uint32_t try_new_bytes(std::size_t) { std::abort(); }
void free_bytes(std::uint32_t) { std::abort(); }
std::uint32_t resize_bytes(std::uint32_t, std::size_t) { std::abort(); }
