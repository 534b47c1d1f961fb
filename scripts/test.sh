#!/usr/bin/env bash
# Installs the dependencies, builds the whole test suite with AddressSanitizer
# and UndefinedBehaviorSanitizer (a warning stops the build), and runs it
# through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${OSTRAND_SKIP_INSTALL:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
jobs=$(nproc)
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DOSTRAND_TESTS=ON -DOSTRAND_SANITIZE=ON -DOSTRAND_WERROR=ON
cmake --build build-test -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-test && ctest -j "$jobs" --output-on-failure --timeout 600
