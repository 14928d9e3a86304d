#!/usr/bin/env bash
# Compiles every Windows-only source (the *_win32.cpp files and every file with a
# _WIN32 branch) to objects with mingw-w64, warnings as errors, so the Windows
# code cannot rot unseen. Nothing is linked: the WebView2 host and a Windows
# executable are out of reach here.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$here/apps/board/native"
# The posix thread model: g++ 12's win32 model has no std::thread or std::mutex.
cxx="${BOARD_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}"
command -v "$cxx" >/dev/null || { echo "$cxx not found (Debian: g++-mingw-w64-x86-64)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Header-only and declaration-only headers the sources need; the host's include
# folder as a whole would bring glibc's headers in.
mkdir -p "$work/include"
ln -s /usr/include/nlohmann "$work/include/nlohmann"
ln -s /usr/include/archive.h /usr/include/archive_entry.h "$work/include/"
# The version header the build writes from the project's version.
cmake -DOUT_DIR="$work/include" -P "$native/cmake/version_header.cmake"

cd "$native"
mapfile -t sources < <({ find src -name '*_win32.cpp'; grep -rl --include='*.cpp' '_WIN32' src; } | sort -u)
[ ${#sources[@]} -gt 0 ] || { echo "no Windows sources found" >&2; exit 1; }

flags=(-std=c++23 -Wall -Wextra -Werror -Wno-missing-field-initializers -Isrc -isystem "$work/include"
  -DBOARD_NATIVE_SOURCE_DIR='"."' -DBOARD_UPDATER_ENDPOINT='""' -DBOARD_UPDATER_PUBKEY='""'
  -DBOARD_CRASH_REPORT_ORIGIN='""')
compile() {
  local object="$work/${1//\//_}.o"
  if "$cxx" "${flags[@]}" -c "$1" -o "$object" 2>"$object.log"; then echo "ok   $1"; else echo "FAIL $1"; cat "$object.log"; return 1; fi
}
jobs_max="$(nproc)"
failed=0
for source in "${sources[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || failed=1; done
  compile "$source" &
done
while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
wait || failed=1
[ $failed -eq 0 ] || { echo "some Windows sources do not compile" >&2; exit 1; }
echo "${#sources[@]} Windows sources compile"
