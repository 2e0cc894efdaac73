// Entry point of every test executable: sets the environment the suites expect
// (Mesa's 4.6 override for the software renderer, the silent audio driver)
// unless the caller already chose values, then runs the tests.
#include "core/CoreSDL.h"

#include <gtest/gtest.h>

#include <cstdlib>

extern "C" {
// Mesa and SDL keep process-lifetime allocations; leak reports would bury real findings.
const char* __asan_default_options() { return "detect_leaks=0:abort_on_error=0"; }
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }
}

int main(int argc, char** argv)
{
    ::setenv("MESA_GL_VERSION_OVERRIDE", "4.6COMPAT", 0);
    ::setenv("MESA_GLSL_VERSION_OVERRIDE", "460", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // SDL would otherwise launch a session bus that outlives the tests.
    PreventSessionBusLaunch();
    // Programs the tests start (the built program, stand-ins) inherit these.
    ::setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 0);
    ::setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
