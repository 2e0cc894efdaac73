#!/usr/bin/env bash
# Installs the dependencies, builds OmbrixLinux and starts it. Without a display
# it runs on a private X server with Mesa's software renderer; on a display
# whose renderer is Mesa's software rasteriser it asks that for OpenGL 4.6 too.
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
# Mesa's software rasteriser offers OpenGL 4.6 only when asked to.
if glxinfo -B 2>/dev/null | grep -qiE '^OpenGL renderer string:.*(llvmpipe|softpipe|swrast)'; then
  export MESA_GL_VERSION_OVERRIDE="${MESA_GL_VERSION_OVERRIDE:-4.6COMPAT}"
  export MESA_GLSL_VERSION_OVERRIDE="${MESA_GLSL_VERSION_OVERRIDE:-460}"
fi
exec ./build/release/OmbrixLinux "$@"
