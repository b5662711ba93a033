#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the Linux program, the simulator and
# the tests, runs them with CTest, then does the same for the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

# The pages' tests drive Debian's Chromium through playwright-core; their npm packages
# are pinned in tests/ui/package-lock.json.
if [ -f tests/ui/package-lock.json ]; then
  (cd tests/ui && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset default >/dev/null
cmake --build --preset default
ctest --preset default

# The Windows build: cross-compiled with mingw-w64, its tests run under Wine.
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
