#!/usr/bin/env bash
# Builds and runs every test: the host-level tests against the Release plug-ins, every unit test
# under AddressSanitizer+UndefinedBehaviorSanitizer, then the threaded tests under
# ThreadSanitizer. GUI and OpenGL tests run under Xvfb. Each step prints its duration at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
murkhollow_install_deps

jobs="$(nproc)"
# Most tests spend much of their time waiting (on the X server, timers, worker threads), so two
# run per core. Tests that need the screen to themselves are marked RUN_SERIAL.
test_jobs="$((2 * jobs))"
# JUCE's juce_core.cpp expands __TIME__ (Time::getCompilationDate), so without this the cache
# never serves it to the AddressSanitizer build. Test builds only: a cached object keeps the
# compile time of the build that made it.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}time_macros"
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")
configure=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DMURKHOLLOW_BUILD_TESTS=ON)

step_start=$SECONDS
step()
{
    echo "== $1: $((SECONDS - step_start)) s (total $SECONDS s)"
    step_start=$SECONDS
}

# Release: the plug-ins and the host-level tests that load them. The unit tests are not built
# here: every one of them runs in the AddressSanitizer build below, and compiling them twice was
# a third of this build. One compiler per core: more would not finish sooner, and JUCE's big
# files need the memory.
cmake "${configure[@]}" -S . -B build/test
cmake --build build/test -j "$jobs" --target murkhollow_host_suite
step "Release build"
"${xvfb[@]}" ctest --test-dir build/test --output-on-failure -j "$test_jobs" -L host
step "Release tests"

# AddressSanitizer+UndefinedBehaviorSanitizer over every unit test. Only our code and the tests
# are instrumented (and built with -O1); JUCE compiles as in the Release build and comes from the
# compiler cache.
cmake "${configure[@]}" -S . -B build/asan -DMURKHOLLOW_SANITIZE=address
cmake --build build/asan --target murkhollow_tests -j "$jobs"
step "ASan build"
ASAN_OPTIONS="detect_stack_use_after_return=1" UBSAN_OPTIONS="print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp" \
    "${xvfb[@]}" ctest --test-dir build/asan --output-on-failure -j "$test_jobs"
step "ASan tests"

# ThreadSanitizer, in a build of the unit test executable only (no plug-in bundles, no host
# tests), over the tests that run code on more than one thread. Convention: such a test lives in
# a test suite whose name ends in "Threaded" (SDFTAnalyzerThreaded, AnalyserFrameFifoThreaded,
# ...): a test that starts a thread, or feeds or waits for a worker thread, goes into a suite
# named so, and only those suites run here. This build's test executable holds only the test
# files with such a suite (tests/CMakeLists.txt); everything in it, JUCE included, is instrumented
# and built with -O1.
cmake "${configure[@]}" -S . -B build/tsan -DMURKHOLLOW_SANITIZE=thread
cmake --build build/tsan --target murkhollow_tests -j "$jobs"
step "TSan build"
# LP_NUM_THREADS=0: Mesa's software renderer draws on the calling thread, since its own worker
# threads share state in ways the uninstrumented driver does not show ThreadSanitizer.
LP_NUM_THREADS=0 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "${xvfb[@]}" ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R '^[A-Za-z0-9_/]*Threaded\.'
step "TSan tests"
