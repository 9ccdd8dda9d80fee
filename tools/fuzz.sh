#!/usr/bin/env bash
# Builds the reply fuzz target with clang (libFuzzer, ASan, UBSan) in build-fuzz
# and runs it for a bounded time; any crash or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TOTAL=${FUZZ_SECONDS:-60}
BUILD=build-fuzz
mkdir -p "$BUILD/corpus" "$BUILD/artifacts"
CXX=${FUZZ_CXX:-clang++}
FLAGS=(-std=c++20 -g -O1 -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
# The reply handling needs only the frames' CRC (and the registry for the command guard).
"$CXX" "${FLAGS[@]}" -o "$BUILD/reply_fuzz" \
  tools/fuzz/reply_fuzz.cpp link/modbus_replies.cpp link/modbus_frames.cpp platform/registry.cpp
# Keep the registry store away from the user's.
export VKT_REGISTRY_FILE="$PWD/$BUILD/registry"
"$BUILD/reply_fuzz" -max_total_time="$SECONDS_TOTAL" -max_len=1024 -timeout=10 \
  -artifact_prefix="$BUILD/artifacts/" -print_final_stats=1 "$BUILD/corpus" 2>"$BUILD/fuzz.log" || {
  tail -60 "$BUILD/fuzz.log"
  echo "reply fuzzing failed (log: $BUILD/fuzz.log)"
  exit 1
}
tail -3 "$BUILD/fuzz.log"
echo "reply fuzzing: no crash in ${SECONDS_TOTAL} s"
