// fesk's dialogs headlessly, through the host functions: loading a dialog
// file of 200 dialogs, and opening (laying out), running and closing a
// dialog of 300 tiles, whose driver presses OK at once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "host/dialogs/session.h"
#include "zizezo/ads.h"

namespace {

// 200 dialogs of a dozen tiles each, and one, "big", of 300 tiles: rows
// of an edit box, a toggle, a popup list and a button, and OK/Cancel.
std::string dialog_file() {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "d" + std::to_string(i) + " : dialog { label = \"Dialog " + std::to_string(i) + "\";\n";
    text += "  : boxed_column { label = \"Values\";\n";
    for (int j = 0; j < 3; ++j)
      text += "    : edit_box { key = \"e" + std::to_string(j) + "\"; label = \"Value:\"; edit_width = 10; }\n";
    text += "  }\n  : toggle { key = \"t\"; label = \"On\"; }\n  ok_cancel;\n}\n";
  }
  text += "big : dialog { label = \"Big\";\n";
  for (int i = 0; i < 59; ++i) {
    std::string n = std::to_string(i);
    text += "  : row { : edit_box { key = \"e" + n + "\"; label = \"Name:\"; }"
            " : toggle { key = \"t" + n + "\"; label = \"On\"; }"
            " : popup_list { key = \"p" + n + "\"; list = \"a\\nb\\nc\"; }"
            " : button { key = \"b" + n + "\"; label = \"Go\"; } }\n";
  }
  text += "  ok_cancel;\n}\n";
  return text;
}

class PressOk : public fesk::dialogs::Driver {
 public:
  void shown(const fesk::dialogs::DialogView&) override {}
  fesk::dialogs::UserAction next_action(const fesk::dialogs::DialogView&) override {
    fesk::dialogs::UserAction a;
    a.kind = fesk::dialogs::UserAction::Accept;
    return a;
  }
  void changed(const fesk::dialogs::DialogView&, int) override {}
  void refused(const fesk::dialogs::DialogView&, const fesk::dialogs::UserAction&, const std::string&) override {}
  void closed(const fesk::dialogs::DialogView&, int) override {}
};

struct File {
  std::string path = "/tmp/fesk-dialog-bench-" + std::to_string(getpid()) + ".dcl";
  File() { std::ofstream(path) << dialog_file(); }
  ~File() { std::remove(path.c_str()); }
};

void BM_LoadDialogFile(benchmark::State& state) {
  File file;
  for (auto _ : state) {
    int id = -1;
    if (ads_load_dialog(file.path.c_str(), &id) != RTNORM) state.SkipWithError("the file did not load");
    ads_unload_dialog(id);
  }
}
BENCHMARK(BM_LoadDialogFile)->Unit(benchmark::kMillisecond);

void BM_OpenRunCloseBigDialog(benchmark::State& state) {
  File file;
  fesk::dialogs::use_driver(std::make_unique<PressOk>());
  int id = -1;
  ads_load_dialog(file.path.c_str(), &id);
  for (auto _ : state) {
    ads_hdlg h = 0;
    int status = 0;
    ads_new_positioned_dialog("big", id, nullptr, -1, -1, &h);
    ads_start_dialog(h, &status);
    if (status != 1) state.SkipWithError("the dialog did not end with OK");
  }
  ads_unload_dialog(id);
  fesk::dialogs::use_driver(nullptr);
}
BENCHMARK(BM_OpenRunCloseBigDialog)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
