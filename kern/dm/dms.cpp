// String memory (being written).
#include "dms.h"

#include <cstdlib>

namespace {
LispObject string_symbol = NIL;
}

TypeDescriptor string_type(&string_symbol, "string", nullptr, type_of_registered, nullptr, nullptr,
                           nullptr, TID_STRING);
FixedPool string_pool(16, &string_type, 40, 80);

LispObject make_static_string(const char*, std::int32_t) { std::abort(); }
LispObject make_static_string(const char*) { std::abort(); }
LispObject make_static_string_at(std::uint32_t, std::int32_t) { std::abort(); }
LispObject make_dynamic_string(std::int32_t) { std::abort(); }
LispObject make_string_copy(const char*, std::int32_t) { std::abort(); }
LispObject make_string_copy(const char*) { std::abort(); }
LispObject empty_string() { std::abort(); }
void check_string_mutable(LispObject) { std::abort(); }
std::uint32_t string_body_alloc(std::uint32_t) { std::abort(); }
void string_body_free(std::uint32_t, std::uint32_t) { std::abort(); }
bool string_compaction_needed() { std::abort(); }
int string_compact(bool) { std::abort(); }
StringMemoryStats string_memory_stats() { std::abort(); }
