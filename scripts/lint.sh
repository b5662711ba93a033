#!/usr/bin/env bash
# Runs every linter of the tree and fails if any of them finds something:
#   clang-format (check only; the repo's .clang-format), clang-tidy (.clang-tidy, over the
#   compile commands of the default preset), shellcheck (shell scripts), flake8 (Python,
#   .flake8) and ESLint (the pages and their tests, tests/ui/eslint.config.mjs).
#
#   scripts/lint.sh          the files that differ from the previous commit, and any
#                            uncommitted change (what CI runs on each change: fast)
#   scripts/lint.sh --all    every file of the tree
#
# Needs build/compile_commands.json (cmake --preset default) and tests/ui/node_modules
# (npm ci in tests/ui); scripts/test.sh provides both before calling this.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=changed
case "${1:-}" in
  "") ;;
  --all) mode=all ;;
  *) echo "usage: scripts/lint.sh [--all]" >&2; exit 2 ;;
esac
build=build
jobs=$(nproc)

# The files to look at, one a line, existing ones only.
if [ "$mode" = all ] || ! git rev-parse -q --verify HEAD~1 >/dev/null; then
  files=$(git ls-files)
else
  files=$({
    git diff --name-only --diff-filter=d HEAD~1
    git diff --name-only --diff-filter=d HEAD
    git ls-files --others --exclude-standard
  } | sort -u)
fi
# Files of a suffix (or a path pattern), one a line.
pick() { grep -E "$1" <<<"$files" | while read -r f; do [ -f "$f" ] && echo "$f"; done || true; }

failed=()
step() { echo "lint: $*" >&2; }

cxx=$(pick '\.(cpp|h)$')
if [ -n "$cxx" ]; then
  step "clang-format ($(wc -l <<<"$cxx") files)"
  xargs -r clang-format --dry-run --Werror <<<"$cxx" || failed+=(clang-format)

  # clang-tidy reads a source through its compile command; a header is checked with the
  # sources that include it (HeaderFilterRegex), so a changed header brings the sources of
  # its name (include/larkspan/x.h and src/x.cpp, or x.h beside x.cpp).
  # The Windows backend is not in the Linux compile commands and is left to the compiler.
  if [ ! -f "$build/compile_commands.json" ]; then
    echo "lint: $build/compile_commands.json is missing (run cmake --preset default)" >&2
    failed+=(clang-tidy)
  else
    known=$(python3 -c 'import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"])))' "$build/compile_commands.json" | sort -u)
    sources=$({
      grep -E '\.cpp$' <<<"$cxx" || true
      sed -n 's|^.*/\([^/]*\)\.h$|\1|p' <<<"$cxx" | while read -r name; do
        grep -E "(^|/)$name\.cpp$" <<<"$known" || true
      done
    } | sort -u | comm -12 - <(echo "$known"))
    if [ -n "$sources" ]; then
      step "clang-tidy ($(wc -l <<<"$sources") sources, $jobs at a time)"
      # The program is compiled with GCC; clang does not know a few of its warning flags.
      xargs -r -P "$jobs" -n 1 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option \
        <<<"$sources" 2> >(grep -v -E '^[0-9]+ warnings? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' >&2) ||
        failed+=(clang-tidy)
    fi
  fi
fi

shells=$(pick '\.sh$')
if [ -n "$shells" ]; then
  step "shellcheck ($(wc -l <<<"$shells") files)"
  xargs -r shellcheck <<<"$shells" || failed+=(shellcheck)
fi

# flake8 comes with Debian's Python (python3-flake8), which may not be the first python3.
pythons=$(pick '\.py$')
if [ -n "$pythons" ]; then
  step "flake8 ($(wc -l <<<"$pythons") files)"
  xargs -r /usr/bin/python3 -m flake8 <<<"$pythons" || failed+=(flake8)
fi

scripts=$(pick '^(ui/.*\.js|tests/ui/.*\.mjs)$')
if [ -n "$scripts" ]; then
  step "eslint ($(wc -l <<<"$scripts") files)"
  if [ ! -x tests/ui/node_modules/.bin/eslint ]; then
    echo "lint: ESLint is not installed (cd tests/ui && npm ci)" >&2
    failed+=(eslint)
  else
    xargs -r tests/ui/node_modules/.bin/eslint --no-warn-ignored -c tests/ui/eslint.config.mjs <<<"$scripts" ||
      failed+=(eslint)
  fi
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "lint: findings from ${failed[*]}" >&2
  exit 1
fi
step "clean ($mode)"
