# The X display a test run gave the Windows build that a Wine prefix belongs to: tools/test gives
# each build a display of its own (HV_BUILD_DISPLAYS: "BUILD_DIR=DISPLAY ..."), so that what one
# build's tests show never takes the focus or the pointer from the other's. DISPLAY stays as it
# is for a prefix outside those builds.
hv_use_build_display() {
  local pair build
  [ -n "${HV_BUILD_DISPLAYS:-}" ] || return 0
  build=$(cd "$(dirname "$1")" 2>/dev/null && pwd -P) || return 0
  for pair in $HV_BUILD_DISPLAYS; do
    if [ "${pair%%=*}" = "$build" ]; then export DISPLAY="${pair#*=}"; return 0; fi
  done
}
