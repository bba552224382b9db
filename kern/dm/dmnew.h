// The kernel's byte allocator on the "::new" area (32-byte granules).
#pragma once
#include <cstddef>
#include <cstdint>

// A block of at least n bytes (cage offset); signals "no memory for ::new".
std::uint32_t new_bytes(std::size_t n);
// The same, answering 0 instead of signalling.
std::uint32_t try_new_bytes(std::size_t n);
void free_bytes(std::uint32_t block);
std::uint32_t resize_bytes(std::uint32_t block, std::size_t n);
