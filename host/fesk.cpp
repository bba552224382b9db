// fesk: the host program.  It plays the CAD host for the Lisp run-time
// module: it loads revazaz.arx from its own directory, checks that the
// module speaks this host's interface, delivers the host messages and runs
// the command line the user works at.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/appload.h"
#include "host/apps.h"
#include "host/cmdline.h"
#include "host/dialogs/session.h"
#include "host/console.h"
#include "host/document.h"
#include "host/drawcmds.h"
#include "host/hostapi.h"
#include "host/input.h"
#include "host/library.h"
#include "host/options.h"
#include "zizezo/ads.h"

namespace {

constexpr const char* MODULE_NAME = "revazaz.arx";
constexpr const char* VERSION_TEXT = "fesk (revazaz) 2.0\n";

// The three entry points of a loaded module.
struct Module {
  decltype(&acrxEntryPoint) entry;
  decltype(&acrxGetApiVersion) api_version;
  decltype(&_SetacrxPtp) set_ptp;
};

// The directory of the running executable, from /proc/self/exe, so that
// fesk finds its module wherever it is started from.
std::string own_directory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = '\0';
  std::string p(path);
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : p.substr(0, slash == 0 ? 1 : slash);
}

bool fail(const std::string& text) {
  std::fprintf(stderr, "fesk: %s\n", text.c_str());
  return false;
}

bool load_module(const std::string& path, Module& m) {
  if (access(path.c_str(), F_OK) != 0)
    return fail("cannot find the module " + path + ": " + std::strerror(errno));
  // RTLD_NOW: an import the host lacks is reported here, not at its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return fail(std::string("cannot load the module: ") + dlerror());
  m.entry = reinterpret_cast<decltype(m.entry)>(dlsym(handle, "acrxEntryPoint"));
  m.api_version = reinterpret_cast<decltype(m.api_version)>(dlsym(handle, "acrxGetApiVersion"));
  m.set_ptp = reinterpret_cast<decltype(m.set_ptp)>(dlsym(handle, "_SetacrxPtp"));
  if (!m.entry || !m.api_version || !m.set_ptp)
    return fail(path + " is not an application module: an entry point is missing");
  unsigned version = m.api_version();
  if (version != ACRX_API_VERSION) {
    char text[128];
    std::snprintf(text, sizeof text, " was built for interface version 0x%08X, fesk offers 0x%08X", version,
                  ACRX_API_VERSION);
    return fail(path + text);
  }
  // The module stays loaded until the process ends: its statics must stay
  // mapped while the exit handlers run.
  return true;
}

// The compiler fesk --compile loads: the compiled one beside fesk, unless
// $OXA_LISP_DIR names the folder of the compiler's sources; else the
// sources of the tree fesk was built from.
std::string compiler_path() {
  const char* dir = std::getenv("OXA_LISP_DIR");
  if (dir && *dir) return std::string(dir) + "/compiler/compiler.lsp";
  std::string compiled = own_directory() + "/compiler.fsl";
  if (access(compiled.c_str(), R_OK) == 0) return compiled;
  return std::string(FESK_LISP_DIR) + "/compiler/compiler.lsp";
}

// The steps of the command line, then the interactive command line unless
// a step was -e, -x or -s.  Answers the exit status.
int run_command_line(const fesk::Options& options) {
  fesk::CommandLine line;
  for (const fesk::Step& step : options.steps) {
    if (line.ended()) break;
    switch (step.kind) {
      case fesk::Step::Load: line.load(step.text); break;
      case fesk::Step::EvalAutoLisp: line.evaluate(step.text, false); break;
      case fesk::Step::EvalKernel: line.evaluate(step.text, true); break;
      case fesk::Step::Script: line.run_script(step.text); break;
    }
  }
  if (!options.ends_after_steps() && !line.ended()) {
    line.run(fesk::standard_input());
    if (isatty(0)) fesk::console_fresh_line();
  }
  fesk::close_line_editor();
  return line.status();
}

int run_library_command(const fesk::Options& options) {
  std::vector<std::string> args;
  std::string function = "fesk-cases";
  if (options.mode == fesk::Options::Compile) {
    function = "fesk-compile";
    args = {compiler_path(), options.output, options.key};
    args.insert(args.end(), options.sources.begin(), options.sources.end());
  } else {
    args = options.case_files;
  }
  fesk::LibraryAnswer answer = fesk::call_library(function, args);
  fesk::console_error(answer.errors);
  return answer.status == fesk::LibraryAnswer::Done ? 0 : 1;
}

// The drawing of the command line, or a new one; a drawing that cannot be
// read ends fesk before the module is loaded.
bool open_first_drawing(const fesk::Options& options) {
  std::string problem;
  if (options.drawing.empty()) {
    fesk::new_drawing();
    return true;
  }
  return fesk::open_drawing(options.drawing, problem) || fail(problem);
}

// -o: the drawing saved once the work is done, whatever became of it; a
// failed save makes the exit status 1.  The application hears of the save
// first, as it does of SAVE.
int save_last_drawing(const fesk::Options& options, int status) {
  if (options.save_as.empty()) return status;
  fesk::deliver_message(kSaveMsg);
  std::string problem;
  if (fesk::save_drawing(options.save_as, problem)) return status;
  fail(problem);
  return 1;
}

// --png: the picture drawn once the work is done, after -o; a picture
// that cannot be written makes the exit status 1.
int draw_last_picture(const fesk::Options& options, int status) {
  if (options.png.empty()) return status;
  std::string problem;
  if (fesk::write_picture(options.png, options.png_size, problem)) return status;
  fail(problem);
  return 1;
}

// The drawing messages around the work: the drawing is loaded (the
// application declares its external functions), the work runs, and the
// drawing is unloaded and the host quits.  An application that has ended
// itself gets no more messages.
int run_session(const Module& module, void* packet, const fesk::Options& options) {
  for (int message : {kInitAppMsg, kLoadDwgMsg}) {
    module.entry(message, packet);
    if (fesk::application_exited()) return fesk::application_exit_status();
    // The kernel takes the interrupt signal for itself as it starts; a
    // Ctrl-C is the host's user break, which the kernel polls.
    if (message == kInitAppMsg) fesk::install_break_handler();
  }
  int status = options.mode == fesk::Options::CommandLine ? run_command_line(options) : run_library_command(options);
  if (fesk::dialogs::run_failed() && status == 0) status = 1;
  status = save_last_drawing(options, status);
  status = draw_last_picture(options, status);
  if (fesk::application_exited()) return fesk::application_exit_status();
  for (int message : {kUnloadDwgMsg, kQuitMsg, kUnloadAppMsg}) {
    module.entry(message, packet);
    if (fesk::application_exited()) return fesk::application_exit_status();
  }
  return status;
}

// Output that could not be written is a failure too: the exit status, or
// 1 for a run that went well but for its output.
int checked_output(int status) {
  if (int err = fesk::console_write_error(); err != 0) {
    std::fprintf(stderr, "fesk: write error: %s\n", std::strerror(err));
    if (status == 0) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  fesk::Options options;
  int status = fesk::parse_options(argc, argv, options);
  if (status >= 0) return status;
  if (options.mode == fesk::Options::Help || options.mode == fesk::Options::Version) {
    if (options.mode == fesk::Options::Help) fesk::usage(stdout);
    else std::fputs(VERSION_TEXT, stdout);
    return checked_output(0);
  }
  if (!open_first_drawing(options)) return 1;

  std::string path = own_directory() + "/" + MODULE_NAME;
  fesk::set_module_path(path);
  fesk::dialogs::use_script(options.dialog_script);
  fesk::dialogs::write_pictures_into(options.dialog_png);
  Module module;
  if (!load_module(path, module)) return 1;

  static int packet;  // the application's handle as the module sees it
  fesk::add_started_application(path);
  fesk::set_entry_point(module.entry, &packet);
  module.set_ptp();
  return checked_output(run_session(module, &packet, options));
}
