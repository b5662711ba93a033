#!/usr/bin/env bash
# Measures the idle CPU of the program (and its web processes) on a private Xvfb, with
# the main window hidden and then shown: measure_idle_cpu.sh PROGRAM [SECONDS]
# Not a test (machines are shared and noisy); run it by hand, through with_xvfb.sh:
#   tests/linux/with_xvfb.sh tests/linux/measure_idle_cpu.sh build/bin/larkspan 30
# With NO_BLINK=1 the caret does not blink (a GTK setting in the temporary config): a
# blinking caret in the shown window's search field repaints twice a second, which Xvfb's
# software rendering makes the largest cost of a shown window.
set -euo pipefail
program=$1
seconds=${2:-30}
root=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$root"' EXIT
mkdir -p "$root"/{home,data,config,cache,runtime}
[ -n "${NO_BLINK:-}" ] && mkdir -p "$root/config/gtk-3.0" && printf "[Settings]\ngtk-cursor-blink=false\n" > "$root/config/gtk-3.0/settings.ini"
chmod 700 "$root/runtime"
env HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CONFIG_HOME="$root/config" XDG_CACHE_HOME="$root/cache" \
  XDG_RUNTIME_DIR="$root/runtime" NO_AT_BRIDGE=1 "$program" 2>/dev/null &
pid=$!
sleep 3
printf 'an ordinary copied line' | xclip -selection clipboard -i 2>/dev/null
sleep 1

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
measure() {
  local pids=("$pid") before=() i
  mapfile -t -O 1 pids < <(pgrep -P "$pid")
  for i in "${!pids[@]}"; do before[i]=$(ticks "${pids[$i]}"); done
  sleep "$seconds"
  for i in "${!pids[@]}"; do
    local used=$(( $(ticks "${pids[$i]}") - before[i] ))
    awk -v n="$(cat "/proc/${pids[$i]}/comm")" -v t="$used" -v s="$seconds" -v hz="$(getconf CLK_TCK)" \
      'BEGIN { printf "  %-16s %.2f %% of one core\n", n, 100 * t / hz / s }'
  done
}
echo "window hidden, ${seconds} s:"
measure
xdotool key ctrl+shift+v
sleep 2
echo "window shown, ${seconds} s:"
measure
