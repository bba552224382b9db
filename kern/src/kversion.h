// The version variables of a product: the half of define_version (declared
// in inisym.h) that does not touch the feature list, for products whose
// variables are named differently from their feature.
#pragma once

// *prefix-VERSION* = version, *prefix-VERSION-DATE* = date, both protected.
void define_version_variables(const char* prefix, const char* version, const char* date);
