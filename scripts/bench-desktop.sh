#!/usr/bin/env bash
# Runs the desktop benchmark (scripts/bench-desktop.py) against the built program on a
# private Xvfb server: bench-desktop.sh [PROGRAM] [OPTIONS...]. Prints figures; not a test.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/bin/larkspan}
shift || true
exec tests/linux/with_xvfb.sh python3 scripts/bench-desktop.py "$program" "$@"
