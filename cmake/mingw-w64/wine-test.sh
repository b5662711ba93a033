#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs one test program under Wine.
#   wine-test.sh program.exe [arguments...]
# The Wine prefix lives in the build folder (created once, then reused); each run gets
# a private Xvfb display and ends its Wine processes before that display goes away.
# Runs in one build folder take turns (one lock), so parallel CTest jobs never share a
# display or a clipboard with each other.
set -euo pipefail

build=$PWD
while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || build=$(dirname "$(dirname "$(readlink -f "$1")")")

export WINEPREFIX="$build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=wine64
[ -x "$wineserver" ] || wineserver=wineserver

exec 8>"$build/wine-prefix.lock"
flock 8

run_dir=$(mktemp -d)
xvfb_pid=
# shellcheck disable=SC2317  # reached through the EXIT trap, which shellcheck does not follow
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$run_dir"
}
trap cleanup EXIT

# A private X server on the first free display number, told back through a file.
Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$run_dir/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$run_dir/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "wine-test: Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
display_number=$(head -n1 "$run_dir/display")
export DISPLAY=":$display_number"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
  "$wineserver" -w
fi

status=0
"$wine" "$@" || status=$?
exit "$status"
