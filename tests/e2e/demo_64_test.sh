#!/usr/bin/env bash
# tools/demo --64 as a user runs it once the builds are there: the demo page scanned by the
# 64-bit twscan.exe through the TWAIN Working Group's 64-bit TWAINDSM.DLL with the 64-bit source
# that setup installed, and the same page by the 32-bit demo (Wine's TWAIN_32.DLL, the 32-bit
# source). Both demos end well and their scan-1.bmp files are byte-identical. Each demo has a
# folder and a Wine prefix of the test's own (wine-run makes wineprefix-demo as a copy of the
# build's wineprefix beside it), so a user's demo and this test never meet.
# The 32-bit page is checked against the simulator's rendering of the job too.
#   demo_64_test.sh SOURCE_DIR WINDOWS_BUILD WINDOWS64_BUILD SCANNER_SIM
# Exit 77 (skipped) with the reason when the 64-bit build or the manager is missing.
set -uo pipefail
top=$1 win=$2 win64=$3 sim=$4

for f in "$win64/bin/twscan.exe" "$win64/bin/HVSCANDS.ds"; do
  [ -f "$f" ] || { echo "SKIP: no $f (build the windows64 preset before the windows one)"; exit 77; }
done
dsm=$top/.deps/twain-dsm/64/TWAINDSM.dll
if [ ! -f "$dsm" ]; then
  echo "SKIP: no $dsm (tools/setup takes it from ../shared/twain-dsm/ or fetches release 2.4.3 from" \
       "the TWAIN Working Group's repository)"
  exit 77
fi
for f in "$win/bin/HVSCANDS-setup.exe" "$win/bin/twscan.exe" "$sim"; do
  [ -f "$f" ] || { echo "FAIL: no $f"; exit 1; }
done

work=$(mktemp -d /tmp/hv-demo-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
ok() { echo "ok   $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# run_demo NAME PREFIX DEMO-OPTIONS...: the demo's pages land in $work/NAME, what it said in
# $work/NAME.out. Bounded far above its time (the twscan run in it has a time-out of 60 s).
run_demo() {
  local name=$1 prefix=$2
  shift 2
  mkdir -p "$work/$name"
  (cd "$work/$name" && HV_DEMO_WINDOWS_BUILD=$win HV_DEMO_WINDOWS64_BUILD=$win64 HV_SCANNER_SIM_OVERRIDE=$sim \
    HV_DEMO_DIR=$work/$name-files HV_DEMO_PREFIX=$prefix timeout 400 "$top/tools/demo" --no-build "$@") \
    >"$work/$name.out" 2>&1
}

for demo in 32 64; do
  if [ "$demo" = 64 ]; then
    run_demo 64 "$win64/wineprefix-demo" --64
    manager="the TWAIN Working Group's 64-bit TWAINDSM.DLL"
  else
    run_demo 32 "$win/wineprefix-demo"
    manager="Wine's TWAIN_32.DLL"
  fi
  rc=$?
  sed 's/^/    /' "$work/$demo.out"
  [ "$rc" = 0 ] && grep -q '^demo: done:' "$work/$demo.out" && ok "the $demo-bit demo ends well" \
    || fail "the $demo-bit demo: exit $rc"
  grep -q "^demo: our source as $manager reports it:" "$work/$demo.out" && ok "$manager lists our source" \
    || fail "$manager does not list our source"
  grep -q '^demo: scan-1.bmp: width=2480 height=3507 pixeltype=2 ' "$work/$demo.out" \
    && ok "the $demo-bit demo's page is A4 300 dpi RGB" || fail "the $demo-bit demo's page: $(grep 'scan-1' "$work/$demo.out")"
done
# The page is the device's: the simulator's rendering of the job (A4 is 4960 x 7014 in 1/600 inch).
"$sim" --render "$work/want.ppm" --mode color --dpi 300 --area 0,0,4960,7014 >/dev/null 2>&1
if convert "$work/32/scan-1.bmp" "ppm:$work/got.ppm" 2>/dev/null && cmp -s "$work/got.ppm" "$work/want.ppm"; then
  ok "the 32-bit demo's page is the device's page"
else
  fail "the 32-bit demo's page is not the device's page"
fi
grep -q 'protocol=2\.4 ' "$work/64.out" && ok "the 64-bit source speaks TWAIN 2 to the manager" \
  || fail "no protocol 2.4 in the 64-bit manager's list"
if [ -s "$work/32/scan-1.bmp" ] && cmp -s "$work/32/scan-1.bmp" "$work/64/scan-1.bmp"; then
  ok "the 64-bit demo's scan-1.bmp is the 32-bit demo's, byte for byte ($(stat -c %s "$work/64/scan-1.bmp") bytes)"
else
  fail "the two scan-1.bmp differ: $(cmp "$work/32/scan-1.bmp" "$work/64/scan-1.bmp" 2>&1 | head -n 1)"
fi

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
