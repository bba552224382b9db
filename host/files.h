// File names as the module hands them to fesk, and the search that
// ads_findfile, ads_xload and ads_arxload share.
#pragma once
#include <string>
#include <vector>

namespace fesk {

// The module writes '\' as the separator; fesk's names use '/'.
std::string local_file_name(const char* name);

// The directory of the drawing, searched after the current one ("" until a
// drawing is opened).
void set_drawing_directory(const std::string& directory);

// The directories a bare name is looked for in, in order: the current
// one ("."), the drawing's, then each of FESK_SUPPORT_PATH (separated by ':').
std::vector<std::string> search_directories();

// The file name found: a name with a directory part is taken as it is;
// a bare name is looked for in the current directory, then the drawing's,
// then each directory of FESK_SUPPORT_PATH (separated by ':').  "" when
// there is no such regular file.
std::string find_file(const std::string& name);

}  // namespace fesk
