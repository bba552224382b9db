// The reader of dialog files, inside the library: it fills a library with
// the definitions of a text and of the files the text includes.
#pragma once
#include <string>
#include <string_view>

#include "host/dcl/library.h"

namespace dcl {

// Throws LoadError "FILE:LINE: message" at the first fault.
void read_definitions(Library& lib, std::string_view text, const std::string& name, const ReadOptions& options);

// The text of the base library (base.cpp).
const char* base_library_text();

}  // namespace dcl
