#include <cstdlib>

#include "stream.h"

const PortOps stdio_port_ops = {};
std::uint32_t stdio_ops_handle() { std::abort(); }
LispObject make_stdio_port(int) { std::abort(); }
void install_stdio_streams() { std::abort(); }
