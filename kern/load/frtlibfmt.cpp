// The library container's layout: finding it, walking its entries, and
// writing one.
#include "frtlibfmt.h"

#include <cstring>

namespace frtlib {

// Decodes, locates, walks and builds the container by fixed byte offsets, independent of host byte
// order and struct layout. find_start reads the trailer first and follows its start offset back to
// the header; its result is where walk_entries begins. The walk parses one entry at a time through
// read_entry and hands it to the visitor. encode_container produces bytes that the same checks
// accept once they sit at the given start offset.
std::uint32_t get_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

namespace {

bool read_exactly(ByteSource& in, std::int64_t offset, std::uint8_t* out, std::int64_t n) {
  return in.read_at(offset, out, n) == n;
}

}  // namespace

std::int64_t find_start(ByteSource& in, std::int64_t size) {
  // The lower bound also keeps the trailer offset below from going negative.
  if (size % 4 != 0 || size < MIN_SIZE || size > MAX_SIZE) return -1;
  std::uint8_t tail[TRAILER_SIZE];
  if (!read_exactly(in, size - TRAILER_SIZE, tail, TRAILER_SIZE)) return -1;
  if (get_u32(tail) != 0 || std::memcmp(tail + 4, MAGIC, sizeof MAGIC) != 0) return -1;
  std::int64_t start = get_u32(tail + 12);
  // The header and the trailer must both fit: S + 12 <= E.
  if (start > size - MIN_SIZE) return -1;
  std::uint8_t head[HEADER_SIZE];
  if (!read_exactly(in, start, head, HEADER_SIZE)) return -1;
  // Header and trailer must point at each other. With S = 100 in a 128-byte file, the header must
  // hold 112, and the first entry is then at 112 too.
  if (std::memcmp(head, MAGIC, sizeof MAGIC) != 0 || get_u32(head + 8) != size - TRAILER_SIZE) return -1;
  return start + HEADER_SIZE;
}

namespace {

// Reads the header of the entry at p; Marker for a length <= 0, Truncated
// for anything that does not fit, Stopped (meaning: an entry) otherwise.
WalkEnd read_entry(ByteSource& in, std::int64_t p, std::int64_t size, Entry& e) {
  std::uint8_t fixed[ENTRY_HEADER_SIZE];
  std::int64_t got = in.read_at(p, fixed, ENTRY_HEADER_SIZE);
  // Four bytes are enough to recognise an end marker, so a short read is only rejected after the
  // length has been tested.
  if (got < 4) return WalkEnd::Truncated;
  e.offset = p;
  e.length = static_cast<std::int32_t>(get_u32(fixed));
  if (e.length <= 0) return WalkEnd::Marker;
  if (got < ENTRY_HEADER_SIZE) return WalkEnd::Truncated;
  e.kind = static_cast<std::uint16_t>(fixed[4] | fixed[5] << 8);
  e.name_length = fixed[6];
  if (!read_exactly(in, p + ENTRY_HEADER_SIZE, reinterpret_cast<std::uint8_t*>(e.name), e.name_length))
    return WalkEnd::Truncated;
  e.content_offset = p + ENTRY_HEADER_SIZE + e.name_length;
  e.content_length = static_cast<std::int64_t>(e.length) - ENTRY_HEADER_SIZE - e.name_length;
  // A length of 9 with a 3-byte name gives content length -1. The sums are 64-bit, so a huge
  // length cannot wrap past the size test.
  if (e.content_length < 0 || e.content_offset + e.content_length > size) return WalkEnd::Truncated;
  return WalkEnd::Stopped;
}

}  // namespace

WalkResult walk_entries(ByteSource& in, std::int64_t start, std::int64_t size, EntryVisitor& visitor) {
  // One Entry is reused for the whole walk, so a visitor must copy whatever it keeps.
  Entry e;
  for (std::int64_t p = start;; p = e.next_offset()) {
    if (p > size - 4) return {WalkEnd::Truncated, p};
    WalkEnd got = read_entry(in, p, size, e);
    if (got != WalkEnd::Stopped) return {got, p};
    if (!visitor.visit(e)) return {WalkEnd::Stopped, p};
  }
}

std::vector<std::uint8_t> encode_container(std::int64_t start, const std::vector<EntryData>& entries) {
  if (start < 0 || start % 4 != 0) return {};
  std::int64_t size = MIN_SIZE;
  for (const EntryData& d : entries) {
    if (d.name.size() > MAX_NAME_LENGTH) return {};
    std::int64_t length = ENTRY_HEADER_SIZE + static_cast<std::int64_t>(d.name.size() + d.content.size());
    if (length > INT32_MAX) return {};
    // Padding counts towards the size but not the stored length: 10 bytes occupy 12.
    size += (length + 3) & ~3ll;
    if (start + size > MAX_SIZE) return {};
  }
  // The zero fill also supplies the padding after each entry.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size), 0);
  std::uint8_t* p = out.data();
  std::memcpy(p, MAGIC, sizeof MAGIC);
  put_u32(p + 8, static_cast<std::uint32_t>(start + size - TRAILER_SIZE));
  p += HEADER_SIZE;
  for (const EntryData& d : entries) {
    std::size_t length = ENTRY_HEADER_SIZE + d.name.size() + d.content.size();
    put_u32(p, static_cast<std::uint32_t>(length));
    p[4] = static_cast<std::uint8_t>(d.kind);
    p[5] = static_cast<std::uint8_t>(d.kind >> 8);
    p[6] = static_cast<std::uint8_t>(d.name.size());
    std::memcpy(p + ENTRY_HEADER_SIZE, d.name.data(), d.name.size());
    std::memcpy(p + ENTRY_HEADER_SIZE + d.name.size(), d.content.data(), d.content.size());
    // Rounds as the sizing pass did, so p ends exactly at the trailer.
    p += (length + 3) & ~std::size_t{3};
  }
  // The end marker is already zero.
  std::memcpy(p + 4, MAGIC, sizeof MAGIC);
  put_u32(p + 12, static_cast<std::uint32_t>(start));
  return out;
}

}  // namespace frtlib
