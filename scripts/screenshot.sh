#!/usr/bin/env bash
# Re-takes the README's picture of the main window (docs/main-window.png): the Linux
# program's end-to-end test takes it under a private Xvfb, with a few copied items.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target larkspan
ctest --preset default -R '^linux_end_to_end$'
mkdir -p docs
cp build/test-artifacts/linux/main-window-alone.png docs/main-window.png
echo "docs/main-window.png re-taken"
