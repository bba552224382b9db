// The command queue: a ring of ten requests, each a request symbol and its
// argument, that host messages and Lisp code post and the request loop
// takes.  The queue lives for the whole process.
#pragma once
#include <cstdint>

#include "kern/src/lobject.h"

constexpr int COMMAND_QUEUE_SIZE = 10;

// Posts (request . argument) at the tail; a full queue drops its oldest
// entry to make room.
void post_command(LispObject request, LispObject argument);

bool command_queue_empty();

// Takes the head entry into the queue's one preallocated cell (car the
// request, cdr the argument) and answers the cell, or nil when the queue is
// empty.  The next take reuses the cell: read it at once.
LispObject take_command();

// The waiting step before a take from an empty queue: the link step runs
// while the kernel flags word says that a request is being waited for.
void wait_for_command();

// Calls the request (a symbol is called through its value) with the one
// argument, through the call door.
LispObject call_request(LispObject request, LispObject argument);

// The kernel flags word of the byte-code library; bit 10 is set while the
// request loop waits for a request.
extern std::uint16_t kernel_flags;
constexpr std::uint16_t KFLAG_GETTING_COMMAND = 1u << 10;
