// Operating-system services.
#include <cstdlib>

#include "file.h"

volatile std::sig_atomic_t console_interrupt_flag = 0;

std::string host_file_name(const char*, std::int32_t) { std::abort(); }
std::string host_file_name(LispObject) { std::abort(); }
bool host_file_exists(LispObject) { std::abort(); }
bool host_file_directory_p(LispObject) { std::abort(); }
std::int64_t host_file_size(LispObject) { std::abort(); }
std::int64_t host_file_mod_time(LispObject) { std::abort(); }
bool host_file_touch(LispObject) { std::abort(); }
std::int32_t run_time_ms() { std::abort(); }
void install_console_interrupt_handler() { std::abort(); }
