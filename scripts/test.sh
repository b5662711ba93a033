#!/usr/bin/env bash
# Runs every test: installs what is missing, lints what the last commit changed
# (scripts/lint.sh), builds the Linux program, the simulator and the tests, runs them
# with CTest, runs the simulator-side tests again under the
# sanitizers (with the short fuzz runs), then does the same for the Windows build under
# Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

# The pages' tests drive Debian's Chromium through playwright-core; their npm packages
# are pinned in tests/ui/package-lock.json.
if [ -f tests/ui/package-lock.json ]; then
  (cd tests/ui && npm ci --no-audit --no-fund --loglevel=error)
fi

cmake --preset default >/dev/null
# Formatting and lint over the files this change touched (scripts/lint.sh --all for the
# whole tree); it reads the compile commands the configure step just wrote.
scripts/lint.sh
cmake --build --preset default
ctest --preset default

# The core, the program's tests and the simulator again, under AddressSanitizer with
# UndefinedBehaviorSanitizer and leak detection, then under ThreadSanitizer. These builds
# hold the simulated platform only: the GUI end-to-end tests (the real program under
# Xvfb, the pages in Chromium) are not run under a sanitizer, since GTK, WebKit and
# Chromium are not built with one and their own reports would bury ours. The ASan build
# also runs each fuzz target for a short while (scripts/fuzz.sh is the long run).
for preset in asan tsan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done

# The Windows build: cross-compiled with mingw-w64, its tests run under Wine. The preset
# gives each test program 5 minutes; one that runs past that is a failure (a hang is a
# fault to find: the one seen here was a lost wake-up), never run again.
cmake --preset windows >/dev/null
cmake --build --preset windows
ctest --preset windows
