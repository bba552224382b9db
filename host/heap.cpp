// The host's allocator functions over the C library heap, shared by every
// program that plays the host: fesk, the native test host, the kernel shell
// and the fuzz target.
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "zizezo/ads.h"

extern "C" {

OXA_EXPORT void* acad_malloc(std::size_t n) { return std::malloc(n); }
OXA_EXPORT void* acad_calloc(std::size_t n, std::size_t size) { return std::calloc(n, size); }
OXA_EXPORT void* acad_realloc(void* p, std::size_t n) { return std::realloc(p, n); }
OXA_EXPORT void acad_free(void* p) { std::free(p); }
OXA_EXPORT std::size_t acad__msize(void* p) { return p ? malloc_usable_size(p) : 0; }
OXA_EXPORT char* acad__strdup(const char* s) { return strdup(s); }

}  // extern "C"
