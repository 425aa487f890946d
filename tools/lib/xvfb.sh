# Starts a private Xvfb for this shell and exports DISPLAY; hv_stop_xvfb ends it.
hv_start_xvfb() {
  local n
  for n in $(seq 90 190); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    HV_XVFB_PID=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$HV_XVFB_PID" 2>/dev/null; then export DISPLAY=":$n"; return 0; fi
  done
  echo "no free X display" >&2; return 1
}
hv_stop_xvfb() { [ -n "${HV_XVFB_PID:-}" ] && kill "$HV_XVFB_PID" 2>/dev/null; wait "${HV_XVFB_PID:-}" 2>/dev/null || true; }
