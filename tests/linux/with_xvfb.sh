#!/usr/bin/env bash
# Runs a command against a private Xvfb server of its own (never the user's display) and
# stops the server afterwards: with_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
fifo_dir=$(mktemp -d)
# The server is waited for: it is gone when this returns.
trap 'kill "${xvfb_pid:-}" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
# -displayfd: the server picks a free display number and writes it to us. -noreset:
# without it the server resets whenever its last client leaves (between two test cases)
# and refuses the connections that arrive meanwhile.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fifo_dir/display" 2>/dev/null &
xvfb_pid=$!
read -r number <"$fifo_dir/display"
export DISPLAY=":$number"
# Nothing of the user's session may leak in.
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
"$@"
