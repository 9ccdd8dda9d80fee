#!/usr/bin/env bash
# Installs what is missing, builds the program, starts the VKT1 analyzer
# simulator on loopback and then the program, connected to nothing until the
# operator turns the link switch on.
set -euo pipefail
cd "$(dirname "$0")"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: there is no display (DISPLAY and WAYLAND_DISPLAY are empty)." >&2
  echo "The program needs a desktop session; start it from one, or use ssh -X." >&2
  echo "(tools/screenshot.sh runs it under Xvfb and saves pictures instead.)" >&2
  exit 1
fi

. tools/packages.sh
install_missing_packages
build_release_targets vkt1 vkt1sim resources

# The simulator: RTU over TCP on 127.0.0.1:5020, Modbus/TCP on 127.0.0.1:502
# when this user may listen there.
SIM_LOG="$BIN/vkt1sim.log"
"$BIN/vkt1sim" >"$SIM_LOG" 2>&1 &
SIM_PID=$!
cleanup() {
  kill "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for _ in $(seq 50); do
  grep -q "RTU over TCP" "$SIM_LOG" 2>/dev/null && grep -q "Modbus/TCP" "$SIM_LOG" 2>/dev/null && break
  kill -0 "$SIM_PID" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$SIM_PID" 2>/dev/null; then
  echo "run.sh: the simulator did not start:" >&2
  cat "$SIM_LOG" >&2
  exit 1
fi

echo
echo "Simulated VKT1 analyzer (slave address 1):"
sed 's/^/  /' "$SIM_LOG"
PORTS=""
grep -qx "RTU over TCP on 127.0.0.1:5020" "$SIM_LOG" && PORTS="5020 (RTU over TCP)"
if grep -qx "Modbus/TCP on 127.0.0.1:502" "$SIM_LOG"; then
  PORTS="${PORTS:+$PORTS or }502 (Modbus/TCP)"
fi
if [ -z "$PORTS" ]; then
  echo "run.sh: the simulator could not listen on 127.0.0.1:5020 or :502 (another one running?)" >&2
  exit 1
fi
cat <<TEXT

To connect, on the main panel choose:
  Port               TCP
  Server IP address  127.0.0.1
  TCP port           $PORTS
  Modbus address     1
then turn the Status switch ON and press "Live readings".
The first start asks for the language; the Language menu changes it later.
Closing the program stops the simulator.

TEXT

cd "$BIN"
set +e
./vkt1
status=$?
set -e
exit $status
