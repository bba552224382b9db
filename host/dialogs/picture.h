// A picture of a dialog as it stands: every tile drawn in its layout box,
// with its current value, label, list, mode and image; written as PNG.
#pragma once
#include <string>

#include "host/dcl/dialog.h"

namespace fesk::dialogs {

// Pixels of the picture a character cell takes (twice the cell's image pixels).
inline constexpr int kPictureScale = 2;

// Writes the picture into path; false with "PATH: cannot write: REASON" in
// problem when it cannot.
bool write_dialog_picture(const dcl::Dialog& dialog, const std::string& path, std::string& problem);

}  // namespace fesk::dialogs
