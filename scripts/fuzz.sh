#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz and runs each for SECONDS seconds (default 20), starting from the seeds in
# fuzz/corpus/<name>/; what they find to keep is collected in build-fuzz/corpus/<name>/.
# A crash or sanitizer report stops the run with the input saved in build-fuzz/findings/.
# The registry text fuzzer takes inputs of up to 256 KiB, so that it reaches key paths and value
# data beyond what a registry holds, and the send script fuzzer inputs of up to 1 MiB, so that
# lines reach their length bound and scripts hold many lines; the others keep libFuzzer's default
# length.
#   bash scripts/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(driver_proc registry_text resources board_config decoded_frames send_script)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVCAP_WERROR=ON -DORVCAP_FUZZ=ON -DORVCAP_SANITIZE=address,undefined
cmake --build build-fuzz -j "$(nproc)" --target fuzzers

max_len_registry_text=262144
max_len_send_script=1048576

mkdir -p build-fuzz/findings
for name in "${names[@]}"; do
  echo "== fuzz_$name for ${seconds}s"
  mkdir -p "build-fuzz/corpus/$name"
  max_len_var="max_len_$name"
  length=()
  [ -z "${!max_len_var:-}" ] || length=(-max_len="${!max_len_var}")
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 "${length[@]}" \
    -artifact_prefix="build-fuzz/findings/$name-" "build-fuzz/corpus/$name" "fuzz/corpus/$name"
done
echo "== no findings"
