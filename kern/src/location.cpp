// Locations: the location type and its constructors.
#include "location.h"

#include <cstdlib>

LispObject make_location(LispObject, std::uint32_t) { std::abort(); }
LispObject make_location_at(LispObject, std::uint32_t) { std::abort(); }
LispObject location_arg(LispObject) { std::abort(); }
