#!/usr/bin/env bash
# Runs the disk-full cases with the temporary folder on a drive of 30 MB: a tmpfs mounted here
# (as root) and mapped as drive T: of the test's own prefix, on an X display of its own. Where no
# tmpfs can be mounted the run is skipped (exit 77) with the reason.
#   disk_full.sh TEST.exe PREFIX WINE_RUN SCANNER_SIM
set -euo pipefail
exe=$1 prefix=$2 winerun=$3 sim=$4
top=$(cd "$(dirname "$0")/../../.." && pwd)
mnt=$(mktemp -d /tmp/hv-disk-full.XXXXXX)
mounted=0
# The prefix is this script's alone: its wine server (and the desktop bound to this run's display)
# ends with the run, so that the next run's programs never meet a desktop on a display gone.
stop_server() { WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; }
cleanup() {
  stop_server
  rm -f "$prefix/dosdevices/t:"
  [ "$mounted" = 1 ] && umount "$mnt" 2>/dev/null || true
  rmdir "$mnt" 2>/dev/null || true
  if declare -F hv_stop_xvfb >/dev/null; then hv_stop_xvfb || true; fi
}
trap cleanup EXIT
if ! why=$(mount -t tmpfs -o size=30m hv-disk-full "$mnt" 2>&1); then
  echo "disk_full: skipped: cannot mount a 30 MB tmpfs here (${why:-mount failed}; it needs root)"
  exit 77
fi
mounted=1
. "$top/tools/lib/xvfb.sh"
hv_start_xvfb
# This display is the run's own: not the one a test run gave the build its prefix lies in.
unset HV_BUILD_DISPLAYS
stop_server
# The prefix exists before its drive is mapped.
"$winerun" --prefix "$prefix" cmd /c exit 0 >/dev/null 2>&1 || true
[ -d "$prefix/dosdevices" ] || { echo "disk_full: no prefix at $prefix" >&2; exit 1; }
ln -sfn "$mnt" "$prefix/dosdevices/t:"
HV_SCANNER_SIM="$sim" HV_SMALL_DRIVE='T:\' "$winerun" --prefix "$prefix" "$exe"
