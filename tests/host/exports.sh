#!/bin/sh
# The module exports exactly its three entry points among functions (the
# kernel is hidden), and imports the host functions it calls from the
# process that loads it.
# Usage: exports.sh DIRECTORY-OF-FESK
set -u
module="$1/revazaz.arx"
status=0

# Function symbols: T/t text, W/w weak, i indirect.
defined=$(nm -D --defined-only "$module" | awk 'NF == 3 && $2 ~ /^[TtWwi]$/ { print $3 }' | sort)
expected=$(printf '%s\n' _SetacrxPtp acrxEntryPoint acrxGetApiVersion | sort)
if [ "$defined" != "$expected" ]; then
  echo "FAIL: exported functions differ from the three entry points:"
  printf '%s\n' "$defined"
  status=1
fi

undefined=$(nm -D --undefined-only "$module" | awk '{ print $NF }')
for f in acrxUnlockApplication ads_prompt ads_getappname ads_exit; do
  if ! printf '%s\n' "$undefined" | grep -qx "$f"; then
    echo "FAIL: $f is not imported from the host"
    status=1
  fi
done
exit "$status"
