#!/usr/bin/env bash
# Starts the desktop program (path in $1) on the current display. Without a display it
# first starts a private Xvfb server, says on stderr how to look at it, and stops the
# server when the program ends.
set -euo pipefail
program=${1:?usage: run-desktop.sh PROGRAM}

if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

command -v Xvfb >/dev/null || { echo "run-desktop: no DISPLAY and no Xvfb (run scripts/deps.sh)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'kill "${bus_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$tmp"' EXIT
mkfifo "$tmp/display"
# The server picks a free display number itself (-displayfd) and tells us.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
read -r number <"$tmp/display"
export DISPLAY=":$number"
# A bus of its own too: without one GLib would start a bus with dbus-launch, bound to this
# server, that outlives the program.
dbus-daemon --session --nofork --address="unix:path=$tmp/bus" --print-address=1 >"$tmp/bus.address" 2>/dev/null &
bus_pid=$!
until [ -s "$tmp/bus.address" ]; do sleep 0.05; done
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$tmp/bus.address")
export DBUS_SESSION_BUS_ADDRESS
cat >&2 <<EOM
run-desktop: no display was set, so Larkspan runs on a private Xvfb server, DISPLAY=:$number,
and a private session bus.
  Copy something:   DISPLAY=:$number xclip -selection clipboard <<< 'hello'
  Open the window:  DISPLAY=:$number xdotool key ctrl+shift+v
  Take a picture:   DISPLAY=:$number import -window root larkspan.png
  Stop:             Ctrl+C
EOM
"$program" &
program_pid=$!
trap 'kill "$program_pid" 2>/dev/null || true; kill "${bus_pid:-}" "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$tmp"' EXIT INT TERM
wait "$program_pid"
