// The host's geometry services: coordinate-system transformation, object
// snaps, distances, angles, polar points and intersections.
#include "kern/fns/lreal.h"
#include "kern/src/inisym.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsargs.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/lentity.h"
#include "zizezo/oxa/resbuf.h"

namespace {

// TRANS's FROM and TO arguments as the host takes them: an integer
// names a coordinate system by its two low bits (so 5 is the user's, 4 the world's),
// an entity its object coordinate system (a killed one is passed as it
// is), a point an extrusion direction.
void coordinate_system(LispObject o, resbuf* rb) {
  rb->next = nullptr;
  if (fixnump(o)) {
    rb->type = RT_SHORT;
    rb->value.short_int = static_cast<short>(fixnum_value(o) & 3);
  } else if (lentityp(o)) {
    rb->type = RT_ENTITY;
    handle_name(o, rb->value.name);
  } else if (consp(o) && lads_list_to_point(o, rb->value.point, true) > 0) {
    rb->type = RT_3DPOINT;
  } else {
    bad_type("coordinate system specification:", o);
  }
}

LispObject point3(const double xyz[3]) { return lads_point_to_list(xyz, 3); }

// (TRANS point from to [displacement]): the point in the other system, or
// nil.
LispObject lisp_trans(int argc, LispObject* argv) {
  check_argc(argc, 3, 4);
  double xyz[3];
  lads_list_to_point(argv[0], xyz, false);
  resbuf from{}, to{};
  coordinate_system(argv[1], &from);
  coordinate_system(argv[2], &to);
  int displacement = argc == 4 && argv[3] != NIL ? 1 : 0;
  lads_link_check(false);
  double result[3];
  if (ads_trans(xyz, &from, &to, displacement, result) != RTNORM) return NIL;
  return point3(result);
}

// (OSNAP point modes): the snapped point, or nil.
LispObject lisp_osnap(LispObject point, LispObject modes) {
  double xyz[3];
  lads_list_to_point(point, xyz, false);
  host_string_arg(modes);
  lads_link_check(false);
  double result[3];
  if (ads_osnap(xyz, host_chars(modes), result) != RTNORM) return NIL;
  return point3(result);
}

// (DISTANCE a b): in the XY plane when either point is 2D.  Like ANGLE it
// needs no link: the host only computes.
LispObject lisp_distance(LispObject a, LispObject b) {
  double from[3], to[3];
  int n = lads_list_to_point(a, from, false);
  int m = lads_list_to_point(b, to, false);
  if (n == 2 || m == 2) from[2] = to[2] = 0.0;
  return make_real(ads_distance(from, to));
}

LispObject lisp_angle(LispObject a, LispObject b) {
  double from[3], to[3];
  lads_list_to_point(a, from, false);
  lads_list_to_point(b, to, false);
  return make_real(ads_angle(from, to));
}

// (POLAR point angle distance): a point of as many coordinates as the one
// given.
LispObject lisp_polar(LispObject point, LispObject angle, LispObject distance) {
  double xyz[3];
  int n = lads_list_to_point(point, xyz, false);
  double a = number_value(angle);
  double d = number_value(distance);
  lads_link_check(false);
  double result[3];
  ads_polar(xyz, a, d, result);
  return lads_point_to_list(result, n);
}

// (INTERS a1 a2 b1 b2 [on-segments]): the intersection of the lines, which
// must lie on both segments unless a fifth argument nil says otherwise; in
// the XY plane, and 2D, when any point is 2D; nil when there is none.
LispObject lisp_inters(int argc, LispObject* argv) {
  check_argc(argc, 4, 5);
  double p[4][3];
  bool flat = false;
  for (int i = 0; i < 4; ++i) flat |= lads_list_to_point(argv[i], p[i], false) == 2;
  if (flat)
    for (auto& xyz : p) xyz[2] = 0.0;
  int on_segments = argc == 4 || argv[4] != NIL ? 1 : 0;
  lads_link_check(false);
  double result[3];
  if (ads_inters(p[0], p[1], p[2], p[3], on_segments, result) != RTNORM) return NIL;
  return lads_point_to_list(result, flat ? 2 : 3);
}

}  // namespace

LISP_SUBR("TRANS", lisp_trans);
LISP_SUBR("OSNAP", lisp_osnap);
LISP_SUBR("DISTANCE", lisp_distance);
LISP_SUBR("ANGLE", lisp_angle);
LISP_SUBR("POLAR", lisp_polar);
LISP_SUBR("INTERS", lisp_inters);
