#!/usr/bin/env bash
# Builds everything and runs every test: a normal build (warnings as errors), the sources' layout
# and clang-tidy over that build (scripts/lint.sh), then a build under AddressSanitizer and
# UndefinedBehaviorSanitizer. Installs what it needs on a fresh Debian machine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${LINT_PACKAGES[@]}"

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVCAP_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== build and test"
run_suite build
echo "== formatting and clang-tidy"
bash scripts/lint.sh build "$jobs"
echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_suite build-asan -DORVCAP_SANITIZE=address,undefined
echo "== the entries stress test under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVCAP_WERROR=ON -DORVCAP_SANITIZE=thread
cmake --build build-tsan -j "$jobs" --target test_stress orvcap_drv orvcap32
TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/test_stress
echo "== the installed tool and the Debian package, without the build folder"
bash scripts/install_test.sh build
echo "== the main job from a clone, as the README runs it"
bash scripts/run_test.sh
echo "== all tests passed"
