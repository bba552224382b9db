#include "lreal.h"

#include <cstdlib>

#include "../src/inisym.h"

DEFSSYM(sym_pi, "PI");
DEFSSYM(sym_rreal, "_rreal");
namespace {
LispObject sym_real_type = NIL;
}
TypeDescriptor real_type(&sym_real_type, "real", nullptr, type_of_registered, nullptr, nullptr, nullptr, TID_REAL);
FixedPool real_pool(16, &real_type, 40, 80);
LispObject make_real(double) { std::abort(); }
double number_value(LispObject) { std::abort(); }
LispObject number_arg(LispObject) { std::abort(); }
std::string_view format_real(double, char, int, int, char) { std::abort(); }
double decimal_text_to_double(const char*, std::size_t) { std::abort(); }
