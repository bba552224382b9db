// Raw input for binary payloads inside text streams: bytes taken exactly
// as they come, without the reader's end-of-input character.
#pragma once
#include <cstdint>
#include <vector>

#include "../src/lnode.h"

// Appends up to count bytes of input stream s to out and answers how many
// arrived (fewer only at end of input).  out is reserved for at most
// RAW_READ_RESERVE bytes ahead and otherwise grows with the bytes that
// actually arrive, so a large count from hostile input costs nothing
// unless the bytes are there.
constexpr std::int64_t RAW_READ_RESERVE = 64 * 1024;
std::int64_t read_raw_bytes(LispObject s, std::int64_t count, std::vector<std::uint8_t>& out);
