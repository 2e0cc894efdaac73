#!/usr/bin/env bash
# Installs the dependencies, builds OmbrixLinux with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test under a private X server; the
# threaded suites are then built and run again under ThreadSanitizer.
# Each phase's full output goes to a log file in its build folder; the terminal
# gets ctest's closing lines, the failures and one count line per phase, which
# tells passed and skipped tests apart.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)
status=0
summaries=()

# build <folder> <sanitizers>: configures and builds quietly; shows the end of
# the build output when it fails.
build() {
  local folder=$1 sanitize=$2
  local log="$folder/build.log"
  if mkdir -p "$folder" \
    && cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
         -DOMBRIX_SANITIZE="$sanitize" -DOMBRIX_BUILD_BENCH=OFF >"$log" 2>&1 \
    && cmake --build "$folder" -j "$jobs" >>"$log" 2>&1; then
    return 0
  fi
  tail -n 60 "$log" 2>/dev/null || true
  echo "Build in $folder failed; the whole output is in $log"
  return 1
}

# phase <name> <folder> <command...>: runs ctest with its output in
# <folder>/ctest.log, then prints the failures, ctest's closing lines and a
# count line.
phase() {
  local name=$1 folder=$2
  shift 2
  local log="$folder/ctest.log"
  local result=0
  "$@" >"$log" 2>&1 || result=1
  # The output of each failed test, as ctest printed it.
  if [ "$result" -ne 0 ]; then
    grep -E '(\*\*\*Failed|\*\*\*Exception|\*\*\*Timeout|Not Run|Failed  )' "$log" || true
  fi
  # ctest's closing lines, from its summary on.
  sed -n '/tests passed, /,$p' "$log"
  local summary
  summary=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$summary" ]; then
    local failed total skipped
    failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$summary")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$summary")
    # ctest counts a skipped test as not failed; it is no pass either.
    skipped=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$log" || true)
    summaries+=("$name: $((total - failed - skipped)) of $total tests passed, $skipped skipped (full output: $log)")
  elif grep -q 'No tests were found' "$log"; then
    summaries+=("$name: no tests (full output: $log)")
  else
    summaries+=("$name: did not finish (full output: $log)")
    result=1
  fi
  return $result
}

if build build/asan address,undefined; then
  phase "ASan+UBSan, all suites" build/asan \
    xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build/asan --output-on-failure --timeout 300 -j "$jobs" || status=1
else
  summaries+=("ASan+UBSan, all suites: not built")
  status=1
fi

if build build/tsan thread; then
  # ThreadSanitizer cannot map its shadow memory with the kernel's full address
  # randomisation, so the threaded suites run with it switched off.
  phase "TSan, threaded suites" build/tsan \
    setarch "$(uname -m)" -R \
    ctest --test-dir build/tsan --output-on-failure --timeout 300 -j "$jobs" -L threaded --no-tests=ignore || status=1
else
  summaries+=("TSan, threaded suites: not built")
  status=1
fi

printf '%s\n' "${summaries[@]}"
exit $status
