// The scriptable test host: implements the host functions the module imports
// for native tests that link the kernel directly.
#include "tests/testhost.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "zizezo/ads.h"

namespace testhost {
namespace {
std::string prompt_text;
std::string fail_text;
std::vector<std::string> printf_texts;
std::vector<int> exits;
std::string appname = "/tmp/revazaz.arx";
int funcode = -1;
int usrbrk = 0;
bool echo = std::getenv("OXA_TEST_ECHO") != nullptr;
std::map<std::string, std::deque<int>> answers;
std::vector<std::string> call_lines;
std::map<std::string, std::string> texts;
resbuf* args = nullptr;
std::map<std::string, std::vector<std::string>> names;
short getvar_type = RT_SHORT;
int getvar_value = 0;
short getfiled_type = RT_STR;
std::map<std::string, std::deque<std::array<int, 2>>> scripted_names;
std::map<std::string, int> names_given;
std::map<std::string, std::deque<resbuf*>> chains;
std::map<std::string, int> counts;
int selset_limit = 0;
std::vector<std::array<int, 2>> selsets;
int errno_value = 0;
std::map<std::string, std::deque<double>> reals;
std::map<std::string, std::deque<std::array<double, 3>>> points;
}  // namespace

const std::string& prompt_output() { return prompt_text; }
const std::string& fail_output() { return fail_text; }
const std::vector<std::string>& printf_calls() { return printf_texts; }
const std::vector<int>& exit_statuses() { return exits; }
void clear() {
  prompt_text.clear();
  fail_text.clear();
  printf_texts.clear();
  exits.clear();
  answers.clear();
  call_lines.clear();
  texts.clear();
  args = nullptr;
  names.clear();
  getvar_type = RT_SHORT;
  getvar_value = 0;
  getfiled_type = RT_STR;
  scripted_names.clear();
  names_given.clear();
  for (auto& [function, queue] : chains)
    for (resbuf* chain : queue) ads_relrb(chain);
  chains.clear();
  counts.clear();
  selset_limit = 0;
  selsets.clear();
  errno_value = 0;
  reals.clear();
  points.clear();
}
void give_reals(const std::string& function, std::vector<double> values) {
  auto& queue = reals[function];
  queue.insert(queue.end(), values.begin(), values.end());
}
void give_points(const std::string& function, std::vector<std::array<double, 3>> list) {
  auto& queue = points[function];
  queue.insert(queue.end(), list.begin(), list.end());
}
double next_real(const std::string& function) {
  auto& queue = reals[function];
  if (queue.empty()) return 0.0;
  double v = queue.front();
  queue.pop_front();
  return v;
}
std::array<double, 3> next_point(const std::string& function) {
  auto& queue = points[function];
  if (queue.empty()) return {0.0, 0.0, 0.0};
  std::array<double, 3> p = queue.front();
  queue.pop_front();
  return p;
}
void give_names(const std::string& function, std::vector<std::array<int, 2>> list) {
  auto& queue = scripted_names[function];
  queue.insert(queue.end(), list.begin(), list.end());
}
std::array<int, 2> next_name(const std::string& function) {
  auto& queue = scripted_names[function];
  int count = ++names_given[function];
  if (queue.empty()) return {0x10, count};
  std::array<int, 2> n = queue.front();
  queue.pop_front();
  return n;
}
void give_chain(const std::string& function, resbuf* chain) { chains[function].push_back(chain); }
resbuf* take_chain(const std::string& function) {
  auto& queue = chains[function];
  if (queue.empty()) return nullptr;
  resbuf* chain = queue.front();
  queue.pop_front();
  return chain;
}
void set_count(const std::string& function, int value) { counts[function] = value; }
int count(const std::string& function) { return counts[function]; }
void set_selset_limit(int limit) { selset_limit = limit; }
int live_selsets() { return static_cast<int>(selsets.size()); }
int new_selset(const std::string& function, int result[2]) {
  if (selset_limit > 0 && live_selsets() >= selset_limit) {
    errno_value = 3;
    return RTERROR;
  }
  int code = next_answer(function);
  if (code != RTNORM) return code;
  std::array<int, 2> n = next_name(function);
  result[0] = n[0];
  result[1] = n[1];
  if (selset_limit > 0) selsets.push_back(n);
  return code;
}
void free_selset(const int name[2]) {
  for (auto it = selsets.begin(); it != selsets.end(); ++it)
    if ((*it)[0] == name[0] && (*it)[1] == name[1]) {
      selsets.erase(it);
      return;
    }
}
bool errno_modelled() { return selset_limit > 0; }
int& errno_var() { return errno_value; }
void set_args(resbuf* chain) { args = chain; }
void set_names(const std::string& function, std::vector<std::string> list) { names[function] = std::move(list); }
void set_getvar(short type, int value) {
  getvar_type = type;
  getvar_value = value;
}
void set_getfiled_type(short type) { getfiled_type = type; }
void answer(const std::string& function, std::vector<int> codes) {
  auto& queue = answers[function];
  queue.insert(queue.end(), codes.begin(), codes.end());
}
int next_answer(const std::string& function) {
  auto it = answers.find(function);
  if (it == answers.end() || it->second.empty()) return RTNORM;
  int code = it->second.front();
  it->second.pop_front();
  return code;
}
const std::vector<std::string>& calls() { return call_lines; }
void record(const std::string& line) { call_lines.push_back(line); }
void set_text(const std::string& function, const std::string& value) { texts[function] = value; }
const std::string& text(const std::string& function) { return texts[function]; }
void set_appname(const char* name) { appname = name ? name : ""; }
void set_funcode(int code) { funcode = code; }
void set_usrbrk(int value) { usrbrk = value; }

}  // namespace testhost

namespace {

// A host function that records its call and answers the next scripted
// code, writing its scripted text into the answer buffer.
int answer_text(const char* function, const std::string& line, char* buffer) {
  testhost::record(line);
  std::snprintf(buffer, 512, "%s", testhost::text(function).c_str());
  return testhost::next_answer(function);
}

int answered(const char* function, const std::string& line) {
  testhost::record(line);
  return testhost::next_answer(function);
}

std::string str(const char* s) { return s ? std::string(s) : std::string("NULL"); }
std::string num(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", x);
  return text;
}
std::string point(const double* p) { return num(p[0]) + "," + num(p[1]) + "," + num(p[2]); }

resbuf* name_chain(const std::string& function) {
  resbuf* first = nullptr;
  resbuf** end = &first;
  for (const std::string& name : testhost::names[function]) {
    resbuf* r = ads_newrb(RT_STR);
    r->value.string = acad__strdup(name.c_str());
    *end = r;
    end = &r->next;
  }
  return first;
}

}  // namespace

extern "C" {

void acrxUnlockApplication(void*) {}

int ads_prompt(const char* text) {
  testhost::prompt_text += text;
  if (testhost::echo) std::fputs(text, stderr);
  return testhost::next_answer("ads_prompt");
}

const char* ads_getappname() { return testhost::appname.empty() ? nullptr : testhost::appname.c_str(); }
int ads_getfuncode() { return testhost::funcode; }

int ads_fail(const char* text) {
  testhost::fail_text += text;
  return testhost::next_answer("ads_fail");
}

void ads_exit(int status) { testhost::exits.push_back(status); }

int ads_getinput(char* buffer) { return answer_text("ads_getinput", "ads_getinput", buffer); }

int ads_defun(const char* name, int code) {
  return answered("ads_defun", "ads_defun " + str(name) + " " + std::to_string(code));
}
int ads_undef(const char* name, int code) {
  return answered("ads_undef", "ads_undef " + str(name) + " " + std::to_string(code));
}

int ads_retstr(const char* s) { return answered("ads_retstr", "ads_retstr " + str(s)); }
int ads_retint(int v) { return answered("ads_retint", "ads_retint " + std::to_string(v)); }
int ads_retreal(double v) { return answered("ads_retreal", "ads_retreal " + num(v)); }
int ads_retpoint(const double* p) { return answered("ads_retpoint", "ads_retpoint " + point(p)); }
int ads_retnil() { return answered("ads_retnil", "ads_retnil"); }
int ads_rett() { return answered("ads_rett", "ads_rett"); }
int ads_retvoid() { return answered("ads_retvoid", "ads_retvoid"); }

int ads_xload(const char* f) { return answered("ads_xload", "ads_xload " + str(f)); }
int ads_xunload(const char* f) { return answered("ads_xunload", "ads_xunload " + str(f)); }
int ads_arxload(const char* f) { return answered("ads_arxload", "ads_arxload " + str(f)); }
int ads_arxunload(const char* f) { return answered("ads_arxunload", "ads_arxunload " + str(f)); }
int ads_regapp(const char* name) { return answered("ads_regapp", "ads_regapp " + str(name)); }

int ads_alert(const char* s) { return answered("ads_alert", "ads_alert " + str(s)); }
int ads_printf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // What the host takes is on the command line, as a prompt's text is.
  testhost::printf_texts.push_back(text);
  int code = testhost::next_answer("ads_printf");
  if (code == RTNORM) testhost::prompt_text += text;
  return code;
}
int ads_findfile(const char* name, char* path) { return answer_text("ads_findfile", "ads_findfile " + str(name), path); }
int ads_graphscr() { return answered("ads_graphscr", "ads_graphscr"); }
int ads_textscr() { return answered("ads_textscr", "ads_textscr"); }
int ads_textpage() { return answered("ads_textpage", "ads_textpage"); }
int ads_grclear() { return answered("ads_grclear", "ads_grclear"); }
int ads_grdraw(const double* from, const double* to, int colour, int highlight) {
  return answered("ads_grdraw", "ads_grdraw " + point(from) + " " + point(to) + " " + std::to_string(colour) + " " +
                                    std::to_string(highlight));
}
int ads_grtext(int box, const char* text, int highlight) {
  return answered("ads_grtext", "ads_grtext " + std::to_string(box) + " " + str(text) + " " + std::to_string(highlight));
}

int ads_retval(const resbuf* value) {
  return answered("ads_retval", "ads_retval " + std::to_string(value ? value->type : 0));
}
int ads_retlist(const resbuf* list) {
  return answered("ads_retlist", "ads_retlist " + std::to_string(list ? list->type : 0));
}

resbuf* ads_getargs() {
  testhost::record("ads_getargs");
  return testhost::args;
}

resbuf* ads_loaded() {
  testhost::record("ads_loaded");
  return name_chain("ads_loaded");
}
resbuf* ads_arxloaded() {
  testhost::record("ads_arxloaded");
  return name_chain("ads_arxloaded");
}

int ads_setvar(const char* name, const resbuf* value) {
  if (testhost::errno_modelled() && std::strcmp(name, "ERRNO") == 0 && value->type == RT_SHORT)
    testhost::errno_var() = value->value.short_int;
  std::string v = value->type == RT_SHORT ? std::to_string(value->value.short_int) : "type " + std::to_string(value->type);
  return answered("ads_setvar", "ads_setvar " + str(name) + " " + v);
}
int ads_getvar(const char* name, resbuf* result) {
  if (testhost::errno_modelled() && std::strcmp(name, "ERRNO") == 0) {
    result->type = RT_SHORT;
    result->value.short_int = static_cast<short>(testhost::errno_var());
    return answered("ads_getvar", "ads_getvar " + str(name));
  }
  // A variable the host does not answer leaves the record as it was.
  int code = answered("ads_getvar", "ads_getvar " + str(name));
  if (code != RTNORM) return code;
  result->type = testhost::getvar_type;
  if (result->type == RT_SHORT) result->value.short_int = static_cast<short>(testhost::getvar_value);
  if (result->type == RT_STR) result->value.string = acad__strdup(testhost::text("ads_getvar").c_str());
  return code;
}

// The host leaves its chain whatever it answers, as a host may.
int ads_vports(resbuf** result) {
  resbuf* number = ads_newrb(RT_SHORT);
  number->value.short_int = 2;
  number->next = ads_newrb(RT_POINT);
  number->next->next = ads_newrb(RT_POINT);
  number->next->next->value.point[0] = 1.0;
  number->next->next->value.point[1] = 0.5;
  *result = number;
  return answered("ads_vports", "ads_vports");
}

int ads_getfiled(const char* title, const char* dflt, const char* ext, int flags, resbuf* result) {
  int code = answered("ads_getfiled", "ads_getfiled " + str(title) + " " + str(dflt) + " " + str(ext) + " " +
                                          std::to_string(flags));
  if (code != RTNORM) return code;
  result->type = testhost::getfiled_type;
  if (result->type == RT_STR) result->value.string = acad__strdup(testhost::text("ads_getfiled").c_str());
  if (result->type == RT_SHORT) result->value.short_int = 7;
  return code;
}

int ads_agetenv(const char* name, char* value) {
  return answer_text("ads_agetenv", "ads_agetenv " + str(name), value);
}
int ads_agetcfg(const char* name, char* value) {
  return answer_text("ads_agetcfg", "ads_agetcfg " + str(name), value);
}
int ads_asetcfg(const char* name, const char* value) {
  return answered("ads_asetcfg", "ads_asetcfg " + str(name) + " " + str(value));
}

// Letters are ASCII's and Latin-1's (0xC0 to 0xDE and 0xE0 to 0xFE, but for
// the multiplication and division signs), so a test sees whether a text
// went through the host's conversion or through an ASCII-only one.
int ads_toupper(int c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  return c;
}
int ads_tolower(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

int ads_usrbrk() {
  int v = testhost::usrbrk;
  testhost::usrbrk = 0;
  return v;
}


}  // extern "C"

namespace {

// The drawing services: scripted names, chains and counts, and a record of
// every call with the names it was given.
std::string name_text(const ads_name n) {
  if (!n) return "NULL";
  char text[32];
  std::snprintf(text, sizeof text, "%x:%x", static_cast<unsigned>(n[0]), static_cast<unsigned>(n[1]));
  return text;
}

int give_name(const char* function, ads_name result) {
  std::array<int, 2> n = testhost::next_name(function);
  result[0] = n[0];
  result[1] = n[1];
  return testhost::next_answer(function);
}

int named(const char* function, const std::string& line, ads_name result) {
  testhost::record(line);
  int code = give_name(function, result);
  return code;
}

std::string int_text(int v) { return std::to_string(v); }

resbuf* chain_answer(const char* function, const std::string& line) {
  testhost::record(line);
  return testhost::take_chain(function);
}

}  // namespace

extern "C" {

int ads_retname(const ads_name name, int type) {
  return answered("ads_retname", "ads_retname " + name_text(name) + " " + int_text(type));
}
resbuf* ads_entget(const ads_name e) { return chain_answer("ads_entget", "ads_entget " + name_text(e)); }
resbuf* ads_entgetx(const ads_name e, const resbuf* apps) {
  std::string line = "ads_entgetx " + name_text(e);
  for (const resbuf* r = apps; r; r = r->next) line += " " + str(r->value.string);
  return chain_answer("ads_entgetx", line);
}
int ads_entmod(const resbuf* d) { return answered("ads_entmod", "ads_entmod " + int_text(d ? d->type : 0)); }
int ads_entmake(const resbuf* d) { return answered("ads_entmake", "ads_entmake " + int_text(d ? d->type : 0)); }
int ads_entmakex(const resbuf* d, ads_name r) {
  return named("ads_entmakex", "ads_entmakex " + int_text(d ? d->type : 0), r);
}
int ads_entdel(const ads_name e) { return answered("ads_entdel", "ads_entdel " + name_text(e)); }
int ads_entnext(const ads_name e, ads_name r) { return named("ads_entnext", "ads_entnext " + name_text(e), r); }
int ads_entlast(ads_name r) { return named("ads_entlast", "ads_entlast", r); }
int ads_entupd(const ads_name e) { return answered("ads_entupd", "ads_entupd " + name_text(e)); }
int ads_handent(const char* h, ads_name r) { return named("ads_handent", "ads_handent " + str(h), r); }
int ads_entsel(const char* prompt, ads_name e, ads_point p) {
  p[0] = 1.5, p[1] = 2.5, p[2] = 0.0;
  return named("ads_entsel", "ads_entsel " + str(prompt), e);
}
int ads_nentsel(const char* prompt, ads_name e, ads_point p, ads_point rows[4], resbuf** containers) {
  p[0] = 1.5, p[1] = 2.5, p[2] = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) rows[i][j] = i * 3 + j;
  *containers = testhost::take_chain("ads_nentsel");
  return named("ads_nentsel", "ads_nentsel " + str(prompt), e);
}
int ads_nentselp(const char* prompt, ads_name e, ads_point p, int pick, ads_matrix m, resbuf** containers) {
  std::string line = "ads_nentselp " + str(prompt) + " " + int_text(pick);
  if (pick) line += " " + point(p);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0 : 0.0;
  *containers = testhost::take_chain("ads_nentselp");
  return named("ads_nentselp", line, e);
}
int ads_xdroom(const ads_name e, std::int32_t* room) {
  *room = testhost::count("ads_xdroom");
  return answered("ads_xdroom", "ads_xdroom " + name_text(e));
}
int ads_xdsize(const resbuf* x, std::int32_t* size) {
  std::string line = "ads_xdsize";
  for (const resbuf* r = x; r; r = r->next) line += " " + int_text(r->type);
  *size = testhost::count("ads_xdsize");
  return answered("ads_xdsize", line);
}
resbuf* ads_tblnext(const char* t, int rewind) {
  return chain_answer("ads_tblnext", "ads_tblnext " + str(t) + " " + int_text(rewind));
}
resbuf* ads_tblsearch(const char* t, const char* s, int setnext) {
  return chain_answer("ads_tblsearch", "ads_tblsearch " + str(t) + " " + str(s) + " " + int_text(setnext));
}
int ads_tblobjname(const char* t, const char* s, ads_name r) {
  return named("ads_tblobjname", "ads_tblobjname " + str(t) + " " + str(s), r);
}
int ads_snvalid(const char* n, int pipe) { return answered("ads_snvalid", "ads_snvalid " + str(n) + " " + int_text(pipe)); }
int ads_getcname(const char* n, char** result) {
  int code = answered("ads_getcname", "ads_getcname " + str(n));
  if (code == RTNORM) *result = acad__strdup(testhost::text("ads_getcname").c_str());
  return code;
}
int ads_namedobjdict(ads_name r) { return named("ads_namedobjdict", "ads_namedobjdict", r); }
resbuf* ads_dictsearch(const ads_name d, const char* k, int setnext) {
  return chain_answer("ads_dictsearch", "ads_dictsearch " + name_text(d) + " " + str(k) + " " + int_text(setnext));
}
resbuf* ads_dictnext(const ads_name d, int rewind) {
  return chain_answer("ads_dictnext", "ads_dictnext " + name_text(d) + " " + int_text(rewind));
}
int ads_dictadd(const ads_name d, const char* k, const ads_name o) {
  return answered("ads_dictadd", "ads_dictadd " + name_text(d) + " " + str(k) + " " + name_text(o));
}
int ads_dictremove(const ads_name d, const char* k) {
  return answered("ads_dictremove", "ads_dictremove " + name_text(d) + " " + str(k));
}
int ads_dictrename(const ads_name d, const char* a, const char* b) {
  return answered("ads_dictrename", "ads_dictrename " + name_text(d) + " " + str(a) + " " + str(b));
}

// Modes that take several points get them as a chain of POINT records.
std::string first_point_text(const char* mode, const void* p) {
  if (!p) return "NULL";
  std::string m = mode ? mode : "";
  if (m == "WP" || m == "CP" || m == "F") {
    std::string text = "(";
    for (const resbuf* r = static_cast<const resbuf*>(p); r; r = r->next)
      text += (text.size() > 1 ? " " : "") + int_text(r->type) + ":" + point(r->value.point);
    return text + ")";
  }
  return point(static_cast<const double*>(p));
}

int ads_ssget(const char* mode, const void* p1, const void* p2, const resbuf* filter, ads_name r) {
  std::string line = "ads_ssget " + str(mode) + " " + first_point_text(mode, p1) + " " +
                     (p2 ? point(static_cast<const double*>(p2)) : "NULL") + " " +
                     (filter ? int_text(filter->type) : "NULL");
  testhost::record(line);
  return testhost::new_selset("ads_ssget", r);
}
int ads_ssadd(const ads_name e, const ads_name s, ads_name r) {
  testhost::record("ads_ssadd " + name_text(e) + " " + name_text(s));
  if (s) {
    r[0] = s[0], r[1] = s[1];
    return testhost::next_answer("ads_ssadd");
  }
  return testhost::new_selset("ads_ssadd", r);
}
int ads_ssdel(const ads_name e, const ads_name s) {
  return answered("ads_ssdel", "ads_ssdel " + name_text(e) + " " + name_text(s));
}
int ads_ssfree(const ads_name s) {
  testhost::free_selset(s);
  return answered("ads_ssfree", "ads_ssfree " + name_text(s));
}
int ads_sslength(const ads_name s, std::int32_t* n) {
  *n = testhost::count("ads_sslength");
  return answered("ads_sslength", "ads_sslength " + name_text(s));
}
int ads_ssmemb(const ads_name e, const ads_name s) {
  return answered("ads_ssmemb", "ads_ssmemb " + name_text(e) + " " + name_text(s));
}
int ads_ssname(const ads_name s, std::int32_t i, ads_name r) {
  return named("ads_ssname", "ads_ssname " + name_text(s) + " " + int_text(i), r);
}
int ads_ssnamex(resbuf** result, const ads_name s, std::int32_t i) {
  *result = testhost::take_chain("ads_ssnamex");
  return answered("ads_ssnamex", "ads_ssnamex " + name_text(s) + " " + int_text(i));
}
int ads_ssgetfirst(resbuf** gripped, resbuf** picked) {
  *gripped = testhost::take_chain("ads_ssgetfirst gripped");
  *picked = testhost::take_chain("ads_ssgetfirst picked");
  return answered("ads_ssgetfirst", "ads_ssgetfirst");
}
int ads_sssetfirst(const ads_name g, const ads_name p) {
  return answered("ads_sssetfirst", "ads_sssetfirst " + name_text(g) + " " + name_text(p));
}
int ads_setview(const resbuf* v, int vp) {
  return answered("ads_setview", "ads_setview " + int_text(v ? v->type : 0) + " " + int_text(vp));
}
int ads_tablet(const resbuf* a, resbuf** result) {
  *result = testhost::take_chain("ads_tablet");
  return answered("ads_tablet", "ads_tablet " + int_text(a ? a->type : 0));
}
int ads_help(const char* f, const char* t, int c) {
  return answered("ads_help", "ads_help " + str(f) + " " + str(t) + " " + int_text(c));
}
int ads_setfunhelp(const char* fn, const char* f, const char* t, int c) {
  return answered("ads_setfunhelp", "ads_setfunhelp " + str(fn) + " " + str(f) + " " + str(t) + " " + int_text(c));
}

}  // extern "C"

// ---- commands, units, geometry and input ------------------------------------------------

namespace testhost {

std::string record_text(const resbuf* rb) {
  switch (rb->type) {
    case RT_STR: return "STR:" + str(rb->value.string);
    case RT_SHORT: return "SHORT:" + std::to_string(rb->value.short_int);
    case RT_LONG: return "LONG:" + std::to_string(rb->value.long_int);
    case RT_REAL: return "REAL:" + num(rb->value.real);
    case RT_POINT: return "POINT:" + num(rb->value.point[0]) + "," + num(rb->value.point[1]);
    case RT_3DPOINT: return "3DPOINT:" + point(rb->value.point);
    case RT_ENTITY: return "ENTITY:" + name_text(rb->value.name);
    case RT_SELSET: return "SELSET:" + name_text(rb->value.name);
    case RT_LB: return "LB";
    case RT_LE: return "LE";
    default: return std::to_string(rb->type);
  }
}

}  // namespace testhost

namespace {

std::string chain_text(const resbuf* chain) {
  std::string text;
  for (const resbuf* r = chain; r; r = r->next) text += " " + testhost::record_text(r);
  return text;
}

void write_point(const char* function, double* result) {
  std::array<double, 3> p = testhost::next_point(function);
  for (int i = 0; i < 3; ++i) result[i] = p[i];
}

int point_answer(const char* function, const std::string& line, double* result) {
  write_point(function, result);
  return answered(function, line);
}

int real_answer(const char* function, const std::string& line, double* result) {
  *result = testhost::next_real(function);
  return answered(function, line);
}

std::string base_text(const double* base) { return base ? point(base) : "NULL"; }

}  // namespace

extern "C" {

// Each item as TYPE:VALUE, in the order sent.
int ads_command(int type, ...) {
  std::string line = "ads_command";
  va_list args;
  va_start(args, type);
  for (; type != RT_NONE; type = va_arg(args, int)) {
    switch (type) {
      case RT_STR: line += " STR:" + str(va_arg(args, const char*)); break;
      case RT_SHORT: line += " SHORT:" + std::to_string(va_arg(args, int)); break;
      case RT_REAL: line += " REAL:" + num(va_arg(args, double)); break;
      case RT_POINT: {
        const double* p = va_arg(args, const double*);
        line += " POINT:" + num(p[0]) + "," + num(p[1]);
        break;
      }
      case RT_3DPOINT: line += " 3DPOINT:" + point(va_arg(args, const double*)); break;
      case RT_ENTITY: line += " ENTITY:" + name_text(va_arg(args, const std::int32_t*)); break;
      case RT_SELSET: line += " SELSET:" + name_text(va_arg(args, const std::int32_t*)); break;
      case RT_LB: line += " LB"; break;
      case RT_LE: line += " LE"; break;
      default: line += " ?" + std::to_string(type); break;
    }
  }
  va_end(args);
  return answered("ads_command", line);
}
int ads_cmd(const resbuf* items) { return answered("ads_cmd", "ads_cmd" + chain_text(items)); }

int ads_invoke(const resbuf* call, resbuf** result) {
  *result = testhost::take_chain("ads_invoke");
  return answered("ads_invoke", "ads_invoke" + chain_text(call));
}
int ads_getsym(const char* name, resbuf** value) {
  *value = testhost::take_chain("ads_getsym");
  return answered("ads_getsym", "ads_getsym " + str(name));
}
int ads_putsym(const char* name, resbuf* value) {
  return answered("ads_putsym", "ads_putsym " + str(name) + chain_text(value));
}

int ads_trans(const double* p, const resbuf* from, const resbuf* to, int displacement, double* result) {
  return point_answer("ads_trans", "ads_trans " + point(p) + " " + testhost::record_text(from) + " " +
                                       testhost::record_text(to) + " " + std::to_string(displacement),
                      result);
}
int ads_redraw(const ads_name e, int mode) {
  return answered("ads_redraw", "ads_redraw " + name_text(e) + " " + std::to_string(mode));
}
int ads_grvecs(const resbuf* vectors, ads_matrix m) {
  std::string line = "ads_grvecs" + chain_text(vectors);
  if (m) {
    line += " matrix";
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) line += (i || j ? "," : " ") + num(m[i][j]);
  }
  return answered("ads_grvecs", line);
}
int ads_grread(int flags, int* kind, resbuf* result) {
  std::string line = "ads_grread " + std::to_string(flags) + " " + std::to_string(*kind);
  *kind = testhost::count("ads_grread");
  result->type = RT_3DPOINT;
  write_point("ads_grread", result->value.point);
  return answered("ads_grread", line);
}

int ads_rtos(double v, int mode, int precision, char* text) {
  return answer_text("ads_rtos",
                     "ads_rtos " + num(v) + " " + std::to_string(mode) + " " + std::to_string(precision), text);
}
int ads_distof(const char* text, int mode, double* value) {
  return real_answer("ads_distof", "ads_distof " + str(text) + " " + std::to_string(mode), value);
}
int ads_angtos(double v, int mode, int precision, char* text) {
  return answer_text("ads_angtos",
                     "ads_angtos " + num(v) + " " + std::to_string(mode) + " " + std::to_string(precision), text);
}
int ads_angtof(const char* text, int mode, double* value) {
  return real_answer("ads_angtof", "ads_angtof " + str(text) + " " + std::to_string(mode), value);
}
int ads_cvunit(double v, const char* from, const char* to, double* result) {
  return real_answer("ads_cvunit", "ads_cvunit " + num(v) + " " + str(from) + " " + str(to), result);
}
int ads_wcmatch(const char* text, const char* pattern) {
  return answered("ads_wcmatch", "ads_wcmatch " + str(text) + " " + str(pattern));
}
int ads_osnap(const double* p, const char* modes, double* result) {
  return point_answer("ads_osnap", "ads_osnap " + point(p) + " " + str(modes), result);
}
double ads_distance(const double* from, const double* to) {
  testhost::record("ads_distance " + point(from) + " " + point(to));
  return testhost::next_real("ads_distance");
}
double ads_angle(const double* from, const double* to) {
  testhost::record("ads_angle " + point(from) + " " + point(to));
  return testhost::next_real("ads_angle");
}
void ads_polar(const double* p, double angle, double distance, double* result) {
  testhost::record("ads_polar " + point(p) + " " + num(angle) + " " + num(distance));
  write_point("ads_polar", result);
}
int ads_inters(const double* a, const double* b, const double* c, const double* d, int on_segments, double* result) {
  return point_answer("ads_inters",
                      "ads_inters " + point(a) + " " + point(b) + " " + point(c) + " " + point(d) + " " +
                          std::to_string(on_segments),
                      result);
}
int ads_textbox(const resbuf* text, double* lower_left, double* upper_right) {
  write_point("ads_textbox", lower_left);
  write_point("ads_textbox", upper_right);
  return answered("ads_textbox", "ads_textbox" + chain_text(text));
}

int ads_initget(int bits, const char* keywords) {
  return answered("ads_initget", "ads_initget " + std::to_string(bits) + " " + str(keywords));
}
int ads_getint(const char* prompt, int* result) {
  *result = testhost::count("ads_getint");
  return answered("ads_getint", "ads_getint " + str(prompt));
}
int ads_getreal(const char* prompt, double* result) {
  return real_answer("ads_getreal", "ads_getreal " + str(prompt), result);
}
int ads_getstring(int allow_spaces, const char* prompt, char* result) {
  return answer_text("ads_getstring", "ads_getstring " + std::to_string(allow_spaces) + " " + str(prompt), result);
}
int ads_getkword(const char* prompt, char* result) {
  return answer_text("ads_getkword", "ads_getkword " + str(prompt), result);
}
int ads_getpoint(const double* base, const char* prompt, double* result) {
  return point_answer("ads_getpoint", "ads_getpoint " + base_text(base) + " " + str(prompt), result);
}
int ads_getcorner(const double* base, const char* prompt, double* result) {
  return point_answer("ads_getcorner", "ads_getcorner " + base_text(base) + " " + str(prompt), result);
}
int ads_getdist(const double* base, const char* prompt, double* result) {
  return real_answer("ads_getdist", "ads_getdist " + base_text(base) + " " + str(prompt), result);
}
int ads_getangle(const double* base, const char* prompt, double* result) {
  return real_answer("ads_getangle", "ads_getangle " + base_text(base) + " " + str(prompt), result);
}
int ads_getorient(const double* base, const char* prompt, double* result) {
  return real_answer("ads_getorient", "ads_getorient " + base_text(base) + " " + str(prompt), result);
}
int ads_menucmd(const char* command) { return answered("ads_menucmd", "ads_menucmd " + str(command)); }

}  // extern "C"
