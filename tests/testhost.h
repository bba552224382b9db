// The test host: what the kernel wrote on the host's command line, and the
// answers the host gives, scriptable from a test.
#pragma once
#include <string>
#include <vector>

namespace testhost {

// Everything written with ads_prompt / ads_fail since the last clear.
const std::string& prompt_output();
const std::string& fail_output();
void clear();

// The statuses passed to ads_exit since the last clear, oldest first.
const std::vector<int>& exit_statuses();

// Answers of the scripted host functions.
void set_appname(const char* name);
void set_funcode(int code);
void set_usrbrk(int value);

}  // namespace testhost
