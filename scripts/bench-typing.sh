#!/usr/bin/env bash
# Typing with Ctrl+V from a nested keyboard, without the program, with it and with it
# under CPU load (scripts/bench-typing.py): bench-typing.sh [PROGRAM] [OPTIONS...].
# Prints wrong / tries for each sequence and gap; not a test.
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/bin/larkspan}
shift || true
exec tests/linux/with_xvfb.sh python3 scripts/bench-typing.py "$program" "$@"
