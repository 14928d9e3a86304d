#!/usr/bin/env bash
# Installs every system package and npm dependency the board needs to build, run and test.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev glib-networking
  libbrotli-dev libsodium-dev libarchive-dev libnotify-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  webkit2gtk-driver xvfb xauth dbus at-spi2-core x11-utils
  fonts-dejavu-core procps libglib2.0-bin xdg-utils desktop-file-utils
  clang-19 libclang-rt-19-dev g++-mingw-w64-x86-64 dpkg-dev file
  librsvg2-bin ccache wine64 googletest
  nodejs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cd "$here"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
