#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  # build
  build-essential g++ cmake ninja-build pkg-config git
  # libraries
  nlohmann-json3-dev libfmt-dev libsndfile1-dev
  libutf8proc-dev
  # VST 3 interface headers (used in place, never copied)
  juce-modules-source-data
  # editor: drawing, text, X11
  libcairo2-dev libharfbuzz-dev libfreetype-dev libfontconfig-dev
  libxcb1-dev libxcb-shm0-dev libxcb-xkb-dev libxcb-cursor-dev
  libxkbcommon-dev libxkbcommon-x11-dev libx11-dev libx11-xcb-dev
  libegl-dev libgles-dev
  # the GPU path at run time: libEGL and Mesa's drivers (llvmpipe draws headless)
  libegl1 libegl-mesa0 libgles2 libgl1-mesa-dri
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool x11-utils xauth
  # sanitizers and fuzzing; llvm brings llvm-symbolizer, which both compilers'
  # sanitizer runtimes call to give their reports function, file and line
  clang libclang-rt-14-dev llvm
  # the test script's linker
  lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup-deps: all dependencies are installed"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=""
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo_cmd="sudo"
  else
    echo "setup-deps: these packages are missing: ${missing[*]}" >&2
    echo "setup-deps: run as root:  sudo $0" >&2
    exit 1
  fi
else
  sudo_cmd=""
fi

echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -q
$sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
