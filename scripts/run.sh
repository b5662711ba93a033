#!/usr/bin/env bash
# Builds and starts the program. Without a display it starts a private Xvfb first and
# says how to look at it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

if [ -x build/bin/larkspan ]; then
  exec bash scripts/run-desktop.sh build/bin/larkspan
fi
echo "The desktop program is not built yet; build/bin/larkspan-sim drives the native side headless (see README)."
