// fesk's command line options.
#include "host/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fesk {
namespace {

int bad_command_line(const char* what, const char* arg) {
  std::fprintf(stderr, "fesk: %s '%s'\n", what, arg);
  std::fputs("Try 'fesk --help' for more information.\n", stderr);
  return 2;
}

bool is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

// --compile SOURCE... [-o OUTPUT] [--key KEY]
int parse_compile(int argc, char** argv, int i, Options& o) {
  o.mode = Options::Compile;
  for (; i < argc; ++i) {
    const char* arg = argv[i];
    if (is(arg, "-o") || is(arg, "--key")) {
      if (i + 1 >= argc) return bad_command_line("option requires an argument --", arg);
      (is(arg, "-o") ? o.output : o.key) = argv[++i];
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return bad_command_line("unrecognized option", arg);
    } else {
      o.sources.push_back(arg);
    }
  }
  if (o.sources.empty()) {
    std::fputs("fesk: --compile takes at least one SOURCE\n", stderr);
    return 2;
  }
  return -1;
}

// --png-size: a whole number of pixels from 1 to the largest picture side.
bool picture_size(const char* text, int& size) {
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || n < 1 || n > picture::MAX_SIZE) return false;
  size = static_cast<int>(n);
  return true;
}

// The option of a step, with its argument.
bool step_option(const char* arg, Step::Kind& kind) {
  if (is(arg, "-l") || is(arg, "--load")) kind = Step::Load;
  else if (is(arg, "-e") || is(arg, "--eval")) kind = Step::EvalAutoLisp;
  else if (is(arg, "-x") || is(arg, "--eval-kernel")) kind = Step::EvalKernel;
  else if (is(arg, "-s") || is(arg, "--script")) kind = Step::Script;
  else return false;
  return true;
}

}  // namespace

bool Options::ends_after_steps() const {
  for (const Step& s : steps)
    if (s.kind == Step::EvalAutoLisp || s.kind == Step::EvalKernel || s.kind == Step::Script) return true;
  return false;
}

int parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    Step::Kind kind;
    if (is(arg, "-h") || is(arg, "--help")) {
      o.mode = Options::Help;
      return -1;
    }
    if (is(arg, "-V") || is(arg, "--version")) {
      o.mode = Options::Version;
      return -1;
    }
    if (is(arg, "--compile")) return parse_compile(argc, argv, i + 1, o);
    if (is(arg, "--cases")) {
      o.mode = Options::Cases;
      o.case_files.assign(argv + i + 1, argv + argc);
      return -1;
    }
    if (is(arg, "-o") || is(arg, "--output") || is(arg, "--png")) {
      if (i + 1 >= argc) return bad_command_line("option requires an argument --", arg);
      (is(arg, "--png") ? o.png : o.save_as) = argv[++i];
    } else if (is(arg, "--dialog-script") || is(arg, "--dialog-png")) {
      if (i + 1 >= argc) return bad_command_line("option requires an argument --", arg);
      (is(arg, "--dialog-script") ? o.dialog_script : o.dialog_png) = argv[++i];
    } else if (is(arg, "--png-size")) {
      if (i + 1 >= argc) return bad_command_line("option requires an argument --", arg);
      if (!picture_size(argv[++i], o.png_size)) return bad_command_line("invalid picture size", argv[i]);
    } else if (step_option(arg, kind)) {
      if (i + 1 >= argc) return bad_command_line("option requires an argument --", arg);
      o.steps.push_back({kind, argv[++i]});
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return bad_command_line("unrecognized option", arg);
    } else if (o.drawing.empty()) {
      o.drawing = arg;
    } else {
      return bad_command_line("unexpected argument", arg);
    }
  }
  return -1;
}

void usage(std::FILE* out) {
  std::fputs(
      "Usage: fesk [OPTION]... [DRAWING.dxf] [-o OUT.dxf] [--png OUT.png]\n"
      "       fesk --compile SOURCE.lsp... [-o OUTPUT.fsl] [--key KEY]\n"
      "       fesk --cases FILE...\n"
      "Run AutoLISP programs in fesk, the stand-in CAD host, with the Lisp run-time\n"
      "module revazaz.arx, loaded from the directory that holds this program.\n"
      "\n"
      "Without -e or -s, the command line reads from standard input after the\n"
      "options: a line starting with \"(\" is an AutoLISP expression, \"!NAME\" shows\n"
      "the value of NAME, any other word runs the command of that name.\n"
      "\n"
      "The options take effect in the order given:\n"
      "  -l, --load FILE        load an AutoLISP source or compiled file\n"
      "  -e, --eval EXPR        evaluate an AutoLISP expression and print its value\n"
      "  -x, --eval-kernel EXPR the same for an expression of the system's own dialect\n"
      "  -s, --script SCRIPT    run a file of command-line input as if typed\n"
      "With -e, -x or -s fesk ends when they are done.\n"
      "\n"
      "fesk works on DRAWING.dxf, or on a new drawing without it:\n"
      "  -o, --output OUT.dxf   save the drawing to OUT.dxf when the work is done\n"
      "      --png OUT.png      draw a picture of its model space into OUT.png when\n"
      "                         the work is done (after -o)\n"
      "      --png-size PIXELS  the picture's longer side, 1 to 16384 (default 1024)\n"
      "SAVE saves the drawing to its file, SAVEAS to a file it asks for, PNGOUT\n"
      "draws its picture into a PNG file it asks for.\n"
      "\n"
      "Dialogs a program shows:\n"
      "      --dialog-script FILE\n"
      "                         take the user's actions from FILE, one a line:\n"
      "                         set KEY VALUE, drag KEY VALUE, double KEY VALUE,\n"
      "                         press KEY, accept, cancel\n"
      "      --dialog-png DIR   write DIR/NAME-N.png of each dialog as it is shown\n"
      "                         and as it ends\n"
      "\n"
      "  --compile SOURCE...    compile AutoLISP sources, each into SOURCE.fsl, or all\n"
      "                         in order into OUTPUT with -o; --key scrambles the code\n"
      "  --cases FILE...        run AutoLISP case files (form => value, form !! error)\n"
      "  -h, --help             display this help and exit\n"
      "  -V, --version          output version information and exit\n"
      "\n"
      "An AutoLISP error that reaches the command line prints \"; error: MESSAGE\" on\n"
      "standard error and makes the exit status 1.\n"
      "\n"
      "Environment:\n"
      "  OXADEBUG       kernel start-up debug level (any value turns messages on)\n"
      "  OXA_LISP_DIR   the folder of the compiler's Lisp sources, for --compile\n"
      "  FESK_SUPPORT_PATH  folders (separated by ':') searched for the files\n"
      "                 programs look for (LOAD, FINDFILE, dialog files, applications)\n"
      "                 after the current folder and the drawing's\n",
      out);
}

}  // namespace fesk
