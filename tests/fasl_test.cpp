// Compiled-file bodies: the scrambling of keyed code, and module bodies
// read through a port that hands out its text a few bytes per read, so
// that code, key length, key and closing mark each fall across refills.
#include <cstdint>
#include <string>
#include <vector>

#include "kern/fns/module.h"
#include "kern/io/streambuf.h"
#include "kern/load/fasl.h"
#include "tests/kernel_test.h"

namespace {

std::string scrambled(std::string code, const std::string& key) {
  scramble_code(reinterpret_cast<std::uint8_t*>(code.data()), code.size(),
                reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  return code;
}

TEST(FaslScramble, KnownBytes) {
  using namespace std::string_literals;
  struct Case {
    std::string code, key, expected;
  } cases[] = {
      {"abc", "\x01\x02", "ba`"},                          // two key bytes: every byte ^ (k0 ^ k1)
      {"\0\0\0\0\0\0\0"s, "abc", "\x03\x01\x02\x03\x01\x02\x03"},  // the key walks cyclically from k1
      {"abc", "x", "abc"},                                 // one character: current = previous
      {"abc", "", "abc"},                                  // no key
      {"abc", "\0\x01\x02"s, "abc"},                       // zero first byte: empty key
      {"abc", "\x01\x02\0\x07"s, "ba`"},                   // the key ends at its first zero byte
      {"", "key", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(scrambled(c.code, c.key), c.expected) << "key of " << c.key.size();
}

TEST(FaslScramble, SameOperationBothWays) {
  std::string code;
  for (int i = 0; i < 600; ++i) code += static_cast<char>((i * 37 + 11) & 0xFF);
  std::string key;
  for (int length = 1; length <= 255; length += 17) {
    key.assign(static_cast<std::size_t>(length), 'k');
    for (int i = 0; i < length; ++i) key[static_cast<std::size_t>(i)] = static_cast<char>(1 + (i * 13) % 255);
    const std::string once = scrambled(code, key);
    if (length > 1) {
      EXPECT_NE(once, code) << length;
    }
    EXPECT_EQ(scrambled(once, key), code) << length;
  }
}

// ---- a port that trickles its text ----------------------------------------------------

struct Trickle {
  std::string text;
  std::size_t at = 0;
  std::size_t step = 1;
};
Trickle trickle;

std::int32_t trickle_read(LispObject, LispObject buffer, std::int32_t count, std::int32_t offset) {
  std::size_t n = std::min({static_cast<std::size_t>(count), trickle.step, trickle.text.size() - trickle.at});
  trickle.text.copy(string_chars(buffer) + offset, n, trickle.at);
  trickle.at += n;
  return static_cast<std::int32_t>(n);
}
void no_action(LispObject) {}
std::int32_t no_seek(LispObject, std::int32_t, int) { return -1; }
std::int32_t trickle_position(LispObject) { return static_cast<std::int32_t>(trickle.at); }
const PortOps trickle_ops = {no_action, trickle_read, nullptr, no_seek, trickle_position, no_action};

// An input stream over text, step bytes per read of its port.
LispObject trickle_stream(const std::string& text, std::size_t step) {
  static std::uint32_t handle = register_port_ops(&trickle_ops);
  trickle = {text, 0, step};
  LispObject sb = make_streambuf(make_dynamic_string(16));
  streambuf_limit(sb) = 0;
  return make_input_stream(T, handle, sb);
}

// A key length byte of 36 would be the closing mark: no key has that length.
std::string module_text(const std::string& code, const std::string& key) {
  std::string closing = key.empty() ? "$" : std::string(1, static_cast<char>(key.size())) + key + "$";
  return "#" + std::to_string(code.size()) + "m #(lit) $" + (key.empty() ? code : scrambled(code, key)) + closing;
}

std::string code_of(LispObject m) {
  return std::string(reinterpret_cast<const char*>(module_code(m)), static_cast<std::size_t>(module_code_length(m)));
}

TEST(FaslTrickle, BodiesAcrossRefills) {
  std::string code;
  for (int i = 0; i < 2500; ++i) code += static_cast<char>((i * 7) & 0xFF);  // '$' and control-Z included
  for (const std::string key : {"", "\x01", "k3y", "a key of forty bytes, longer than refills"}) {
    for (std::size_t step : {1, 3, 16}) {
      LispObject s = trickle_stream(module_text(code, key) + " next", step);
      GcProtect gp(s);
      LispObject m = NIL;
      GcProtect gm(m);
      EXPECT_LISP_ERROR(m = read_object(s, true, NIL), "");
      ASSERT_TRUE(modulep(m)) << key.size() << " " << step;
      EXPECT_TRUE(code_of(m) == code) << key.size() << " " << step;
      EXPECT_EQ(module_of(m)->lit_count, 1);
      EXPECT_EQ(printed(read_object(s, true, NIL)), "next");
    }
  }
}

TEST(FaslTrickle, CutOffBodies) {
  const std::string whole = module_text("0123456789", "key");
  struct Case {
    std::size_t keep;
    const char* message;
  } cases[] = {
      {whole.size() - 1, "invalid binary file format: module body last char isn't $"},
      {whole.size() - 3, "invalid binary file format: module body last char isn't $"},
      {whole.size() - 4, "invalid binary file format: module body last char isn't $"},
      {whole.size() - 5, "invalid binary file format: module body is too short"},
      {whole.size() - 10, "invalid binary file format: module body is too short"},
  };
  for (const Case& c : cases) {
    for (std::size_t step : {1, 4}) {
      LispObject s = trickle_stream(whole.substr(0, c.keep), step);
      GcProtect gp(s);
      EXPECT_LISP_ERROR(read_object(s, true, NIL), c.message) << c.keep << " " << step;
    }
  }
}

}  // namespace
