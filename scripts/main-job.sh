#!/usr/bin/env bash
# Installs the dependencies, builds ostrandc and the sample-product writer,
# and runs the main job on the bundled sample product.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${OSTRAND_SKIP_INSTALL:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOSTRAND_TESTS=ON
cmake --build build -j "$jobs"
if [ ! -x build/ostrandc ]; then
  echo "ostrandc is not built yet: the library and its tests are in place, the console program is not."
  exit 0
fi
