// The graphics area: redrawing entities, temporary vectors and the raw
// input events of the pointing device and the keyboard.
#include "kern/fns/llist.h"
#include "kern/src/inisym.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsargs.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/lentity.h"
#include "zizezo/oxa/lresb.h"
#include "zizezo/oxa/resbuf.h"

namespace {

// The mode REDRAW uses without one: show the entity (or the whole view)
// again.
constexpr int REDRAW_SHOW = 1;

// (REDRAW [entity [mode]]): the entity may be killed, the host decides what
// it shows then; without one the view is redrawn.  What the host answers
// does not matter to the caller.
LispObject lisp_redraw(int argc, LispObject* argv) {
  check_argc(argc, 0, 2);
  std::int32_t name[2] = {0, 0};
  if (argc >= 1) {
    if (!lentityp(argv[0])) bad_type("lentityp", argv[0]);
    handle_name(argv[0], name);
  }
  int mode = argc == 2 ? host_int_arg(argv[1]) : REDRAW_SHOW;
  lads_link_check(false);
  ads_redraw(argc >= 1 ? name : nullptr, mode);
  return NIL;
}

// (ads-grvecs vectors [matrix]): the vector list drawn, transformed by the
// matrix when one is given.
LispObject lisp_ads_grvecs(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject vectors = lresb_arg(argv[0]);
  ads_matrix transform;
  if (argc == 2) lads_list_to_matrix(argv[1], &transform[0][0], false);
  lads_link_check(false);
  lads_check(ads_grvecs(lresb_record(vectors), argc == 2 ? transform : nullptr));
  return NIL;
}

// Bit 0 of GRREAD's flags: report the cursor's moves.
constexpr int TRACK_CURSOR = 1;

// (GRREAD [track [flags [cursor]]]): (kind value) of the next input event.
// The cursor type goes in the variable the host answers the kind through.
LispObject lisp_grread(int argc, LispObject* argv) {
  check_argc(argc, 0, 3);
  int flags = argc >= 2 ? host_int_arg(argv[1]) : 0;
  if (argc >= 1 && argv[0] != NIL) flags |= TRACK_CURSOR;
  int kind = argc == 3 ? host_int_arg(argv[2]) : 0;
  lads_link_check(false);
  RbScratch event;
  lads_check(ads_grread(flags, &kind, &event.rb));
  ListBuilder answer;
  answer.add(make_fixnum(kind));
  answer.add(lads_rb_to_value(&event.rb, NIL, RB_TABLE_PLAIN));
  return answer.finish();
}

}  // namespace

LISP_SUBR("REDRAW", lisp_redraw);
LISP_SUBR("ads-grvecs", lisp_ads_grvecs);
LISP_SUBR("GRREAD", lisp_grread);
