// Reading compiled-file text: 1,000 compiled units, each an initialisation
// module that answers a literal and a main function of about 1,000 bytes
// of byte code (an identity function followed by code it never runs), so
// about 1 MB of byte code in all.  Each unit is read as the loader reads
// it: the read macro makes both modules, runs the initialisation and
// calls the main function.  Read from a string stream and from a file
// stream (1000-byte buffer refills), with plain and with keyed bodies.
//
// Reported: bytes of text per second, and the native heap bytes allocated
// per byte of text (counted by this program's operator new).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "kern/bc/opcodes.h"
#include "kern/dm/dms.h"
#include "kern/io/file.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/load/fasl.h"
#include "kern/src/gcprotect.h"

namespace {

// The kernel is single-threaded, and so is this program.
std::int64_t native_bytes = 0;

}  // namespace

// Every native allocation of the program is counted; the benchmarks read
// the count around their loops.
void* operator new(std::size_t n) {
  native_bytes += static_cast<std::int64_t>(n);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc, so free gives it back.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kUnits = 1000;
constexpr int kMainCodeBytes = 1000;

// The initialisation: answers its one literal.
std::string init_code() { return {char(OP_ENTER), 0, 0, 0, 0, char(OP_PUSHLIT), 0, 0, char(OP_RETURN)}; }

// The main function: answers its argument; NOPs after the return fill it.
std::string main_code() {
  std::string code = {char(OP_ENTER), 1, 1, 1, 0, char(OP_PUSHLOCAL), 0, char(OP_RETURN)};
  code.resize(kMainCodeBytes, char(OP_NOP));
  return code;
}

std::string module_text(std::string code, const char* literals, const std::string& key) {
  std::string text = "#";
  text += std::to_string(code.size());
  text += 'm';
  text += literals;
  text += '$';
  if (!key.empty())
    scramble_code(reinterpret_cast<std::uint8_t*>(code.data()), code.size(),
                  reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  text += code;
  if (!key.empty()) {
    text += static_cast<char>(key.size());
    text += key;
  }
  text += '$';
  return text;
}

std::string compiled_text(const std::string& key) {
  std::string unit = "#y";
  unit += module_text(init_code(), "#(unit-value)", key);
  unit += module_text(main_code(), "0 ", key);
  unit += '\n';
  std::string text;
  text.reserve(unit.size() * kUnits);
  for (int i = 0; i < kUnits; ++i) text += unit;
  return text;
}

// Reads every object of s; answers how many there were.
int read_all(LispObject s) {
  GcProtect gp(s);
  int n = 0;
  while (read_top(s, false) != no_object) ++n;
  return n;
}

void report(benchmark::State& state, std::size_t text_bytes, std::int64_t native_before) {
  const double bytes = double(text_bytes) * double(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["native_bytes_per_byte"] = double(native_bytes - native_before) / bytes;
}

void BM_ReadCompiledString(benchmark::State& state, const std::string& key) {
  const std::string text = compiled_text(key);
  LispObject string = make_string_copy(text.data(), static_cast<std::int32_t>(text.size()));
  GcProtect gp(string);
  const std::int64_t before = native_bytes;
  for (auto _ : state) {
    if (read_all(make_string_input_stream(string, 0, string_length(string))) != kUnits)
      state.SkipWithError("wrong number of units read");
  }
  report(state, text.size(), before);
}

void BM_ReadCompiledFile(benchmark::State& state, const std::string& key) {
  const std::string text = compiled_text(key);
  char path[] = "/tmp/fasl-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    state.SkipWithError("cannot write the compiled file");
    return;
  }
  close(fd);
  LispObject name = make_string_copy(path);
  GcProtect gp(name);
  const std::int64_t before = native_bytes;
  for (auto _ : state) {
    LispObject s = open_input_file_stream(name, false);
    GcProtect gs(s);
    if (read_all(s) != kUnits) state.SkipWithError("wrong number of units read");
    stream_close(s);
  }
  report(state, text.size(), before);
  unlink(path);
}

BENCHMARK_CAPTURE(BM_ReadCompiledString, plain, std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadCompiledString, keyed, std::string("unit key"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadCompiledFile, plain, std::string())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadCompiledFile, keyed, std::string("unit key"))->Unit(benchmark::kMillisecond);

}  // namespace
