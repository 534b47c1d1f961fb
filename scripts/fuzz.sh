#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each in turn over
# its seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs by name ("iso8211", "raster"...),
# default all. Inputs that find new paths go to build-fuzz/corpus/<target>
# (fuzz/corpus is only read); crash, leak and time-out reproducers go to
# build-fuzz/crashes/<target>/. Once a fault is mended, copy its reproducer
# into fuzz/corpus/<target>/ so that the test suite replays it. Needs clang-14
# and libclang-rt-14-dev (or OSTRAND_FUZZ_CC / OSTRAND_FUZZ_CXX).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
cc=${OSTRAND_FUZZ_CC:-clang-14}
cxx=${OSTRAND_FUZZ_CXX:-clang++-14}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name%_fuzz}")
  done
fi

cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DOSTRAND_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "${OSTRAND_FUZZ_BUILD_JOBS:-4}" --target "${targets[@]/%/_fuzz}"

# The targets write each input to a scratch file: keep those in memory.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for t in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/crashes/$t"
  echo "== $t: ${seconds}s"
  # The readers' messages go to standard output: closed (-close_fd_mask=1).
  # A reader should never allocate much more than the file it reads. The
  # imports are different: their output image is as large as the area and
  # the product's resolution make it, and a failed allocation is answered
  # with a message; there only the memory actually used is limited.
  limits=(-malloc_limit_mb=256)
  asan=$ASAN_OPTIONS
  if [ "$t" = ostrandc ]; then
    limits=(-malloc_limit_mb=65536 -rss_limit_mb=2048)
    asan="$ASAN_OPTIONS:allocator_may_return_null=1"
  fi
  if ! ASAN_OPTIONS=$asan "build-fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 \
      "${limits[@]}" -close_fd_mask=1 -print_final_stats=1 \
      -artifact_prefix="$PWD/build-fuzz/crashes/$t/" "build-fuzz/corpus/$t" "fuzz/corpus/$t"; then
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: faults found in: ${failed[*]} (see build-fuzz/crashes/)"
  exit 1
fi
echo "fuzz: no faults found"
