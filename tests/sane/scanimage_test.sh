#!/usr/bin/env bash
# The SANE backend as front ends use it: scanimage (and saned with the net backend) against
# scanner-sim, through the dll backend loading the freshly built library from the build folder
# (SANE_CONFIG_DIR with a dll.conf naming hvq72, LD_LIBRARY_PATH with the library's folder).
#   scanimage_test.sh GROUP SCANNER_SIM PNM_SAME LIBRARY_DIR SANE_CLIENT BUILD_DIR
# GROUP: pages (areas), pages-glass (the whole glass, A3), feeder, faults, list-config, list-search, saned, client (our own front end:
# options, non-blocking reads, cancel), install (cmake --install and the Debian package). Exit 77 (skipped) with a
# reason when the group cannot run here (no namespaces, no saned).
set -uo pipefail

group=$1 sim=${HV_SCANNER_SIM_OVERRIDE:-$2} pnm_same=$3 libdir=$4 client=$5 build=$6

for tool in scanimage "$sim" "$pnm_same"; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

# Everything of this run in one folder; every simulator on an address of its own in 127/8.
work=$(mktemp -d /tmp/hv-sane.XXXXXX)
sim_pids=()
cleanup() {
  for p in "${sim_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "${saned_pid:-}" ] && kill "$saned_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
ok() { echo "ok   $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# A random address per run, so that runs of other build folders never meet this one.
base="127.$((RANDOM % 200 + 30)).$((RANDOM % 250 + 1))"
next_host=1
sim_address=""
start_sim() {  # start_sim NAME SIM-OPTIONS...: a simulator on the next address, in $sim_address
  local name=$1; shift
  sim_address="$base.$next_host"; next_host=$((next_host + 1))
  "$sim" --listen "$sim_address:4567" --no-discovery --lifetime 600 --log "$work/$name.log" "$@" \
    >"$work/$name.out" 2>&1 &
  sim_pids+=($!)
  for _ in $(seq 400); do grep -q '^ready' "$work/$name.out" 2>/dev/null && return 0; sleep 0.05; done
  echo "FAIL: simulator $name did not start"; cat "$work/$name.out"; exit 1
}

# The configuration folder of the dll backend: only our backend, and hvq72.conf as given.
conf=$work/etc
mkdir -p "$conf/dll.d"
echo hvq72 > "$conf/dll.conf"
write_conf() { printf '%s\n' "$@" > "$conf/hvq72.conf"; }
write_conf "search off"
export SANE_CONFIG_DIR=$conf LD_LIBRARY_PATH=$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}

# A front end that hangs is a failure, not a stuck test: every run is bounded far above the
# time-outs it meets (5 s in the faults group, where the device falls silent on purpose).
scan() { timeout 120 scanimage "$@"; }

mm_units() { awk -v mm="$1" 'BEGIN { printf "%d", int(mm * 600 / 25.4 + 0.5) }'; }

case $group in
pages | pages-glass)
  start_sim pages
  dev=hvq72:$sim_address
  # mode render-mode dpi area-mm (l t x y, or "glass") extra-options render-extra
  if [ "$group" = pages ]; then cases=$(cat <<'CASES'
Color    color 300 0 0 210 297 - -
Gray     gray  300 0 0 210 297 - -
Halftone photo 150 0 0 210 297 - -
Halftone photo 300 0 0 210 297 - -
Halftone photo 600 0 0 210 297 - -
Lineart  text  150 0 0 210 297 - -
Color    color 300 25.4 50.8 101.6 76.2 - -
Lineart  text  600 10 10 101.73 50 - -
Halftone photo 600 3.3 7.1 77.7 66.6 - -
Gray     gray  150 12.7 12.7 50.8 25.4 --brightness_60 --brightness_8
Color    color 300 0 0 210 297 --preview=yes -
CASES
); else cases=$(cat <<'CASES'
Color    color 150 glass - - - - -
Gray     gray  150 glass - - - - -
Lineart  text  300 glass - - - - -
Lineart  text  600 glass - - - - -
Color    color 150 0 0 297 420 - -
Lineart  text  600 0 0 297 420 - -
CASES
); fi
  check_pages() {  # check_pages CASES: each line's scan byte for byte against its render
  while read -r mode rmode dpi l t x y extra rextra; do
    [ -z "$mode" ] && continue
    name="$mode $dpi dpi area $l,$t,$x,$y ${extra//_/ }"
    args=(--mode "$mode" --resolution "$dpi" --format=pnm)
    rargs=(--mode "$rmode" --dpi "$dpi")
    if [ "$l" != glass ]; then
      args+=(-l "$l" -t "$t" -x "$x" -y "$y")
      L=$(mm_units "$l") T=$(mm_units "$t")
      W=$(( $(mm_units "$(awk -v a="$l" -v b="$x" 'BEGIN { print a + b }')") - L ))
      H=$(( $(mm_units "$(awk -v a="$t" -v b="$y" 'BEGIN { print a + b }')") - T ))
      rargs+=(--area "$L,$T,$W,$H")
    fi
    [ "$extra" != - ] && args+=(${extra//_/ })
    [ "$rextra" != - ] && rargs+=(${rextra//_/ })
    if [[ " ${args[*]} " == *" --preview=yes "* ]]; then rargs=(--mode "$rmode" --dpi 50 "${rargs[@]:4}"); fi
    out=$work/scan.pnm want=$work/want.pnm
    if ! scan -d "$dev" "${args[@]}" >"$out" 2>"$work/scan.err"; then
      fail "$name: scanimage failed: $(tail -n 2 "$work/scan.err")"; continue
    fi
    "$sim" --render "$want" "${rargs[@]}" >/dev/null 2>&1 || { fail "$name: render failed"; continue; }
    if "$pnm_same" "$out" "$want" 2>"$work/cmp.err"; then ok "$name"; else fail "$name: $(cat "$work/cmp.err")"; fi
  done <<<"$1"
  }
  check_pages "$cases"
  if [ "$group" = pages ]; then
    # hvq72.conf's colour-600: Color and Gray offer 600 dpi as well (by default only the bi-level
    # modes do, as the dialog's lists), and those scans are the device's pages too.
    resolutions() { scanimage -d "$dev" --mode "$1" -A 2>/dev/null | sed -nE 's/^ +--resolution .*\|(150\|[0-9|]+)dpi.*/\1/p'; }
    for m in Color Gray; do
      [ "$(resolutions $m)" = "150|300" ] && ok "$m offers 150 and 300 dpi by default" || fail "$m by default: $(resolutions $m)"
    done
    write_conf "search off" "colour-600 on"
    for m in Color Gray Lineart; do
      [ "$(resolutions $m)" = "150|300|600" ] && ok "$m offers 600 dpi with colour-600" || fail "$m with colour-600: $(resolutions $m)"
    done
    check_pages "$(cat <<'CASES'
Color    color 600 0 0 210 297 - -
Gray     gray  600 0 0 210 297 - -
Color    color 600 3.3 7.1 77.7 66.6 - -
Gray     gray  600 12.7 12.7 50.8 25.4 --brightness_-40 --brightness_3
CASES
)"
    write_conf "search off"
  fi
  # The parameters are those of the image the scan gives: scanimage checks the bytes it read
  # against them, and a lineart row past its last pixel is cleared.
  ;;

feeder)
  # Three sheets one-sided: three pages, the sheets in order, then the empty feeder.
  start_sim adf --sheets 3
  dev=hvq72:$sim_address
  if scan -d "$dev" --batch="$work/page%d.pnm" --source ADF --mode Gray --resolution 150 -x 210 -y 297 \
      >"$work/batch.out" 2>&1; then ok "batch of the feeder ends well"; else fail "batch: $(tail -n 3 "$work/batch.out")"; fi
  grep -q "3 pages scanned" "$work/batch.out" && ok "three pages scanned" || fail "not three pages: $(tail -n 2 "$work/batch.out")"
  [ ! -e "$work/page4.pnm" ] && ok "no fourth page" || fail "a fourth page"
  for k in 1 2 3; do
    "$sim" --render "$work/want$k.pnm" --mode gray --dpi 150 --area 0,0,4961,7016 --sheet "$k" --side front >/dev/null 2>&1
    if "$pnm_same" "$work/page$k.pnm" "$work/want$k.pnm" 2>"$work/cmp.err"; then ok "page $k is sheet $k"; else fail "page $k: $(cat "$work/cmp.err")"; fi
  done
  scan -d "$dev" --source ADF --format=pnm >/dev/null 2>"$work/empty.err"
  grep -q "Document feeder out of documents" "$work/empty.err" && ok "empty feeder: NO_DOCS" || fail "empty feeder: $(cat "$work/empty.err")"
  # Two sheets two-sided: front and back of each.
  start_sim duplex --sheets 2 --duplex-unit
  dev=hvq72:$sim_address
  scanimage -d "$dev" -A 2>/dev/null | grep -q "ADF Duplex" && ok "ADF Duplex offered with the unit" || fail "no ADF Duplex"
  scan -d "$dev" --batch="$work/side%d.pnm" --source "ADF Duplex" --mode Lineart --resolution 300 -x 100 -y 100 \
    >"$work/duplex.out" 2>&1
  grep -q "4 pages scanned" "$work/duplex.out" && ok "four sides scanned" || fail "duplex: $(tail -n 2 "$work/duplex.out")"
  n=1
  for k in 1 2; do for side in front back; do
    "$sim" --render "$work/wside$n.pnm" --mode text --dpi 300 --area 0,0,2362,2362 --sheet "$k" --side "$side" >/dev/null 2>&1
    if "$pnm_same" "$work/side$n.pnm" "$work/wside$n.pnm" 2>"$work/cmp.err"; then ok "side $n is sheet $k $side"; else fail "side $n: $(cat "$work/cmp.err")"; fi
    n=$((n + 1))
  done; done
  start_sim plain
  scanimage -d "hvq72:$sim_address" -A 2>/dev/null | grep -q "ADF Duplex" && fail "ADF Duplex without the unit" || ok "no ADF Duplex without the unit"
  ;;

faults)
  write_conf "search off" "timeout 5000"
  # simulator options | the scanimage message of the SANE status | what
  while IFS='|' read -r options message what; do
    [ -z "$options" ] && continue
    start_sim fault $options
    scan -d "hvq72:$sim_address" --mode Color --resolution 150 -x 100 -y 100 --format=pnm >"$work/f.pnm" 2>"$work/f.err"
    rc=$?
    if [ "$rc" -ne 0 ] && grep -q "$message" "$work/f.err"; then
      ok "$what: $message"
    else
      fail "$what: exit $rc, wanted \"$message\": $(tr '\n' ' ' <"$work/f.err")"
    fi
    kill "${sim_pids[-1]}" 2>/dev/null
  done <<'CASES'
--status 1|Document feeder jammed|status jam
--status 2|Error during device I/O|status machine error
--status 3|Device busy|status busy
--jam|Document feeder jammed|condition jam
--busy|Device busy|busy greeting
--hello 040002|Error during device I/O|bad greeting
--accept 040201|Error during device I/O|bad acceptance
--backlog-full|Error during device I/O|connect never completes
--drop-after 300000|Error during device I/O|connection dropped during the scan
--stall-after 300000|Error during device I/O|device falls silent during the scan
--short-reply 0x09|Error during device I/O|short status reply
--short-reply 0x0b|Error during device I/O|short geometry reply
--short-reply 0x0e|Error during device I/O|short read header
--read-status 1|Error during device I/O|read header with status 1
--read-status 1 --fault-read 3|Error during device I/O|read header with status 1 mid-page
--read-header-extra 100 --fault-read 2|Error during device I/O|header announces more than follows
--read-header-short 100 --fault-read 2|Error during device I/O|header announces less than follows
--geometry 0,0,0,0|Error during device I/O|empty geometry
--geometry 200,100,300,100|Error during device I/O|image wider than its raw lines
--trickle 20|Error during device I/O|a read reply trickling past the time-out
CASES
  # Ctrl-C during a slow scan: scanimage's handler cancels, the device's scan is aborted, and
  # scanimage ends instead of waiting for the page.
  start_sim slow --rate 1000000
  # (Not under timeout(1), which would pass the signal on a second time, and scanimage takes a
  # second one as "abort at once".)
  scanimage -d "hvq72:$sim_address" --mode Color --resolution 150 -x 210 -y 297 --format=pnm \
    >"$work/slow.pnm" 2>"$work/slow.err" &
  scan_pid=$!
  for _ in $(seq 400); do grep -q '^CMD_READ_DATA' "$work/slow.log" 2>/dev/null && break; sleep 0.05; done
  kill -INT "$scan_pid"
  for _ in $(seq 600); do kill -0 "$scan_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$scan_pid" 2>/dev/null; then kill -KILL "$scan_pid"; fi
  wait "$scan_pid"
  rc=$?
  [ "$rc" -ne 137 ] && [ "$rc" -ne 0 ] && ok "Ctrl-C ends the scan (exit $rc)" || fail "Ctrl-C: exit $rc $(cat "$work/slow.err")"
  for _ in $(seq 100); do grep -q '^CMD_ABORT_SCAN' "$work/slow.log" && break; sleep 0.05; done
  grep -q '^CMD_ABORT_SCAN' "$work/slow.log" && ok "the device's scan was aborted" || fail "no CMD_ABORT_SCAN in the log"
  # The debug output of SANE_DEBUG_HVQ72.
  start_sim debug
  SANE_DEBUG_HVQ72=3 scan -d "hvq72:$sim_address" --mode Gray --resolution 150 -x 20 -y 20 --format=pnm >/dev/null 2>"$work/debug.err"
  grep -q '^\[hvq72\] parameters: dpi 150 mode 2' "$work/debug.err" && ok "SANE_DEBUG_HVQ72=3 shows the operations" \
    || fail "no debug output: $(head -c 400 "$work/debug.err")"
  scan -d "hvq72:$sim_address" --mode Gray --resolution 150 -x 20 -y 20 --format=pnm >/dev/null 2>"$work/quiet.err"
  grep -q '^\[hvq72\]' "$work/quiet.err" && fail "debug output without SANE_DEBUG_HVQ72" || ok "quiet without SANE_DEBUG_HVQ72"
  ;;

list-config)
  start_sim listed
  write_conf "# two devices by the file" "search off" "net $sim_address   # the simulator" "net 127.0.0.1:4999"
  scan -L >"$work/list.out" 2>&1
  grep -q "device \`hvq72:$sim_address' is a HALDEN VIRKOSA Q72 PCL multi-function peripheral" "$work/list.out" \
    && ok "the configured simulator is listed" || fail "not listed: $(cat "$work/list.out")"
  grep -q "device \`hvq72:127.0.0.1:4999'" "$work/list.out" && ok "a configured port stays in the name" || fail "port: $(cat "$work/list.out")"
  # The name as listed opens the device, and so does "hvq72:ADDRESS:PORT".
  scan -d "hvq72:$sim_address:4567" --mode Lineart --resolution 150 -x 20 -y 20 --format=pnm >"$work/l.pnm" 2>"$work/l.err" \
    && ok "hvq72:ADDRESS:PORT opens" || fail "open by port: $(cat "$work/l.err")"
  scan -d "hvq72:bad name!" >/dev/null 2>"$work/bad.err"
  grep -q "Invalid argument" "$work/bad.err" && ok "a bad name is refused" || fail "bad name: $(cat "$work/bad.err")"
  ;;

saned)
  command -v saned >/dev/null || { echo "SKIP: saned is missing"; exit 77; }
  start_sim served
  dev=hvq72:$sim_address
  # The server's side: saned on an address of its own, the hvq72 backend behind it.
  server=$base.250
  echo "127.0.0.0/8" > "$conf/saned.conf"
  saned -l -e -d 1 -b "$server" >"$work/saned.out" 2>&1 &
  saned_pid=$!
  for _ in $(seq 300); do
    (exec 3<>"/dev/tcp/$server/6566") 2>/dev/null && break
    sleep 0.1
  done
  (exec 3<>"/dev/tcp/$server/6566") 2>/dev/null || { echo "FAIL: saned does not listen"; cat "$work/saned.out"; exit 1; }
  # The client's side: only the net backend, pointed at that saned.
  client=$work/client
  mkdir -p "$client/dll.d"
  echo net > "$client/dll.conf"
  printf 'connect_timeout = 30\n%s\n' "$server" > "$client/net.conf"
  for mode in Color Lineart; do
    scan -d "$dev" --mode "$mode" --resolution 300 -l 10 -t 20 -x 120 -y 90 --format=pnm >"$work/direct.pnm" 2>"$work/d.err" \
      || fail "direct $mode scan: $(cat "$work/d.err")"
    SANE_CONFIG_DIR=$client scan -d "net:$server:$dev" --mode "$mode" --resolution 300 -l 10 -t 20 -x 120 -y 90 \
      --format=pnm >"$work/net.pnm" 2>"$work/n.err" || fail "net $mode scan: $(cat "$work/n.err")"
    if [ -s "$work/net.pnm" ] && cmp -s "$work/direct.pnm" "$work/net.pnm"; then
      ok "$mode through saned and the net backend is byte-identical"
    else
      fail "$mode through saned differs ($(stat -c %s "$work/net.pnm") against $(stat -c %s "$work/direct.pnm") bytes)"
    fi
  done
  ;;

list-search)
  # The network search for real, inside a network namespace of this test's own (as the data
  # source's search test does): two simulators answer the broadcast, a stranger's answer and a
  # silent address are not listed.
  if [ "${HV_IN_TEST_NETNS:-}" != 1 ]; then
    for tool in unshare ip; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }; done
    if [ "$(id -u)" = 0 ]; then ns=(unshare -n); else ns=(unshare -r -n); fi
    if ! "${ns[@]}" true 2>/dev/null; then echo "SKIP: cannot make a network namespace"; exit 77; fi
    exec "${ns[@]}" env HV_IN_TEST_NETNS=1 "$0" "$@"
  fi
  ip link set lo up
  ip link add hvsn0 type veth peer name hvsn1
  for a in 10.78.0.1 10.78.0.2 10.78.0.3; do ip addr add "$a/24" dev hvsn0; done
  ip link set hvsn0 up
  ip link set hvsn1 up
  ip route add default dev hvsn0
  for a in 10.78.0.2 10.78.0.3; do
    "$sim" --listen "$a:4567" --lifetime 600 --log "$work/$a.log" >"$work/$a.out" 2>&1 &
    sim_pids+=($!)
    for _ in $(seq 400); do grep -q '^ready' "$work/$a.out" 2>/dev/null && break; sleep 0.05; done
    grep -q '^ready' "$work/$a.out" || { echo "FAIL: simulator $a did not start"; cat "$work/$a.out"; exit 1; }
  done
  # What goes to the SNMP port, one hex line per datagram (where python3 is at hand).
  if command -v python3 >/dev/null; then
    python3 - "$work/snmp.log" "$work/snmp.ready" <<'PY' &
import socket, sys
out = open(sys.argv[1], "w")
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 161))
open(sys.argv[2], "w").close()
while True:
    out.write(s.recv(2048).hex() + "\n")
    out.flush()
PY
    snmp_pid=$!
    sim_pids+=($snmp_pid)
    # The search runs only once the listener is bound.
    for _ in $(seq 400); do [ -e "$work/snmp.ready" ] && break; sleep 0.05; done
  fi
  write_conf "search on" "search-wait 200" "search-listen 3000" "snmp-community hvtest"
  # A stranger on the network answers with a text that is not our address: never listed.
  ( for _ in $(seq 30); do printf '10.78.0.99' >/dev/udp/10.78.0.1/4569 2>/dev/null; sleep 0.1; done ) &
  stranger=$!
  scan -L >"$work/list.out" 2>&1
  wait "$stranger" 2>/dev/null
  for a in 10.78.0.2 10.78.0.3; do
    grep -q "device \`hvq72:$a' is a HALDEN VIRKOSA Q72 PCL multi-function peripheral" "$work/list.out" \
      && ok "search finds $a" || fail "search misses $a: $(cat "$work/list.out")"
  done
  [ "$(grep -c "device \`hvq72:" "$work/list.out")" = 2 ] && ok "nothing else listed" || fail "other devices: $(cat "$work/list.out")"
  grep -q '^ANNOUNCE 39303135' "$work/10.78.0.2.log" && ok "the announcement reached the device" || fail "no announcement"
  if [ -n "${snmp_pid:-}" ]; then
    # SNMPv1 GetNextRequest with the community of the file ("hvtest", k = 6: 88 + k bytes).
    grep -q '^305c0201000406687674657374a14f02023039' "$work/snmp.log" && ok "the SNMP request with the file's community" \
      || fail "no SNMP request: $(cat "$work/snmp.log")"
  fi
  # A device found by the search opens and scans.
  scan -d hvq72:10.78.0.3 --mode Lineart --resolution 150 -x 30 -y 30 --format=pnm >"$work/s.pnm" 2>"$work/s.err" \
    && ok "a found device scans" || fail "found device: $(cat "$work/s.err")"
  # With the search off, the file's devices only.
  write_conf "search off" "net 10.78.0.2"
  scan -L >"$work/off.out" 2>&1
  [ "$(grep -c "device \`hvq72:" "$work/off.out")" = 1 ] && ok "search off: the file's device only" || fail "search off: $(cat "$work/off.out")"
  ;;

client)
  start_sim client
  dev=hvq72:$sim_address
  for what in options cancel; do
    timeout 120 "$client" "$what" "$dev" >"$work/$what.out" 2>&1
    rc=$?
    sed 's/^/    /' "$work/$what.out"
    [ "$rc" = 0 ] && ok "client $what" || fail "client $what: exit $rc"
  done
  timeout 120 "$client" nonblocking "$dev" "$work/nb.ppm" >"$work/nb.out" 2>&1
  rc=$?
  sed 's/^/    /' "$work/nb.out"
  [ "$rc" = 0 ] && ok "client nonblocking" || fail "client nonblocking: exit $rc"
  "$sim" --render "$work/nbwant.pnm" --mode color --dpi 150 --area 0,0,2362,2362 >/dev/null 2>&1
  "$pnm_same" "$work/nb.ppm" "$work/nbwant.pnm" 2>"$work/cmp.err" && ok "the non-blocking page is the device's" \
    || fail "non-blocking page: $(cat "$work/cmp.err")"
  ;;

install)
  for tool in cmake cpack dpkg-deb; do command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }; done
  root=$work/root
  DESTDIR=$root cmake --install "$build" --component sane >"$work/install.out" 2>&1 || fail "cmake --install: $(cat "$work/install.out")"
  backend_dir=$(ls -d "$root"/usr/lib/*/sane 2>/dev/null | head -n 1)
  [ -n "$backend_dir" ] && [ -e "$backend_dir/libsane-hvq72.so.1" ] && ok "the library in the SANE backend folder" \
    || fail "no library under usr/lib/<arch>/sane: $(cd "$root" && find . -type f)"
  [ "$(cat "$root/etc/sane.d/dll.d/hvq72" 2>/dev/null)" = hvq72 ] && ok "the backend named in /etc/sane.d/dll.d" || fail "no dll.d/hvq72"
  grep -q '^#   net ADDRESS\[:PORT\]' "$root/etc/sane.d/hvq72.conf" 2>/dev/null && ok "hvq72.conf in /etc/sane.d" || fail "no hvq72.conf"
  # The installed copy, found through its dll.d file alone (no dll.conf in that folder).
  start_sim installed
  SANE_CONFIG_DIR=$root/etc/sane.d LD_LIBRARY_PATH=$backend_dir \
    scan -d "hvq72:$sim_address" --mode Gray --resolution 150 -x 50 -y 50 --format=pnm >"$work/i.pnm" 2>"$work/i.err"
  "$sim" --render "$work/iwant.pnm" --mode gray --dpi 150 --area 0,0,1181,1181 >/dev/null 2>&1
  "$pnm_same" "$work/i.pnm" "$work/iwant.pnm" 2>>"$work/i.err" && ok "the installed backend scans" || fail "installed scan: $(cat "$work/i.err")"
  # The Debian package.
  (cd "$build" && cpack -G DEB -B "$work/pkg") >"$work/cpack.out" 2>&1 || fail "cpack: $(tail -n 3 "$work/cpack.out")"
  deb=$(ls "$work"/pkg/libsane-hvq72_*_"$(dpkg --print-architecture)".deb 2>/dev/null | head -n 1)
  if [ -n "$deb" ]; then
    ok "package $(basename "$deb")"
    version=$(dpkg-deb -f "$deb" Version)
    [ "$(basename "$deb")" = "libsane-hvq72_${version}_$(dpkg --print-architecture).deb" ] && ok "named by its version $version" || fail "name and version differ"
    dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
    for f in "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)/sane/libsane-hvq72.so.1" \
             ./etc/sane.d/hvq72.conf ./etc/sane.d/dll.d/hvq72; do
      grep -qxF "$f" "$work/contents" && ok "package holds $f" || fail "package lacks $f: $(tr '\n' ' ' <"$work/contents")"
    done
    [ "$(grep -c . "$work/contents")" -le 12 ] && ok "and nothing else of the project" || fail "more in the package: $(tr '\n' ' ' <"$work/contents")"
    dpkg-deb -e "$deb" "$work/control"
    grep -qx /etc/sane.d/hvq72.conf "$work/control/conffiles" && ok "hvq72.conf is a conffile" || fail "no conffiles"
  else
    fail "no libsane-hvq72_<version>_<arch>.deb: $(ls "$work/pkg")"
  fi
  ;;

*) echo "unknown group $group"; exit 2 ;;
esac

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
