// The kernel's host services, answered by the host functions the module
// imports (fesk, oxa's minimal host or the test host).
#include "host.h"

#include "zizezo/ads.h"

void host_prompt(const char* text) { ads_prompt(text); }

bool host_user_break() { return ads_usrbrk() != 0; }

const char* host_application_name() { return ads_getappname(); }
