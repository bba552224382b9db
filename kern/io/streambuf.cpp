#include "streambuf.h"

#include <cstdlib>

bool streambufp(LispObject) { std::abort(); }
LispObject make_streambuf(LispObject) { std::abort(); }
int streambuf_put_char(LispObject, int) { std::abort(); }
void streambuf_grow(LispObject, std::int32_t) { std::abort(); }
LispObject streambuf_take(LispObject) { std::abort(); }
std::int32_t streambuf_growth_size(std::int32_t, std::int32_t) { std::abort(); }
