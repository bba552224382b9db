// The user's input: the keywords and rules INITGET sets for the next
// request, the GET functions, a menu command's typed text and the box
// around a text.  Every answer follows the input answer rule: the value on
// RTNORM, the typed keyword (or nil) otherwise.
#include "kern/fns/llist.h"
#include "kern/fns/lreal.h"
#include "kern/src/inisym.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsargs.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/lresb.h"
#include "zizezo/oxa/resbuf.h"

namespace {

// ---- arguments ----------------------------------------------------------------------

// An optional prompt: null (the host's own) when absent.
const char* prompt_arg(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  return argc == 1 ? host_chars(host_string_arg(argv[0])) : nullptr;
}

// A base point and a prompt in either order, each at most once.
struct BaseAndPrompt {
  bool has_base = false;
  double base[3] = {0.0, 0.0, 0.0};
  LispObject prompt = NIL;
  const double* base_point() const { return has_base ? base : nullptr; }
  const char* prompt_chars() const { return prompt != NIL ? host_chars(prompt) : nullptr; }
};

BaseAndPrompt base_and_prompt(int argc, LispObject* argv) {
  check_argc(argc, 0, 2);
  BaseAndPrompt args;
  for (int i = 0; i < argc; ++i) {
    LispObject a = argv[i];
    if (stringp(a) && args.prompt == NIL) {
      args.prompt = a;
    } else if (consp(a) && !args.has_base) {
      lads_list_to_point(a, args.base, false);
      args.has_base = true;
    } else {
      bad_type(args.has_base ? "stringp:" : "point:", a);
    }
  }
  return args;
}

// ---- answers --------------------------------------------------------------------------

LispObject answer_or_input(int code, LispObject (*value)(const void*), const void* result) {
  if (!lads_input_answer(code)) return lads_input_result();
  return value(result);
}

LispObject int_value(const void* p) { return make_fixnum(*static_cast<const int*>(p)); }
LispObject real_of(const void* p) { return make_real(*static_cast<const double*>(p)); }
LispObject point_value(const void* p) { return lads_point_to_list(static_cast<const double*>(p), 3); }
LispObject text_value(const void*) { return host_answer_string(); }

// ---- INITGET ----------------------------------------------------------------------------

// (INITGET [bits] [keywords]), in either order: the integer is the bits,
// the string the keywords.
LispObject lisp_initget(int argc, LispObject* argv) {
  check_argc(argc, 0, 2);
  LispObject bits = NIL, keywords = NIL;
  for (int i = 0; i < argc; ++i) {
    LispObject a = argv[i];
    if (fixnump(a) && bits == NIL)
      bits = a;
    else if (stringp(a) && keywords == NIL)
      keywords = a;
    else
      bad_type(bits == NIL ? "fixnump:" : "stringp:", a);
  }
  lads_link_check(false);
  lads_check(ads_initget(bits == NIL ? 0 : fixnum_value(bits), keywords == NIL ? nullptr : host_chars(keywords)));
  return NIL;
}

// ---- the GET functions --------------------------------------------------------------------

LispObject lisp_getint(int argc, LispObject* argv) {
  const char* prompt = prompt_arg(argc, argv);
  lads_link_check(false);
  int value = 0;
  return answer_or_input(ads_getint(prompt, &value), int_value, &value);
}

LispObject lisp_getreal(int argc, LispObject* argv) {
  const char* prompt = prompt_arg(argc, argv);
  lads_link_check(false);
  double value = 0.0;
  return answer_or_input(ads_getreal(prompt, &value), real_of, &value);
}

LispObject lisp_getkword(int argc, LispObject* argv) {
  const char* prompt = prompt_arg(argc, argv);
  lads_link_check(false);
  return answer_or_input(ads_getkword(prompt, host_answer_buffer()), text_value, nullptr);
}

// (GETSTRING [allow-spaces] [prompt]) in any order: the first string is the
// prompt, any other non-nil argument allows spaces in the answer.
LispObject lisp_getstring(int argc, LispObject* argv) {
  LispObject prompt = NIL;
  int allow_spaces = 0;
  for (int i = 0; i < argc; ++i) {
    if (stringp(argv[i]) && prompt == NIL)
      prompt = argv[i];
    else if (argv[i] != NIL)
      allow_spaces = 1;
  }
  lads_link_check(false);
  int code = ads_getstring(allow_spaces, prompt != NIL ? host_chars(prompt) : nullptr, host_answer_buffer());
  return answer_or_input(code, text_value, nullptr);
}

using PointRequest = int (*)(const double*, const char*, double*);

LispObject point_request(const BaseAndPrompt& args, PointRequest host, LispObject (*value)(const void*)) {
  lads_link_check(false);
  double result[3] = {0.0, 0.0, 0.0};
  return answer_or_input(host(args.base_point(), args.prompt_chars(), result), value, result);
}

LispObject lisp_getpoint(int argc, LispObject* argv) {
  return point_request(base_and_prompt(argc, argv), ads_getpoint, point_value);
}

// A corner needs the point of the opposite one.
LispObject lisp_getcorner(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  BaseAndPrompt args = base_and_prompt(argc, argv);
  if (!args.has_base) lisp_error("base point is required");
  return point_request(args, ads_getcorner, point_value);
}

LispObject lisp_getdist(int argc, LispObject* argv) {
  return point_request(base_and_prompt(argc, argv), ads_getdist, real_of);
}
LispObject lisp_getangle(int argc, LispObject* argv) {
  return point_request(base_and_prompt(argc, argv), ads_getangle, real_of);
}
LispObject lisp_getorient(int argc, LispObject* argv) {
  return point_request(base_and_prompt(argc, argv), ads_getorient, real_of);
}

// ---- menus and text boxes ------------------------------------------------------------------

// (ads-menucmd command): nil, or the text the user typed when the host
// answers that the command asked for input.
LispObject lisp_ads_menucmd(LispObject command) {
  host_string_arg(command);
  lads_link_check(false);
  if (ads_menucmd(host_chars(command)) != RTKWORD) return NIL;
  if (ads_getinput(host_answer_buffer()) != RTNORM) return NIL;
  return host_answer_string();
}

// (ads-textbox text-entity): the lower-left and upper-right corners of the
// box around the text; nil when the host cannot say.
LispObject lisp_ads_textbox(LispObject entity) {
  lresb_arg(entity);
  lads_link_check(false);
  double lower_left[3] = {0.0, 0.0, 0.0}, upper_right[3] = {0.0, 0.0, 0.0};
  int code = ads_textbox(lresb_record(entity), lower_left, upper_right);
  if (code == RTERROR || !lads_check(code)) return NIL;
  ListBuilder corners;
  corners.add(lads_point_to_list(lower_left, 3));
  corners.add(lads_point_to_list(upper_right, 3));
  return corners.finish();
}

}  // namespace

LISP_SUBR("INITGET", lisp_initget);
LISP_SUBR("GETINT", lisp_getint);
LISP_SUBR("GETREAL", lisp_getreal);
LISP_SUBR("GETSTRING", lisp_getstring);
LISP_SUBR("GETKWORD", lisp_getkword);
LISP_SUBR("GETPOINT", lisp_getpoint);
LISP_SUBR("GETCORNER", lisp_getcorner);
LISP_SUBR("GETDIST", lisp_getdist);
LISP_SUBR("GETANGLE", lisp_getangle);
LISP_SUBR("GETORIENT", lisp_getorient);
LISP_SUBR("ads-menucmd", lisp_ads_menucmd);
LISP_SUBR("ads-textbox", lisp_ads_textbox);
