// The test host: what the kernel wrote on the host's command line, and the
// answers the host gives, scriptable from a test.
#pragma once
#include <array>
#include <string>
#include <vector>

struct resbuf;

namespace testhost {

// Everything written with ads_prompt / ads_fail since the last clear; the
// prompt output also holds what ads_printf wrote when it answered RTNORM.
const std::string& prompt_output();
const std::string& fail_output();
// The text of each ads_printf call since the last clear, whatever it
// answered.  The command line's text is not a request: ads_printf, like
// ads_prompt, does not appear in calls().
const std::vector<std::string>& printf_calls();
void clear();

// The statuses passed to ads_exit since the last clear, oldest first.
const std::vector<int>& exit_statuses();

// Answers of the scripted host functions.
void set_appname(const char* name);
void set_funcode(int code);
void set_usrbrk(int value);

// Scripted result codes: the next calls of the host function named answer
// the codes given, oldest first; with none left it answers RTNORM.  clear()
// forgets them.
void answer(const std::string& function, std::vector<int> codes);
int next_answer(const std::string& function);

// What the host functions were called with since the last clear, one line
// per call: the function's name, then its arguments separated by blanks.
const std::vector<std::string>& calls();
void record(const std::string& line);

// The text a host function writes into the caller's answer buffer
// (ads_getinput, ads_findfile, ads_agetenv, ads_agetcfg); "" unless set.
void set_text(const std::string& function, const std::string& text);
const std::string& text(const std::string& function);

// The chain ads_getargs answers (the test's own; nullptr for none).
void set_args(struct ::resbuf* chain);
// The names ads_loaded and ads_arxloaded answer, as a new chain of STR
// records each time (nothing: a null chain).
void set_names(const std::string& function, std::vector<std::string> names);
// What ads_getvar writes: the record type and its value (a SHORT's number,
// or a STR copied from text("ads_getvar")).  ads_getfiled writes a record
// of the type given (STR: a copy of text("ads_getfiled")).
void set_getvar(short type, int value);
void set_getfiled_type(short type);

// ---- the drawing services ------------------------------------------------------
//
// A host function that answers a name writes the next one scripted for it,
// or, with none left, the name (0x10, n) for its nth name since the last
// clear.  Calls record names as "1a:2" (hexadecimal words).
void give_names(const std::string& function, std::vector<std::array<int, 2>> names);
// The chain a host function answers next (the test's, made with
// ads_newrb; the module releases it); with none given it answers none.
// ads_ssgetfirst answers the chains of "ads_ssgetfirst gripped" and
// "ads_ssgetfirst picked"; ads_nentsel and ads_nentselp the container
// chain given for them.
void give_chain(const std::string& function, struct ::resbuf* chain);
// The number ads_sslength, ads_xdroom and ads_xdsize write (0 unless set).
void set_count(const std::string& function, int value);
// A host with room for limit selection sets at a time (0: no limit, the
// default): ads_ssadd without a set and ads_ssget take a set, ads_ssfree
// gives one back, and with none left they answer RTERROR with ERRNO 3.
// ERRNO is then the host's variable: ads_setvar sets it, ads_getvar
// reads it.
void set_selset_limit(int limit);
int live_selsets();

// ---- commands, units, geometry and input ------------------------------------------
//
// Reals and points a host function writes (or answers), oldest first; with
// none left it writes 0.0 (a point 0, 0, 0).  ads_cvunit, ads_distof,
// ads_angtof, ads_getreal, ads_getdist, ads_getangle, ads_getorient,
// ads_distance and ads_angle take reals; ads_trans, ads_osnap, ads_polar,
// ads_inters, ads_getpoint, ads_getcorner, ads_grread (a POINT record) and
// ads_textbox (two points a call) take points.  ads_getint writes
// count("ads_getint"), ads_grread's input kind is count("ads_grread"); the
// texts of ads_rtos, ads_angtos, ads_getstring and ads_getkword are
// text(function).  ads_invoke and ads_getsym answer the chain given with
// give_chain; ads_putsym keeps the chain it gets (the caller's, not
// released) and records its record types.
void give_reals(const std::string& function, std::vector<double> values);
void give_points(const std::string& function, std::vector<std::array<double, 3>> points);
double next_real(const std::string& function);
std::array<double, 3> next_point(const std::string& function);
// A record's type and value as calls show it: "STR:text", "SHORT:5",
// "POINT:1,2", "3DPOINT:1,2,3", "REAL:1.5", "ENTITY:1a:2", "SELSET:...",
// "LB", "LE", or the type number for the others.
std::string record_text(const struct ::resbuf* rb);

// What the test host's own functions use.
std::array<int, 2> next_name(const std::string& function);
struct ::resbuf* take_chain(const std::string& function);
int count(const std::string& function);
int new_selset(const std::string& function, int result[2]);
void free_selset(const int name[2]);
bool errno_modelled();
int& errno_var();

}  // namespace testhost
