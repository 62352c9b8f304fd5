#!/usr/bin/env bash
# The sanitizer build's tests pass wherever the checkout is: clones this checkout into folders whose
# paths have each length asked for, builds the sanitizer build in each and runs its tests there a
# number of times in a row, stopping at the first failure. Not part of scripts/test.sh (a build per
# length takes long); see --help.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

usage() {
  cat <<'EOF'
Usage: scripts/path_lengths_test.sh [OPTION]...

Clones this checkout (git clone --shared, so its committed state) into a folder whose path has
each length asked for, builds the sanitizer build there (build-asan: address and undefined, with
warnings as errors) and runs its tests in it the asked number of times in a row under
ASAN_OPTIONS=detect_leaks=1, as scripts/test.sh does. Stops at the first failing run, naming the
length, the run and the tests that failed, and leaves that folder in place.

  --lengths FIRST-LAST  the folders' path lengths, in characters (default 10-90)
  --runs N              runs in a row at each length (default 20)
  --process-tests       only the tool's tests (its verbs in the test's process and in processes of
                        their own, the modules it loads, the camera's), the allocation tests and the element's
                        allocation tests, not the whole suite
  --tests REGEX         only the tests whose names match REGEX (ctest -R)
  --shared              one clone and one build for all lengths (in a folder of the first length):
                        at each length the tests run from a folder of that length, each test's
                        program started through a link there, so that the program's own name
                        (argv[0]) has the length a checkout there would give it, with the test's
                        environment and working folder from ctest. The paths built into the
                        programs (the modules' folder, the build folder) stay those of the one
                        build. Much faster; without it every length has its own clone and build
  --build DIR           with --shared: this sanitizer build in place of a clone and a build of its
                        own (its tests then run from it; the lengths are those of the link folders)
  --busy N              N busy loops beside the runs, for a loaded machine (default 0)
  --jobs N              build and test jobs (default 4)
  --base DIR            where the folders go, so that their paths start with DIR/ (default /tmp)
  --keep                keep the folders when all runs pass
  --help                this text

Examples:
  scripts/path_lengths_test.sh                               every length, whole suite, 20 runs
  scripts/path_lengths_test.sh --shared --process-tests --busy 4
  scripts/path_lengths_test.sh --lengths 40-42 --runs 3
EOF
}

# The tests --process-tests runs: every test of the tool's binary (its verbs in the test's process
# and in processes of their own, the modules it loads), the camera verb's processes, the allocation
# tests, and the element's allocation tests and GLib's quarks.
process_tests='^(CaptureVerbTest|Cases/RefusedFiles|CommandLineTest|Completion|DialogVerbTest|FileSourceVerbTest|FrameCounts|FrameWrites|InputFiles|LeakCheckAtExit|ListVerbTest|LostWrites|ManPage|Module|OutputFormats|PipeOutput|PreviewVerb|ProgressLine|ProgressTerminal|RunSettings|SendScriptLimits|SendVerbTest|SettingsVerbsTest|StaleStandard|StartUpLibraries|StopSignals|ThunkLink|Tool|TraceFile|WindowStopSignals|WithoutModules|CameraTest|CameraWithoutDaemon|CameraBrowserTest|CaptureAllocationTest|ProgressLineAllocations|StreamQueryAllocations|GLibQuarks|Pipelines/AllocationTest)\.'

first=10 last=90 runs=20 regex="" shared=0 build="" busy=0 jobs=4 base=/tmp keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --lengths) IFS=- read -r first last <<<"$2"; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --process-tests) regex=$process_tests; shift ;;
    --tests) regex=$2; shift 2 ;;
    --shared) shared=1; shift ;;
    --build) build=$(cd "$2" && pwd); shared=1; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --base) base=${2%/}; shift 2 ;;
    --keep) keep=1; shift ;;
    --help) usage; exit 0 ;;
    *) echo "path_lengths_test: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
for n in "$first" "$last" "$runs" "$busy" "$jobs"; do
  if ! [[ $n =~ ^[0-9]+$ ]]; then echo "path_lengths_test: $n is not a whole number" >&2; exit 2; fi
done
# A folder is BASE/ and a name of at least three characters.
shortest=$((${#base} + 4))
if [ "$first" -lt "$shortest" ] || [ "$last" -lt "$first" ]; then
  echo "path_lengths_test: the lengths must run upwards from at least $shortest (the length of $base/ and three characters)" >&2
  exit 2
fi
# What the builds and tests need, and jq, which reads ctest's list of tests for --shared.
source scripts/packages.sh
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" jq

folders=()
loops=()
failed=""
build_folder=""
cleanup() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ "$keep" = 0 ] || return 0
  # A failure keeps its folder and the build its tests came from.
  local made
  for made in "${folders[@]}"; do
    if [ -n "$failed" ] && { [ "$made" = "$failed" ] || [ "$made" = "${build_folder-}" ]; }; then continue; fi
    rm -rf "$made"
  done
}
trap cleanup EXIT

# Makes a new folder whose path has $1 characters; its path in $folder.
new_folder() {
  local fill=$(($1 - ${#base} - 1 - 3))
  local name
  name=$(printf '%*s' "$fill" '' | tr ' ' p)
  folder=$(mktemp -d "$base/${name}XXX")
  folders+=("$folder")
}

# Clones this checkout into $1 and builds the sanitizer build there.
clone_and_build() {
  git clone -q --shared "$source_dir" "$1"
  cmake -S "$1" -B "$1/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVCAP_WERROR=ON \
    -DORVCAP_SANITIZE=address,undefined >"$1/configure.log"
  cmake --build "$1/build-asan" -j "$jobs" >"$1/build.log"
}

# Runs the tests of the build $1 once with ctest, its output in $2.log; the failed tests' names in
# $2 when one failed.
run_ctest() {
  local selection=()
  if [ -n "$regex" ]; then selection=(-R "$regex"); fi
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir "$1" -j "$jobs" "${selection[@]}" --output-on-failure >"$2.log" 2>&1; then
    rm -f "$2.log"
    return 0
  fi
  sed -n '/^The following tests FAILED:/,$p' "$2.log" | grep -E '^\s+[0-9]+ - ' >"$2" || true
  return 1
}

# Runs one test of the build's list (a line of JSON from `ctest --show-only=json-v1`) with its
# program started through the link folder $1; writes its output to $2/NAME.log.
run_linked_test() {
  local links=$1 logs=$2 test=$3
  local name program workdir
  name=$(jq -r '.name' <<<"$test")
  program=$(jq -r '.command[0]' <<<"$test")
  workdir=$(jq -r '[.properties[]? | select(.name == "WORKING_DIRECTORY") | .value][0] // "."' <<<"$test")
  local args=()
  mapfile -t args < <(jq -r '.command[1:][]' <<<"$test")
  declare -A environment=([ASAN_OPTIONS]=detect_leaks=1 [UBSAN_OPTIONS]=print_stacktrace=1)
  local change variable operation value
  # The test's ENVIRONMENT_MODIFICATION (string_append and set, the operations the build uses).
  while IFS= read -r change; do
    [ -n "$change" ] || continue
    variable=${change%%=*} change=${change#*=}
    operation=${change%%:*} value=${change#*:}
    case $operation in
      string_append) environment[$variable]="${environment[$variable]-${!variable-}}$value" ;;
      set) environment[$variable]=$value ;;
      *) echo "path_lengths_test: $name: environment operation $operation not handled" >&2; return 1 ;;
    esac
  done < <(jq -r '.properties[]? | select(.name == "ENVIRONMENT_MODIFICATION") | .value[]' <<<"$test")
  local settings=()
  for variable in "${!environment[@]}"; do settings+=("$variable=${environment[$variable]}"); done
  local link
  link="$links/build-asan/tests/$(basename "$program")"
  if (cd "$workdir" && env "${settings[@]}" timeout 600 bash -c 'exec -a "$0" "$@"' "$link" "$link" "${args[@]}") \
      >"$logs/$(tr -c 'A-Za-z0-9._-' '_' <<<"$name").log" 2>&1; then
    return 0
  fi
  echo "$name" >>"$logs/failed"
  return 1
}
export -f run_linked_test

# Runs the tests of the build $1 once through links in a folder $2; the failed tests' names in $3.
run_linked() {
  local build=$1 links=$2 failures=$3
  mkdir -p "$links/build-asan/tests"
  local program
  for program in "$build"/tests/test_*; do
    [ -x "$program" ] && [ -f "$program" ] && ln -sf "$program" "$links/build-asan/tests/"
  done
  local logs
  logs=$(mktemp -d "$links/logs.XXX")
  local selection=()
  if [ -n "$regex" ]; then selection=(-R "$regex"); fi
  ctest --test-dir "$build" --show-only=json-v1 "${selection[@]}" | jq -c '.tests[]' |
    xargs -d '\n' -P "$jobs" -I{} bash -c 'run_linked_test "$0" "$1" "$2" || true' "$links" "$logs" {}
  if [ -s "$logs/failed" ]; then
    cp "$logs/failed" "$failures"
    return 1
  fi
  rm -rf "$logs"
  return 0
}

for ((i = 0; i < busy; i++)); do
  (while :; do :; done) &
  loops+=($!)
done

selection_text=${regex:-the whole suite}
echo "path_lengths_test: lengths $first to $last, $runs runs each, $selection_text, $busy busy loops"
if [ -n "$build" ]; then
  echo "path_lengths_test: the build $build"
elif [ "$shared" = 1 ]; then
  new_folder "$first"
  build_folder=$folder
  echo "path_lengths_test: one build in $build_folder/build-asan"
  clone_and_build "$build_folder"
  build=$build_folder/build-asan
fi
for ((length = first; length <= last; length++)); do
  new_folder "$length"
  if [ "$shared" = 0 ]; then clone_and_build "$folder"; fi
  for ((run = 1; run <= runs; run++)); do
    failures="$folder/run-$run-failed"
    if [ "$shared" = 1 ]; then
      run_linked "$build" "$folder" "$failures" && continue
    else
      run_ctest "$folder/build-asan" "$failures" && continue
    fi
    failed=$folder
    echo "path_lengths_test: FAILED at length $length ($folder), run $run of $runs:" >&2
    sed 's/^/  /' "$failures" >&2
    exit 1
  done
  echo "path_lengths_test: length $length ($folder): $runs runs passed"
  if [ "$keep" = 0 ]; then rm -rf "$folder"; fi
done
echo "path_lengths_test: all lengths from $first to $last passed $runs runs"
