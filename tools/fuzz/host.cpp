// The host functions for the fuzz target: nothing is shown.
#include <cstdlib>
#include <cstring>

#include "zizezo/ads.h"

extern "C" {
void acrxUnlockApplication(void*) {}
int ads_prompt(const char*) { return RTNORM; }
const char* ads_getappname() { return "fuzz"; }
int ads_getfuncode() { return -1; }
int ads_fail(const char*) { return RTNORM; }
int ads_usrbrk() { return 0; }
void* acad_malloc(std::size_t n) { return std::malloc(n); }
void* acad_calloc(std::size_t n, std::size_t size) { return std::calloc(n, size); }
void* acad_realloc(void* p, std::size_t n) { return std::realloc(p, n); }
void acad_free(void* p) { std::free(p); }
std::size_t acad__msize(void*) { return 0; }
char* acad__strdup(const char* s) { return strdup(s); }
}
