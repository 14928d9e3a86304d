#!/usr/bin/env bash
# Builds the operator build (test hooks off) and packs it into a Debian package;
# prints the package's path on the last line.
#   --reuse-web  pack the web build already in apps/board/dist instead of building it again
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
skip_web=OFF
for arg in "$@"; do
  case "$arg" in
    --reuse-web) skip_web=ON ;;
    *) echo "usage: $0 [--reuse-web]" >&2; exit 64 ;;
  esac
done
if [ "$skip_web" = ON ] && [ ! -f apps/board/dist/index.html ]; then
  echo "--reuse-web: apps/board/dist holds no web build" >&2
  exit 1
fi
. "$here/scripts/compiler-cache.sh"
cmake --preset package -DBOARD_SKIP_WEB_BUILD="$skip_web" >/dev/null
# A reused web build has no inputs the build could follow: pack it afresh each time.
[ "$skip_web" = OFF ] || rm -f build/package/apps/board/native/generated/web.stamp
cmake --build --preset package -j "${BOARD_BUILD_JOBS:-$(nproc)}"
rm -f build/package/orlim-board_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb="$(ls build/package/orlim-board_*.deb)"
echo "$here/$deb"
