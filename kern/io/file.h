// Files and operating-system services: the "file" object that serves as the
// port of file streams, the openers the loader and `open` use, the host
// queries behind the file-name functions, the run-time clock and the
// console-interrupt flag.
//
// Names are the host's: "/" separates directories, and a "\" in a name is
// turned into "/" before the name reaches the system.  There are no drive
// prefixes.
#pragma once
#include <csignal>
#include <cstdint>
#include <string>

#include "../src/lnode.h"

// ---- the file object -------------------------------------------------------

// Open modes, the same numbers as the stream kinds.
enum FileMode : std::int32_t { FILE_INPUT = 0, FILE_OUTPUT = 1, FILE_IO = 2, FILE_APPEND = 8 };

// The node (24 bytes in the mixed area) after its header.
struct FileNode {
  NodeHeader header;
  std::uint32_t ops;   // the file port's operation handle (what streams hold)
  LispObject name;     // the name as given (a string)
  std::int32_t fd;     // the host file descriptor, -1 when not open
  std::int32_t mode;   // a FileMode
};
static_assert(sizeof(FileNode) == 24);
inline FileNode* file_node(LispObject f) { return cage::at<FileNode>(f); }

extern LispObject sym_file;        // the type symbol "file"
extern LispObject sym_file_error;  // *file-error*: errno of the last failing file operation

bool filep(LispObject o);
// Argument check "bad argument type: filep o".
LispObject file_arg(LispObject o);

// The handle of the file port's operation table (register_port_ops).
std::uint32_t file_ops_handle();

// A new file object with handle -1; when name is a string it is opened with
// mode.  A failed open sets *file-error* and signals "open file error:" with
// the text of the name, unless no_error is set (the handle then stays -1).
LispObject make_file_object(LispObject name, std::int32_t mode, bool no_error);
bool file_open_p(LispObject f);
// The stream over an open file object, by its mode: an input stream, an
// output stream of kind 1 or 8, or an io stream; 1000-byte buffers.
LispObject make_file_stream(LispObject f);

// Streams on files, for the loader: nil when the open failed.
LispObject open_input_file_stream(LispObject name, bool no_error);  // 1000-byte buffer
LispObject open_io_file_stream(LispObject name, bool no_error);     // two 1000-byte buffers

// Keywords of the open modes and of the run-time library's file functions.
extern LispObject kw_input, kw_output, kw_io, kw_append;
extern LispObject kw_begin, kw_current, kw_radix;

// ---- host names and queries ------------------------------------------------

// The host form of a Lisp file name: "\" becomes "/".  A name holding a NUL
// byte has no host form (the system would read a shorter, other name): the
// answer is then false with errno EINVAL.
bool host_file_name(LispObject name_string, std::string& out);

// Queries on a name string; none of them signals for a missing file.
bool host_file_exists(LispObject name);
bool host_file_directory_p(LispObject name);
std::int64_t host_file_size(LispObject name);      // -1 when it cannot be read
std::int64_t host_file_mod_time(LispObject name);  // seconds since 1970, 0 when unknown
bool host_file_touch(LispObject name);             // access and modification time now

// Records errno in *file-error*.
void set_file_error(int err);

// ---- the directory part of a name ------------------------------------------

// The length of the directory part of name (see filename-directory).
std::int32_t filename_directory_length(const char* name, std::int32_t len);

// ---- operating-system services -------------------------------------------

// Milliseconds of process time since the kernel's static initialisation.
std::int32_t run_time_ms();

// Set to 1 by the console-interrupt (SIGINT) handler; the error system
// clears it.
extern volatile std::sig_atomic_t console_interrupt_flag;
// Installs the SIGINT handler (the start-up hook of priority 200 does it).
void install_console_interrupt_handler();
