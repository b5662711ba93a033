#!/usr/bin/env bash
# Builds and starts the program. Without a display it starts a private Xvfb first and
# says how to look at it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

exec bash scripts/run-desktop.sh build/bin/larkspan
