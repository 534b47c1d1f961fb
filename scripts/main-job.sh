#!/usr/bin/env bash
# Installs the dependencies, builds ostrandc and the sample-product writer,
# writes the bundled sample ADRG disc, and imports an area of it into a
# GeoTIFF and a PNG under out/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${OSTRAND_SKIP_INSTALL:-0}" != 1 ]; then bash scripts/install-deps.sh; fi
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DOSTRAND_TESTS=ON
cmake --build build -j "$jobs" --target ostrandc make_adrg_disc

top=$(pwd)
out="$top/out"
rm -rf "$out"
mkdir -p "$out"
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
echo "Sample disc:  $out/sample-disc"
echo "GeoTIFF:      $out/sample.tif"
echo "PNG:          $out/sample.png"
