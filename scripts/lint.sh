#!/usr/bin/env bash
# Checks the sources' layout and clang-tidy's checks: every tracked C and C++ file as .clang-format
# lays it out (clang-format -i FILE formats one), and clang-tidy clean (.clang-tidy) over every
# translation unit of a configured and built build folder, read from its compile_commands.json,
# with the tree's own headers they include. Sources and headers the build generates, and the
# system's headers, are not checked. Run by scripts/test.sh after the normal build.
#     bash scripts/lint.sh [BUILD] [JOBS]      (build and nproc by default)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${LINT_PACKAGES[@]}"
build=${1:-build}
jobs=${2:-$(nproc)}

if ! git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format --dry-run --Werror; then
  echo "lint: files not laid out as .clang-format says (above): clang-format -i FILE formats one" >&2
  exit 1
fi
echo "lint: every tracked C++ file is formatted"

# The folders .clang-tidy names, anchored at the checkout the build was configured from: its
# compile commands name sources and headers by their full paths under that folder, and the build
# folders sit inside the checkout too.
folders=$(sed -n "s/^HeaderFilterRegex: '\(.*\)'$/\1/p" .clang-tidy)
root=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt" | sed 's/[][\.^$*+?(){}|]/\\&/g')
export LINT_BUILD=$build LINT_FILTER="^$root$folders"
start=$SECONDS
mapfile -d '' units < <(jq -j '.[] | .file + "\u0000"' "$build/compile_commands.json" | grep -zE "$LINT_FILTER" | sort -zu)
if [ ${#units[@]} -eq 0 ]; then
  echo "lint: $build/compile_commands.json names no source of this checkout" >&2
  exit 1
fi
# One clang-tidy per translation unit, its findings printed together, without its count of the
# warnings it suppressed in headers outside the tree.
tidy_unit() {
  local out status=0
  out=$(clang-tidy -p "$LINT_BUILD" --quiet --header-filter="$LINT_FILTER" "$1" 2>&1) || status=$?
  out=$(grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' <<<"$out" || true)
  if [ -n "$out" ]; then printf '%s\n' "$out"; fi
  return "$status"
}
export -f tidy_unit
if ! printf '%s\0' "${units[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'tidy_unit "$1"' _; then
  echo "lint: clang-tidy has findings (above)" >&2
  exit 1
fi
echo "lint: clang-tidy finds nothing in ${#units[@]} translation units ($((SECONDS - start)) s with $jobs jobs)"
