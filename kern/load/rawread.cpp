// Raw input: whole runs of the stream's read-ahead buffer are copied at
// once; a byte read through the stream refills the buffer when it is empty.
#include "rawread.h"

#include <algorithm>

#include "../dm/dms.h"
#include "../io/stream.h"
#include "../io/streambuf.h"

namespace {

// Copies up to want bytes that the read-ahead buffer holds; answers how many.
std::int64_t take_buffered(LispObject s, std::int64_t want, std::vector<std::uint8_t>& out) {
  LispObject sb = stream_node(s)->in_buf;
  if (sb == NIL) return 0;
  const std::int32_t pos = streambuf_position(sb), limit = streambuf_limit(sb);
  if (pos >= limit) return 0;
  const std::int32_t take = static_cast<std::int32_t>(std::min<std::int64_t>(want, limit - pos));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(string_chars(streambuf_string(sb))) + pos;
  out.insert(out.end(), bytes, bytes + take);
  streambuf_position(sb) = pos + take;
  return take;
}

}  // namespace

std::int64_t read_raw_bytes(LispObject s, std::int64_t count, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, RAW_READ_RESERVE)));
  std::int64_t done = 0;
  while (done < count) {
    std::int64_t got = take_buffered(s, count - done, out);
    if (got > 0) {
      done += got;
      continue;
    }
    int b = stream_read_byte(s);  // refills the buffer, or reports the end
    if (b < 0) break;
    out.push_back(static_cast<std::uint8_t>(b));
    ++done;
  }
  return done;
}
