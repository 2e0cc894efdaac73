#!/usr/bin/env bash
# Installs the dependencies, builds OmbrixLinux and starts it. Without a display
# it runs on a private X server with Mesa's software renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DOMBRIX_BUILD_TESTS=OFF -DOMBRIX_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
if [ -z "${DISPLAY:-}" ]; then
  export MESA_GL_VERSION_OVERRIDE=4.6COMPAT MESA_GLSL_VERSION_OVERRIDE=460
  exec xvfb-run -a -s "-screen 0 1920x1080x24" ./build/release/OmbrixLinux "$@"
fi
exec ./build/release/OmbrixLinux "$@"
