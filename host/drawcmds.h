// The commands fesk has of its own, before any an application defines:
// SAVE, SAVEAS and PNGOUT; and the drawing's picture written to a file.
#pragma once
#include <string>

namespace fesk {

// Runs the built-in command of that name (any letter case); false when
// there is none.
bool run_builtin_command(const std::string& name);

// Draws the current drawing's picture (size pixels on its longer side)
// into a PNG file, or says why not ("FILE: cannot write: REASON").
bool write_picture(const std::string& path, int size, std::string& problem);

}  // namespace fesk
