#!/usr/bin/env bash
# tools/wine-run gives every program a desktop on the program's own display: run with no display
# of the caller's (a private Xvfb for that run alone), then at once on one display, then on
# another while the prefix's server still runs, a program that shows a window works each time.
# The prefix is this test's alone (made on first use).
#   wine_run_display.sh PROBE.exe PREFIX WINE_RUN
set -euo pipefail
trap 'echo "FAIL: stopped at line $LINENO"' ERR
probe=$1 prefix=$2 wine_run=$3
top=$(cd "$(dirname "$wine_run")/.." && pwd)

WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
WINEPREFIX=$prefix wineserver -w 2>/dev/null || true
if [ ! -f "$prefix/.hv-ready" ]; then
  DISPLAY= "$wine_run" --prefix "$prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  [ -f "$prefix/.hv-ready" ] || { echo "FAIL: no Wine prefix at $prefix"; exit 1; }
fi
rm -f "$prefix/.hv-display"

. "$top/tools/lib/xvfb.sh"
pids=()
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
hv_start_xvfb; pids+=("$HV_XVFB_PID"); first=$DISPLAY
hv_start_xvfb; pids+=("$HV_XVFB_PID"); second=$DISPLAY

failures=0
probe_on() {  # probe_on WHAT DISPLAY (empty: none)
  local out rc=0
  out=$(env -u CTEST_RESOURCE_GROUP_COUNT DISPLAY="$2" "$wine_run" --prefix "$prefix" "$probe" </dev/null 2>&1) || rc=$?
  out=$(printf '%s' "$out" | tr -d '\r')
  if [ "$rc" = 0 ] && [ "$out" = "window shown" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1 (exit $rc): $out"
    failures=$((failures + 1))
  fi
}
probe_on "no display of the caller's: a private one" ""
probe_on "then at once on a display" "$first"
probe_on "again on it, the server still up" "$first"
probe_on "on another display while that server runs" "$second"
n=${second#:}
[ "$(cat "$prefix/.hv-display" 2>/dev/null)" = "$second@$(tr -d ' \n' < "/tmp/.X$n-lock")" ] ||
  { echo "FAIL the desktop is not bound to $second: $(cat "$prefix/.hv-display" 2>/dev/null)"; failures=$((failures + 1)); }

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
