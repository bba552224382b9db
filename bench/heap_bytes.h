// Live heap bytes, for the benchmarks that report what an operation
// allocates: the fixed pools' nodes, the mixed kinds' bytes, the string
// bodies and the pages of module bodies.
#pragma once
#include <cstdint>

#include "kern/dm/dm.h"
#include "kern/dm/dms.h"
#include "kern/dm/dmseg.h"
#include "kern/dm/dmx.h"

inline std::int64_t live_heap_bytes() {
  std::int64_t bytes = string_memory_stats().in_use;
  bytes += static_cast<std::int64_t>(bytecode_area.pages_used()) * bytecode_area.psz;
  for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next)
    bytes += dynamic_cast<MixedKind*>(k) != nullptr ? k->used_count() : k->used_count() * k->node_size;
  return bytes;
}
