#!/usr/bin/env bash
# The network search for real, inside a network namespace made for this test alone: two
# simulated devices answer the I/O type dialog's broadcast search, in a fixed order, and the
# dialog then connects to the one chosen. Nothing leaves the namespace.
#   network_search_netns.sh PROBE.exe BASE_PREFIX SCANNER_SIM WINE_RUN
# BASE_PREFIX is a prefix for this test alone (made on first use): the copy taken of it must not
# race anyone writing in it.
# Exit status 77 (skipped) when namespaces cannot be made here.
set -euo pipefail

probe=$1 base_prefix=$2 sim=${HV_SCANNER_SIM_OVERRIDE:-$3} wine_run=$4
# The copy of the prefix shows its dialogs on the display of the build it comes from.
. "$(dirname "$wine_run")/lib/build_display.sh"
hv_use_build_display "$base_prefix"

if [ "${HV_IN_TEST_NETNS:-}" != 1 ]; then
  for tool in unshare ip wineserver; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
  done
  [ -x "$sim" ] || { echo "FAIL: no simulator at $sim"; exit 1; }
  # The prefix to copy must exist; making it needs no network. Its server and the server's helper
  # processes are ended before the copy, so that nothing writes in it meanwhile.
  "$wine_run" --prefix "$base_prefix" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  [ -f "$base_prefix/.hv-ready" ] || { echo "FAIL: no Wine prefix at $base_prefix"; exit 1; }
  WINEPREFIX=$base_prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$base_prefix wineserver -w 2>/dev/null || true
  if [ "$(id -u)" = 0 ]; then ns=(unshare -n); else ns=(unshare -r -n); fi
  if ! "${ns[@]}" true 2>/dev/null; then echo "SKIP: cannot make a network namespace"; exit 77; fi
  exec "${ns[@]}" env HV_IN_TEST_NETNS=1 "$0" "$@"
fi

work=$(mktemp -d /tmp/hv-netns.XXXXXX)
prefix=$work/prefix
sim_pids=()
cleanup() {
  for p in "${sim_pids[@]}"; do kill -CONT "$p" 2>/dev/null || true; kill "$p" 2>/dev/null || true; done
  [ -n "${snmp_pid:-}" ] && kill "$snmp_pid" 2>/dev/null || true
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check DESCRIPTION FILE PATTERN: the file has a line matching the extended regex
  if grep -Eq -- "$3" "$2"; then echo "ok   $1"; else echo "FAIL $1 (no line matching '$3' in $(basename "$2"))"; failures=$((failures + 1)); fi
}
check_not() {
  if grep -Eq -- "$3" "$2"; then echo "FAIL $1 ('$3' in $(basename "$2"))"; failures=$((failures + 1)); else echo "ok   $1"; fi
}

# The namespace's network: loopback, and a veth pair with the host's address and the devices'
# on one end and the default route through it, so the limited broadcast goes out there and
# comes back to every socket bound to the announcement port.
ip link set lo up
ip link add hvns0 type veth peer name hvns1
for a in 10.77.0.1 10.77.0.2 10.77.0.3; do ip addr add "$a/24" dev hvns0; done
ip link set hvns0 up
ip link set hvns1 up
ip route add default dev hvns0

start_sim() {  # start_sim ADDRESS NAME
  "$sim" --listen "$1:4567" --log "$work/$2.log" >"$work/$2.out" 2>&1 &
  sim_pids+=($!)
  for _ in $(seq 100); do grep -q '^ready' "$work/$2.out" 2>/dev/null && return 0; sleep 0.05; done
  echo "FAIL: simulator $2 did not start"; cat "$work/$2.out"; exit 1
}
start_sim 10.77.0.2 first
start_sim 10.77.0.3 second
second_pid=${sim_pids[1]}

# What goes to the SNMP port, IPv4 and IPv6, one hex line per datagram.
if command -v python3 >/dev/null; then
  python3 - "$work/snmp.log" <<'EOF' &
import select, socket, sys
out = open(sys.argv[1], "w")
s4 = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s4.bind(("0.0.0.0", 161))
s6 = socket.socket(socket.AF_INET6, socket.SOCK_DGRAM)
s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
s6.bind(("::", 161))
while True:
    for s in select.select([s4, s6], [], [])[0]:
        data = s.recv(2048)
        out.write(("v4 " if s is s4 else "v6 ") + data.hex() + "\n")
        out.flush()
EOF
  snmp_pid=$!
fi

copy_prefix() { mkdir -p "$prefix" && (cd "$base_prefix" && tar --exclude=./wineserver -cf - .) | (cd "$prefix" && tar -xf -); }
copy_prefix
export WINEPREFIX=$prefix HV_NETNS_SEARCH=1
# The IPv6 link-local addresses must have left their tentative state for ff02::1 to be reached.
sleep 2

run_probe() {  # run_probe USE_USB: one search; the second device answers only after the first
  local out=$work/probe$1.out
  kill -STOP "$second_pid"
  "$wine_run" --prefix "$prefix" "$probe" "$1" >"$out" 2>&1 </dev/null &
  local probe_pid=$!
  for _ in $(seq 600); do
    grep -q '^first answer' "$out" 2>/dev/null && break
    kill -0 "$probe_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -CONT "$second_pid"
  local rc=0
  wait "$probe_pid" || rc=$?
  echo "--- probe (useUsb $1), exit $rc"
  tr -d '\r' <"$out" | grep -Ev '^(ready)?$' | sed 's/^/    /'
  tr -d '\r' <"$out" >"$out.txt"
  out=$out.txt
  check "the two devices in order of arrival" "$out" '^row 0 10\.77\.0\.2 \| HALDEN VIRKOSA Q72 PCL TWAIN \| 1$'
  check "  ... and the second" "$out" '^row 1 10\.77\.0\.3 \| HALDEN VIRKOSA Q72 PCL TWAIN \| 2$'
  check_not "  ... and no other row" "$out" '^row 2'
  check "results file ip0" "$out" '^results ip0=10\.77\.0\.2$'
  check "results file ip1" "$out" '^results ip1=10\.77\.0\.3$'
  check "row 1 chosen: its address from ip1" "$out" '^chosen 10\.77\.0\.3$'
  check "count and choice" "$out" '^ipNum 2 ipSel 1$'
  check "Connect to the chosen device" "$out" '^box Connect OK$'
  check "saved address" "$out" '^saved AutoIP=172818435$'
}

run_probe 0
local_text=$(tr -d '\r' <"$work/probe0.out" | sed -n 's/^local //p')
announce_hex=$(printf '9015%s' "$local_text" | od -An -tx1 | tr -d ' \n')
check "both devices heard the announcement" "$work/first.log" "^ANNOUNCE $announce_hex$"
check "  ... the second too" "$work/second.log" "^ANNOUNCE $announce_hex$"
check "the chosen device was opened" "$work/second.log" '^NET_OPEN 0401002337$'
check_not "the other was not" "$work/first.log" '^NET_OPEN'
if [ -n "${snmp_pid:-}" ]; then
  # SNMPv1 GetNextRequest with the default community "mirkal" (k = 6: 88 + k bytes).
  check "SNMP request broadcast over IPv4" "$work/snmp.log" '^v4 305c02010004066d69726b616ca14f02023039'
  run_probe 2
  check "SNMP request to ff02::1 when useUsb is 2" "$work/snmp.log" '^v6 305c02010004066d69726b616ca14f02023039'
fi

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
