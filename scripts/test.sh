#!/usr/bin/env bash
# Builds and runs every test: the unit and host-level tests of a Release build, the unit tests
# under AddressSanitizer+UndefinedBehaviorSanitizer, then the threaded tests under
# ThreadSanitizer. GUI and OpenGL tests run under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
murkhollow_install_deps

jobs="$(nproc)"
xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")

# Release: the plug-ins, the unit tests and the host-level tests that load the built plug-ins.
cmake -G Ninja -S . -B build/test -DCMAKE_BUILD_TYPE=Release -DMURKHOLLOW_BUILD_TESTS=ON
cmake --build build/test
"${xvfb[@]}" ctest --test-dir build/test --output-on-failure -j "$jobs"

# AddressSanitizer+UndefinedBehaviorSanitizer over every unit test. Only our code and the tests
# are instrumented; JUCE compiles as in the Release build and comes from the compiler cache.
cmake -G Ninja -S . -B build/asan -DCMAKE_BUILD_TYPE=Release -DMURKHOLLOW_BUILD_TESTS=ON -DMURKHOLLOW_SANITIZE=address
cmake --build build/asan --target murkhollow_tests
ASAN_OPTIONS="detect_stack_use_after_return=1" UBSAN_OPTIONS="print_stacktrace=1" \
    LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/lsan.supp" \
    "${xvfb[@]}" ctest --test-dir build/asan --output-on-failure -j "$jobs"

# ThreadSanitizer, in a build of the unit test executable only (no plug-in bundles, no host
# tests), over the tests that run code on more than one thread. Convention: such a test lives in
# a test suite whose name ends in "Threaded" (SDFTAnalyzerThreaded, AnalyserFrameFifoThreaded,
# ...): a test that starts a thread, or feeds or waits for a worker thread, goes into a suite
# named so, and only those suites run here.
cmake -G Ninja -S . -B build/tsan -DCMAKE_BUILD_TYPE=Release -DMURKHOLLOW_BUILD_TESTS=ON -DMURKHOLLOW_SANITIZE=thread
cmake --build build/tsan --target murkhollow_tests
# LP_NUM_THREADS=0: Mesa's software renderer draws on the calling thread, since its own worker
# threads share state in ways the uninstrumented driver does not show ThreadSanitizer.
LP_NUM_THREADS=0 TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "${xvfb[@]}" ctest --test-dir build/tsan --output-on-failure -j "$jobs" -R '^[A-Za-z0-9_/]*Threaded\.'
