# Starts a private Xvfb for this shell and exports DISPLAY; hv_stop_xvfb ends it. An argument
# gives the screen's depth (default 24; 8 is a 256-colour PseudoColor screen).
# Several test runs may start at once on one machine: a display is ours only when its lock file
# names our server (a server that lost the race for a number exits, and the socket it saw was
# the winner's).
hv_start_xvfb() {
  local n owner depth=${1:-24}
  for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "1280x1024x$depth" -nolisten tcp >/dev/null 2>&1 &
    HV_XVFB_PID=$!
    for _ in $(seq 100); do
      kill -0 "$HV_XVFB_PID" 2>/dev/null || break
      owner=$(tr -d ' \n' 2>/dev/null < "/tmp/.X$n-lock" || true)
      if [ "$owner" = "$HV_XVFB_PID" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$HV_XVFB_PID" 2>/dev/null || true; wait "$HV_XVFB_PID" 2>/dev/null || true
  done
  echo "no free X display" >&2; return 1
}
# (Both also under set -e: a server that already ended is no failure.)
hv_stop_xvfb() { { [ -n "${HV_XVFB_PID:-}" ] && kill "$HV_XVFB_PID" 2>/dev/null; } || true; wait "${HV_XVFB_PID:-}" 2>/dev/null || true; }
