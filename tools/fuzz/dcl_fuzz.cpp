// libFuzzer target for the dialog file reader: every input is loaded as a
// dialog file, and every dialog it holds is laid out and run through the
// tile calls.  A load fault is expected; crashes, hangs and sanitizer
// reports are faults, and so is a layout that puts a tile outside its
// cluster or gives a size that is not a finite number, and a tile that
// refuses its own value back.
//
// Includes are answered from memory: "self.dcl" is the input itself (an
// include cycle), "other.dcl" a small file of our own, "sub/deep.dcl" one
// that includes "../other.dcl"; any other name is missing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/dcl/dialog.h"
#include "host/dcl/library.h"

namespace {

using namespace dcl;

constexpr double kSlack = 1e-6;

bool finite(const Box& b) {
  return std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.width) && std::isfinite(b.height) &&
         b.width >= 0 && b.height >= 0;
}

bool inside(const Box& in, const Box& out) {
  return in.x >= out.x - kSlack && in.y >= out.y - kSlack && in.x + in.width <= out.x + out.width + kSlack * (1 + out.width) &&
         in.y + in.height <= out.y + out.height + kSlack * (1 + out.height);
}

void check(Dialog& d) {
  for (std::size_t i = 0; i < d.size(); ++i) {
    const DialogTile& t = d.tile(i);
    if (!finite(t.box)) std::abort();
    if (t.label_width < 0 || t.label_width > t.box.width + kSlack) std::abort();
    if (t.parent >= 0 && !inside(t.box, d.tile(static_cast<std::size_t>(t.parent)).box)) std::abort();
    if (d.find(t.key) != static_cast<int>(i)) continue;  // a later tile of a key given twice
    std::string value = *d.get_tile(t.key);
    if (!d.set_tile(t.key, value) || *d.get_tile(t.key) != value) std::abort();
    (void)d.get_attr(t.key, "label");
    (void)d.dimensions(t.key);
    for (int mode = 0; mode <= 4; ++mode) (void)d.mode_tile(t.key, mode);
    if (d.start_list(t.key, 2, 0)) {
      d.add_list("item");
      d.end_list();
      if (!d.set_tile(t.key, std::to_string(d.tile(i).list.size() - 1))) std::abort();
    }
    if (d.start_image(t.key)) {
      d.fill_image(0, 0, 1, 1, 2);
      d.end_image();
    }
  }
}

bool memory_reader(std::string_view input, const std::string& name, std::string& text, std::string& error) {
  std::string path = std::filesystem::path(name).lexically_normal().string();
  if (path == "self.dcl") {
    text = input;
    return true;
  }
  if (path == "other.dcl") {
    text = "other_row : row { : button { key = \"other\"; label = \"Other\"; } }\n";
    return true;
  }
  if (path == "sub/deep.dcl") {
    text = "@include \"../other.dcl\";\ndeep : dialog { other_row; ok_cancel; }\n";
    return true;
  }
  error = "cannot open: No such file or directory";
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  ReadOptions options;
  options.reader = [input](const std::string& path, std::string& text, std::string& error) {
    return memory_reader(input, path, text, error);
  };
  try {
    Library lib = Library::parse(input, "self.dcl", options);
    for (const std::string& name : lib.dialog_names()) {
      Dialog d(lib, name);
      check(d);
    }
  } catch (const LoadError&) {
  }
  return 0;
}
