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
}
