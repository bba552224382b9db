// String memory: string nodes and their bodies, kept packed in "DM Str"
// pages with no per-body header and compacted when fragmented.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dm.h"

// String node: word 2 the characters (cage offset), word 3 the length word:
// 2 * length + 1 for a static string (characters not owned), 2 * length for
// a dynamic one whose body of length + 1 bytes lives in string memory.
inline std::uint32_t string_chars_off(LispObject s) { return node_word(s, 2); }
inline char* string_chars(LispObject s) { return reinterpret_cast<char*>(cage::ptr(node_word(s, 2))); }
inline std::int32_t string_length(LispObject s) { return static_cast<std::int32_t>(node_word(s, 3) >> 1); }
inline bool static_string_p(LispObject s) { return (node_word(s, 3) & 1u) != 0; }

// Static strings: the characters are not owned.  The text is copied into
// the cage once.
LispObject make_static_string(const char* chars, std::int32_t len);
LispObject make_static_string(const char* chars);
LispObject make_dynamic_string(std::int32_t len);  // NUL-filled body; static for len 0
LispObject make_string_copy(const char* chars, std::int32_t len);
LispObject make_string_copy(const char* chars);
LispObject empty_string();  // the shared static empty string

// A dynamic string whose body fills a run of pages of its own.
bool long_string_p(LispObject s);

// "static string can't be changed:" for a static string of length > 0.
void check_string_mutable(LispObject s);

std::uint32_t string_body_alloc(std::uint32_t bytes);  // 0 when none
void string_body_free(std::uint32_t body, std::uint32_t bytes);
bool string_compaction_needed();
// Pages released, or -1 in quiet mode when the work array could not be had.
int string_compact(bool quiet);

// Counters for the statistics and gc-info.
struct StringMemoryStats {
  std::int64_t in_use, holes;  // bytes of live and of dead bodies
  std::int32_t state, static_strings, compactions, max_dynamic, long_runs;
  std::int32_t current_room;
};
StringMemoryStats string_memory_stats();

extern TypeDescriptor string_type;
extern FixedPool string_pool;
