#!/usr/bin/env bash
# Installs what is missing, builds with sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh
install_missing_packages

BUILD=${BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize
cmake --build "$BUILD" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
(cd "$BUILD" && ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 600)
if [ -x tools/fuzz.sh ]; then
  tools/fuzz.sh
fi
