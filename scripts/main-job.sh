#!/usr/bin/env bash
# Installs the dependencies, builds both programs (ostrandc, and ostrandw
# when FLTK is there) into build/ with the sample-product writer beside them,
# writes the bundled sample ADRG disc, and imports an area of it into a
# GeoTIFF and a PNG under out/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${OSTRAND_SKIP_INSTALL:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
jobs=$(nproc)
# The sample-product writer is a test tool, so build/ is configured with the
# tests, by the same line as the README's sample-disc block: whichever runs
# first, the other keeps its settings and rebuilds nothing. The README's
# programs-only build uses a folder of its own (build-programs), so either
# may run first. Only the three targets are built here, never the test
# suite. It is a user's first build, so a warning of a newer compiler does
# not stop it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOSTRAND_TESTS=ON
targets=(ostrandc make_adrg_disc)
# ostrandw is a target when the configure step found FLTK.
if ! grep -Eq '^FLTK_(INCLUDE_DIR|LIBRARY|IMAGES_LIBRARY):[A-Z]+=.*NOTFOUND' build/CMakeCache.txt; then
  targets+=(ostrandw)
fi
cmake --build build -j "$jobs" --target "${targets[@]}"

top=$(pwd)
out="$top/out"
# Only this job's own outputs are replaced; anything else under out/ (the
# screenshots of scripts/screenshots.sh) stays.
mkdir -p "$out"
rm -rf "$out/sample-disc" "$out/sample.tif" "$out/sample.png"
# The sample product: a small ADRG disc made by the project's own fixture
# writer (two data sets, pixels computed from latitude and longitude).
"$top/build/tests/make_adrg_disc" "$out/sample-disc"

# Geographic extents and image extents (GEIE): 22..30 N, 2..10 E into
# 400 x 400 pixels, bilinear, 8-bit with palette.
area=(-datt ADRG -extt 3 -parm 22 30 2 10 400 400 -intt 2 -imgo 2 -nostatus -cd "$out/sample-disc")
cd "$out"
"$top/build/ostrandc" "${area[@]}" -outt 5 -o sample.tif
"$top/build/ostrandc" "${area[@]}" -outt 15 -o sample.png
echo
echo "ostrandc:     $top/build/ostrandc"
if [ -x "$top/build/ostrandw" ]; then
  echo "ostrandw:     $top/build/ostrandw"
else
  echo "ostrandw:     not built (FLTK 1.3, Debian libfltk1.3-dev, is not installed)"
fi
echo "Sample disc:  $out/sample-disc"
echo "GeoTIFF:      $out/sample.tif"
echo "PNG:          $out/sample.png"
