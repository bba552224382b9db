// The host's unit services: distances and angles to and from text in the
// drawing's units, unit conversion and wild-card matching.
#include "kern/fns/lreal.h"
#include "kern/src/inisym.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsargs.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/resbuf.h"

namespace {

// The host takes the drawing's own setting for a mode or precision of -1.
constexpr int DRAWING_SETTING = -1;

// An optional mode argument within lo .. hi, or the drawing's setting when
// absent; out of range: "bad argument value: MESSAGE n".
int mode_arg(int argc, LispObject* argv, int i, int lo, int hi, const char* message) {
  if (argc <= i) return DRAWING_SETTING;
  std::int32_t mode = host_int_arg(argv[i]);
  if (mode < lo || mode > hi) bad_value(message, argv[i]);
  return mode;
}

// An optional precision of 0 or more, or the drawing's setting when absent.
int precision_arg(int argc, LispObject* argv, int i, const char* message) {
  if (argc <= i) return DRAWING_SETTING;
  std::int32_t precision = host_int_arg(argv[i]);
  if (precision < 0) bad_value(message, argv[i]);
  return precision;
}

// Distance modes: scientific, decimal, engineering, architectural,
// fractional.  Angle modes: degrees, degrees-minutes-seconds, grads,
// radians, surveyor's units.
constexpr int DISTANCE_MODE_MIN = 1, DISTANCE_MODE_MAX = 5;
constexpr int ANGLE_MODE_MIN = 0, ANGLE_MODE_MAX = 4;

// (RTOS number [mode [precision]]): a host that cannot format the number
// is an error, as the text is what the caller asked for.
LispObject lisp_rtos(int argc, LispObject* argv) {
  check_argc(argc, 1, 3);
  double value = number_value(argv[0]);
  int mode = mode_arg(argc, argv, 1, DISTANCE_MODE_MIN, DISTANCE_MODE_MAX, "rtos mode:");
  int precision = precision_arg(argc, argv, 2, "rtos prec:");
  lads_link_check(false);
  int code = ads_rtos(value, mode, precision, host_answer_buffer());
  if (code != RTNORM) lisp_error("ads error, retcode:", make_fixnum(code));
  return host_answer_string();
}

// (ANGTOS angle [mode [precision]]): the text, or nil.
LispObject lisp_angtos(int argc, LispObject* argv) {
  check_argc(argc, 1, 3);
  double angle = number_value(argv[0]);
  int mode = mode_arg(argc, argv, 1, ANGLE_MODE_MIN, ANGLE_MODE_MAX, "angtos mode:");
  int precision = precision_arg(argc, argv, 2, "angtos prec:");
  lads_link_check(false);
  if (ads_angtos(angle, mode, precision, host_answer_buffer()) != RTNORM) return NIL;
  return host_answer_string();
}

using TextToReal = int (*)(const char*, int, double*);

// (F text [mode]): the real the text stands for, or nil.
LispObject text_to_real(int argc, LispObject* argv, TextToReal host, int lo, int hi, const char* message) {
  check_argc(argc, 1, 2);
  LispObject text = host_string_arg(argv[0]);
  int mode = mode_arg(argc, argv, 1, lo, hi, message);
  lads_link_check(false);
  double value = 0.0;
  if (host(host_chars(text), mode, &value) != RTNORM) return NIL;
  return make_real(value);
}

LispObject lisp_distof(int argc, LispObject* argv) {
  return text_to_real(argc, argv, ads_distof, DISTANCE_MODE_MIN, DISTANCE_MODE_MAX, "distof mode:");
}
LispObject lisp_angtof(int argc, LispObject* argv) {
  return text_to_real(argc, argv, ads_angtof, ANGLE_MODE_MIN, ANGLE_MODE_MAX, "angtof mode:");
}

// (CVUNIT value from to): a number converts as one value, a point
// coordinate by coordinate with the same units; the first coordinate the
// host does not convert makes the answer nil.
LispObject lisp_cvunit(LispObject value, LispObject from, LispObject to) {
  double xyz[3];
  int n = 1;
  if (consp(value))
    n = lads_list_to_point(value, xyz, false);
  else
    xyz[0] = number_value(value);
  host_string_arg(from);
  host_string_arg(to);
  lads_link_check(false);
  double converted[3];
  for (int i = 0; i < n; ++i)
    if (ads_cvunit(xyz[i], host_chars(from), host_chars(to), &converted[i]) != RTNORM) return NIL;
  return consp(value) ? lads_point_to_list(converted, n) : make_real(converted[0]);
}

// (WCMATCH text pattern): T when the text matches, else nil.
LispObject lisp_wcmatch(LispObject text, LispObject pattern) {
  host_string_arg(text);
  host_string_arg(pattern);
  lads_link_check(false);
  return ads_wcmatch(host_chars(text), host_chars(pattern)) == RTNORM ? T : NIL;
}

}  // namespace

LISP_SUBR("RTOS", lisp_rtos);
LISP_SUBR("ANGTOS", lisp_angtos);
LISP_SUBR("DISTOF", lisp_distof);
LISP_SUBR("ANGTOF", lisp_angtof);
LISP_SUBR("CVUNIT", lisp_cvunit);
LISP_SUBR("WCMATCH", lisp_wcmatch);
