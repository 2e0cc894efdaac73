#!/usr/bin/env bash
# Installs the dependencies, builds OmbrixLinux with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test under a private X server; the
# threaded suites are then built and run again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)
status=0

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DOMBRIX_SANITIZE=address,undefined -DOMBRIX_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir build/asan --output-on-failure --timeout 300 -j "$jobs" || status=1

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DOMBRIX_SANITIZE=thread -DOMBRIX_BUILD_BENCH=OFF >/dev/null
cmake --build build/tsan -j "$jobs"
# ThreadSanitizer cannot map its shadow memory with the kernel's full address
# randomisation, so the threaded suites run with it switched off.
setarch "$(uname -m)" -R \
  ctest --test-dir build/tsan --output-on-failure --timeout 300 -j "$jobs" -L threaded --no-tests=ignore || status=1

exit $status
