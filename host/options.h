// fesk's command line options: what the user asked for, in the order given.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "host/picture/picture.h"

namespace fesk {

// One step of a run, taken in the order the options were given.
struct Step {
  enum Kind {
    Load,          // -l FILE: load an AutoLISP source or compiled file
    EvalAutoLisp,  // -e EXPR: evaluate an AutoLISP expression, print its value
    EvalKernel,    // -x EXPR: the same in the system's own dialect
    Script,        // -s SCRIPT: run a file of command-line input
  };
  Kind kind;
  std::string text;  // the file or the expression
};

struct Options {
  enum Mode {
    CommandLine,  // the steps, then the interactive command line unless a step is -e or -s
    Compile,      // --compile SOURCE... [-o OUTPUT] [--key KEY]
    Cases,        // --cases FILE...
    Help,
    Version,
  };
  Mode mode = CommandLine;
  std::vector<Step> steps;
  std::string drawing;  // DRAWING.dxf, "" for a new drawing
  std::string save_as;  // -o OUT.dxf: where the drawing is saved at the end, "" for nowhere
  std::string png;      // --png OUT.png: where its picture is drawn at the end, "" for nowhere
  int png_size = picture::DEFAULT_SIZE;  // --png-size PIXELS: the picture's longer side
  std::string dialog_script;  // --dialog-script FILE: the user's actions in dialogs, "" for none
  std::string dialog_png;     // --dialog-png DIR: where pictures of the dialogs go, "" for nowhere
  // --compile's sources, output ("" for one compiled file per source) and key.
  std::vector<std::string> sources;
  std::string output;
  std::string key;
  std::vector<std::string> case_files;

  // Whether fesk ends once the steps are done, rather than opening the
  // interactive command line after them.
  bool ends_after_steps() const;
};

// Reads argv into options.  Answers -1 when the run goes on, else the exit
// status (2 for a bad command line, after saying why on standard error).
int parse_options(int argc, char** argv, Options& options);

void usage(std::FILE* out);

}  // namespace fesk
