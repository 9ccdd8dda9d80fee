# Debian packages the build, the tests and the program need, and the release
# build; sourced by test.sh, run.sh and tools/screenshot.sh.
VKT_PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-charts-dev libgl-dev
  libgtest-dev libgmock-dev
  libmodbus-dev socat
  xvfb xauth imagemagick fonts-dejavu-core
)

install_missing_packages() {
  local missing=()
  for p in "${VKT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# Builds the given targets in a release build (BUILD_DIR, default build-run) and
# sets BIN to its program directory.
build_release_targets() {
  local build=${BUILD_DIR:-build-run}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j "$(nproc)" --target "$@"
  BIN=$(cd "$build/bin" && pwd)
}
