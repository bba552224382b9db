#!/bin/sh
# The AutoLISP drawing cases (tests/cases/fesk/drawing/) through fesk, on
# the plan that ezdxf writes: each case file runs on a fresh copy and saves
# it with -o; a drawing only read comes back byte for byte, the ones the
# cases changed pass ezdxf's checks (plan_check.py) and fesk reads them back
# (saved/NAME.cases).  Then handles killed from the system's own dialect,
# used from AutoLISP.
# Usage: drawing-cases.sh DIRECTORY-OF-FESK
set -u
fesk="$(cd "$1" && pwd)/fesk"
. "$(dirname "$0")/lib.sh"
cases=$(cd "$(dirname "$0")/../cases/fesk/drawing" && pwd)
python=/usr/bin/python3

# run_cases DRAWING OUT CASES: the case file on the drawing, saved to OUT.
run_cases() {
  out=$(cd "$work" && "$fesk" "$1" -o "$2" --cases "$3" 2>&1) || fail "$3 on $1: $out"
}

$python "$cases/plan.py" "$work/plan.dxf" || fail "ezdxf did not write the plan"
for name in read select; do
  run_cases plan.dxf "$name.dxf" "$cases/$name.cases"
  cmp -s "$work/plan.dxf" "$work/$name.dxf" || fail "$name.cases changed the drawing"
done
for name in make change; do
  run_cases plan.dxf "$name.dxf" "$cases/$name.cases"
  check=$($python "$cases/plan_check.py" "$name" "$work/$name.dxf" 2>&1) || fail "$name.dxf: $check"
  run_cases "$name.dxf" "$name-again.dxf" "$cases/saved/$name.cases"
done

# A killed entity handle and a freed selection set, used from AutoLISP:
# the module's messages.
kill_entity='(set (al-symbol "DEAD") (let ((e (ENTNEXT))) (_lentity-kill e) e))'
kill_set='(set (al-symbol "FREED") (let ((s (ads-ssget "X" nil nil nil))) (_lselset-kill s) s))'
for use in '(entget dead)' '(entdel dead)' '(entnext dead)' '(entupd dead)' '(ssadd dead)' '(xdroom dead)'; do
  expect 1 "; error: invalid entity name: #<lentity  ****:****>" "$fesk" "$work/plan.dxf" -x "$kill_entity" -e "$use"
done
# in an entity list it is no group the host can be given
for use in '(entmod (list (cons -1 dead) (quote (8 . "X"))))' '(ssget "X" (list (cons -1 dead)))'; do
  expect 1 "; error: bad DXF group: (-1 . #<lentity  ****:****>)" "$fesk" "$work/plan.dxf" -x "$kill_entity" -e "$use"
done
for use in '(sslength freed)' '(ssname freed 0)' '(ssadd (entnext) freed)' '(ssdel (entnext) freed)' \
  '(ssmemb (entnext) freed)' '(ssnamex freed)' '(sssetfirst nil freed)'; do
  expect 1 "; error: invalid selection set: #<lselset  ****:****>" "$fesk" "$work/plan.dxf" -x "$kill_set" -e "$use"
done
expect 0 "ENAME" "$fesk" "$work/plan.dxf" -x "$kill_entity" -e '(type dead)'
exit "$status"
