#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with.
# Idempotent: does nothing when every package is present; runs `apt-get update`
# once, and only when something is missing.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config dpkg-dev python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev libxxhash-dev libfreetype-dev fonts-dejavu-core fonts-wine
  libtiff-dev libsqlite3-dev ncompress
  libcli11-dev nlohmann-json3-dev
  clang libclang-rt-14-dev
  libsdl2-dev libx11-dev xvfb xauth x11-utils
  mtools dosfstools
)

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
