#!/usr/bin/env bash
# Runs a command against a private Xvfb server and a private session bus of its own (never
# the user's display or bus) and stops both afterwards: with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
scratch=$(mktemp -d)
# The server and the bus are waited for: they are gone when this returns.
stop() {
  local pid
  for pid in "${bus_pid:-}" "${xvfb_pid:-}"; do
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then
      wait "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$scratch"
}
trap stop EXIT
mkfifo "$scratch/display" "$scratch/bus"
# -displayfd: the server picks a free display number and writes it to us. -noreset:
# without it the server resets whenever its last client leaves (between two test cases)
# and refuses the connections that arrive meanwhile.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
read -r number <"$scratch/display"
export DISPLAY=":$number"
# With no session bus address, GLib (and libdbus) would start one with dbus-launch where
# that is installed, bound to this display, and it would outlive the command. A bus of
# our own, set for everything below, leaves nothing to start.
dbus-daemon --session --nofork --address="unix:path=$scratch/bus.socket" --print-address=3 \
  3>"$scratch/bus" 2>/dev/null &
bus_pid=$!
read -r address <"$scratch/bus"
export DBUS_SESSION_BUS_ADDRESS=$address
# No accessibility bus either: GTK's bridge would have the bus start one, with its
# registry, for every program under test.
export NO_AT_BRIDGE=1
# Nothing else of the user's session may leak in.
unset WAYLAND_DISPLAY
"$@"
