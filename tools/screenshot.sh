#!/usr/bin/env bash
# Pictures of the program connected to the simulator, under Xvfb: the main
# panel, the live values screen (after a few readings) and the About panel,
# in each of the five languages, into out/screens/ (main_XX.png, live_XX.png,
# about_XX.png with XX = es, en, de, pt, it).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/packages.sh
install_missing_packages
build_release_targets vkt1shots vkt1sim resources
OUT=${OUT_DIR:-out/screens}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

WORK=$(mktemp -d)
XVFB_PID=""
SIM_PID=""
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# A free display number from :99 upward.
DISP=""
for n in $(seq 99 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    DISP=":$n"
    break
  fi
done
[ -n "$DISP" ] || { echo "screenshot.sh: no free X display" >&2; exit 1; }
Xvfb "$DISP" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X${DISP#:}" ] && break
  sleep 0.05
done

# The simulator on a free loopback port (RTU over TCP).
"$BIN/vkt1sim" --tcp 127.0.0.1:0 >"$WORK/sim.log" 2>&1 &
SIM_PID=$!
PORT=""
for _ in $(seq 100); do
  PORT=$(sed -n 's/^RTU over TCP on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/sim.log")
  [ -n "$PORT" ] && break
  sleep 0.05
done
[ -n "$PORT" ] || { echo "screenshot.sh: the simulator did not start" >&2; cat "$WORK/sim.log" >&2; exit 1; }

# A registry store of its own: the driver writes the language before each start.
export VKT_REGISTRY_FILE="$WORK/registry"
(cd "$BIN" && DISPLAY="$DISP" QT_QPA_PLATFORM=xcb ./vkt1shots "$OUT" "$PORT")
echo "Screenshots in $OUT"
