// The library container: fetching a 1 MB entry from a file of the size of
// the built module, and fetching and loading one, of source text and of
// compiled-file text, as the start-up does.  Each run reports bytes per
// second of entry content and the heap bytes one run allocates per content
// byte, measured over one run in which collections free nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/heap_bytes.h"
#include "kern/dm/gc.h"
#include "kern/load/frtlib.h"
#include "kern/load/frtlibfmt.h"
#include "kern/src/gcprotect.h"
#include "kern/src/symbol.h"

namespace {

constexpr std::size_t kEntryBytes = 1 << 20;
constexpr std::size_t kPrefixBytes = 6 << 20;  // about the module's own size

// Lisp source text of about kEntryBytes: assignments and short lists.
std::string source_text() {
  std::string text;
  for (int i = 0; text.size() < kEntryBytes; ++i)
    text.append("(setq bench-frtlib-x (list ").append(std::to_string(i)).append(" \"entry text\" (quote (a b))))\n");
  return text;
}

// Compiled-file text of about kEntryBytes: module bodies of 1,000 code
// bytes (NOPs and a RETURN) with four literals; each evaluates to itself.
std::string compiled_text() {
  std::string code(999, static_cast<char>(32));
  code.push_back(static_cast<char>(22));
  std::string text;
  for (int i = 0; text.size() < kEntryBytes; ++i) {
    text.append("#").append(std::to_string(code.size())).append("m #(bench-frtlib-fn-").append(std::to_string(i));
    text.append(" \"name\" 1 2) $").append(code).append("$\n");
  }
  return text;
}

// A file of kPrefixBytes followed by a container whose two 1 MB entries,
// SOURCE and COMPILED, come after two small ones; removed at exit.
class Fixture {
 public:
  Fixture() {
    char name[] = "/tmp/container_benchXXXXXX";
    int fd = mkstemp(name);
    path = name;
    source = source_text();
    compiled = compiled_text();
    std::vector<std::uint8_t> bytes(kPrefixBytes, 0x90);
    std::vector<std::uint8_t> c = frtlib::encode_container(
        static_cast<std::int64_t>(bytes.size()), {{1310, "13*", "(a b)"},
                                                  {1330, "TOOL", std::string(4096, 't')},
                                                  {frtlib::STARTUP_KIND, "SOURCE", source},
                                                  {frtlib::STARTUP_KIND, "COMPILED", compiled}});
    bytes.insert(bytes.end(), c.begin(), c.end());
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) path.clear();
    if (fd >= 0) close(fd);
  }
  ~Fixture() {
    if (!path.empty()) std::remove(path.c_str());
  }
  std::string path;
  std::string source, compiled;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

LispObject fetch(LispObject file, LispObject name) { return frtlib_get(file, frtlib::STARTUP_KIND, name); }

LispObject fetch_and_load(LispObject file, LispObject name) {
  LispObject text = fetch(file, name);
  return load_string(text);
}

// Heap bytes one run allocates per content byte.  With *gc-nop* set the
// collections that the run's allocation triggers mark and sweep nothing,
// so everything it allocated is still counted at the end.
template <class F>
double allocated_per_byte(F&& run, std::size_t bytes) {
  collect_forced("bench");
  std::int64_t before = live_heap_bytes();
  LispObject nop = symbol_value(sym_gc_nop);
  symbol_value(sym_gc_nop) = T;
  run();
  symbol_value(sym_gc_nop) = nop;
  std::int64_t after = live_heap_bytes();
  return static_cast<double>(after - before) / static_cast<double>(bytes);
}

template <LispObject (*Run)(LispObject, LispObject), bool Compiled>
void run_entry(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string& text = Compiled ? f.compiled : f.source;
  if (f.path.empty()) {
    state.SkipWithError("cannot write the fixture file");
    return;
  }
  LispObject file = make_string_copy(f.path.c_str());
  LispObject name = NIL;
  GcProtect gp(file, name);
  name = make_string_copy(Compiled ? "COMPILED" : "SOURCE");
  if (!stringp(fetch(file, name))) {
    state.SkipWithError("the entry was not found");
    return;
  }
  double per_byte = allocated_per_byte([&] { Run(file, name); }, text.size());
  for (auto _ : state) benchmark::DoNotOptimize(Run(file, name));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["entry_bytes"] = static_cast<double>(text.size());
  state.counters["alloc_per_byte"] = per_byte;
}

BENCHMARK(run_entry<fetch, false>)->Name("BM_FrtlibFetch1MB")->Unit(benchmark::kMillisecond);
BENCHMARK(run_entry<fetch_and_load, false>)->Name("BM_FrtlibFetchAndLoad1MBSource")->Unit(benchmark::kMillisecond);
BENCHMARK(run_entry<fetch_and_load, true>)->Name("BM_FrtlibFetchAndLoad1MBCompiled")->Unit(benchmark::kMillisecond);

}  // namespace
