#!/usr/bin/env bash
# Byte check: runs the console program of two revisions over the same sample
# discs and compares, run by run, the exit status, standard output, standard
# error and every file the run wrote, byte for byte. A change that must not
# alter behaviour (a refactoring) must leave every run the same.
#
#   scripts/byte-check.sh OLD NEW
#
# OLD and NEW are git revisions of this repository (main, a branch, a commit)
# or paths of existing checkouts, taken as they stand, uncommitted changes
# included (a word that names a revision is taken as the revision). A
# revision is checked out in a detached scratch worktree, removed at the
# end. Each ostrandc is a Release build of a plain configure; the sample
# discs are written once, by tests/tools/make_sample_discs from NEW (from
# OLD, or from this checkout, when NEW has no such tool). Both programs run
# the same table of runs in the same directories under a stopped clock
# (faketime; the fractal import seeds its noise from the time, and the
# status lines print it), one after the other.
#
# About 600 runs: imports of every product at every extraction type, nearest
# and bilinear, into several formats (every format for ADRG and DTED), runs
# that fail, and every listing. Prints the number of runs, how many are the
# same and how many differ, and for each differing run its command and a
# short diff; then how many runs not named fail-* exited non-zero with the
# NEW program. Exit status 0 when every run is the same, 1 when one
# differs, 2 when the check itself could not be made (a build failed, a
# tool is missing, the scratch path holds a blank) or when a run not named
# fail-* exited non-zero with the NEW program but zero with the OLD one (a
# run that fails with both is only counted).
#
# Environment: BYTE_CHECK_JOBS (build and run jobs, default 4),
# BYTE_CHECK_TIMEOUT (seconds a run may take, default 120), BYTE_CHECK_KEEP=1
# (keep the scratch directory and print its path), TMPDIR (where the scratch
# directory goes). Needs git, cmake, faketime (Debian package faketime),
# and GDAL's gdal_translate (it writes the sample DTED cells), all of which
# scripts/install-deps.sh installs. Where ccache is installed (it is too),
# the two builds share the objects of the files the revisions have alike, so
# the second takes a fraction of the first's time; without it each revision
# is built whole.
set -euo pipefail

jobs=${BYTE_CHECK_JOBS:-4}
run_timeout=${BYTE_CHECK_TIMEOUT:-120}
clock='2001-02-03 04:05:06'

if [ $# -ne 2 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
  exit 2
fi
for tool in git cmake faketime gdal_translate timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "byte-check: $tool is not installed" >&2
    exit 2
  fi
done

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/byte-check.XXXXXX")
# A run's words are split on blanks, so a blank in the path of the discs
# would break every -cd word, and both programs would fail alike.
if [[ $tmp =~ [[:space:]] ]]; then
  rmdir "$tmp"
  echo "byte-check: the scratch directory '$tmp' has a blank in its path; set TMPDIR to one without" >&2
  exit 2
fi
added_worktrees=()
cleanup() {
  for wt in ${added_worktrees[@]+"${added_worktrees[@]}"}; do
    git -C "$repo" worktree remove --force "$wt" >/dev/null 2>&1 || true
  done
  if [ "${BYTE_CHECK_KEEP:-0}" = 1 ]; then
    echo "byte-check: scratch directory kept: $tmp"
  else
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT

# ---- the two programs and the discs ----

# checkout SIDE REV: the source tree of REV, a detached worktree at
# $tmp/SIDE/src (or, when REV names no revision, the directory REV as it
# stands); prints its path.
checkout() {
  local side=$1 rev=$2
  mkdir -p "$tmp/$side"
  if git -C "$repo" rev-parse --verify --quiet "$rev^{commit}" >/dev/null; then
    if ! git -C "$repo" worktree add --detach --quiet "$tmp/$side/src" "$rev" >&2; then
      echo "byte-check: cannot check out $rev at $tmp/$side/src" >&2
      exit 2
    fi
    echo "$tmp/$side/src"
  elif [ -d "$rev" ]; then
    (cd "$rev" && pwd)
  else
    echo "byte-check: $rev is neither a revision of $repo nor a directory" >&2
    exit 2
  fi
}

# The compiler launcher of the builds: ccache where it is installed.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  echo "byte-check: ccache is not installed: each revision is built whole"
fi

# build SRC DIR TARGET [CMAKE OPTION...]: a Release build of TARGET.
build() {
  local src=$1 dir=$2 target=$3
  shift 3
  if ! { cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
           ${launcher[@]+"${launcher[@]}"} "$@" &&
         cmake --build "$dir" -j "$jobs" --target "$target"; } >"$dir.log" 2>&1; then
    tail -n 30 "$dir.log" >&2
    echo "byte-check: building $target from $src failed (log above)" >&2
    exit 2
  fi
}

# The old and new trees sit at the same depth below $tmp, so that ccache
# finds the objects of one for the other.
export CCACHE_BASEDIR=$tmp
old_src=$(checkout old "$1")
[ "$old_src" != "$tmp/old/src" ] || added_worktrees+=("$old_src")
new_src=$(checkout new "$2")
[ "$new_src" != "$tmp/new/src" ] || added_worktrees+=("$new_src")
echo "byte-check: building ostrandc of $1 and of $2"
build "$old_src" "$tmp/old/build" ostrandc
build "$new_src" "$tmp/new/build" ostrandc
tool_src=$repo
for src in "$new_src" "$old_src"; do
  if [ -f "$src/tests/tools/make_sample_discs.cpp" ]; then
    tool_src=$src
    break
  fi
done
build "$tool_src" "$tmp/new/build-tools" make_sample_discs -DOSTRAND_TESTS=ON
echo "byte-check: writing the sample discs"
D=$tmp/discs
if ! "$tmp/new/build-tools/tests/make_sample_discs" "$D" >"$tmp/discs.log" 2>&1; then
  cat "$tmp/discs.log" >&2
  exit 2
fi

# ---- the table of runs ----
#
# run NAME WORDS: one run of ostrandc with these words.
# imports NAME WORDS CPZIE GEZ GEIE FORMATS: the import WORDS at each
#   extraction type whose "-parm" numbers are given (an empty one is left
#   out), with nearest and bilinear interpolation, into each "-outt" code of
#   FORMATS (written to out.<extension>), without status lines.
# $D is the discs' directory; %R in a word stands for the run's own
# directory (the programs change directory while they read a disc).

names=()
commands=()
run() {
  names+=("$1")
  commands+=("$2")
}

# The "-o" name of each "-outt" code.
ext=(- vanu srs lan tif tif grass pnm bmp lat avark hdf dem tab img png tfw wrl jpg fil fil dxf dem
     shp rgb)
extraction_names=(- cpzie gez geie)
imports() {
  local name=$1 words=$2 parms=("$3" "$4" "$5") formats=$6 e i f
  for e in 1 2 3; do
    [ -n "${parms[e - 1]}" ] || continue
    for i in 1 2; do
      for f in $formats; do
        run "$name-${extraction_names[e]}-i$i-o$f" \
          "-nostatus $words -extt $e -parm ${parms[e - 1]} -intt $i -outt $f -o out.${ext[f]}"
      done
    done
  done
}
every_format="1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24"
rpf_frames=$D/rpf/RPF

# Imports of every product.      words                                                  CPZIE                 GEZ                             GEIE                          formats
imports adrg        "-datt ADRG -aDR 1 -cd $D/adrg"                                 "26 6 1 200 150"      "22 30 2 10 1"                   "22 30 2 10 300 240"         "5 1 2"
imports adrg-zone2  "-datt ADRG -aDR 2 -cd $D/adrg"                                 ""                    "30 35 13 17 1"                  ""                           "5 15"
imports adrg-24bit  "-datt ADRG -aDR 1 -imgo 1 -cd $D/adrg"                         ""                    "22 30 2 10 0.5"                 ""                           "5 8 18"
imports adrg-2discs "-datt ADRG -cd $D/adrg-west $D/adrg-east"                      ""                    "28 31 10 14 1"                  ""                           "5"
imports adri        "-datt ADRI -aDR 1 -cd $D/adri"                                 "26 6 1 200 150"      "22 30 2 10 1"                   "22 30 2 10 300 240"         "5 7 8"
imports asrp        "-datt ASRP -cd $D/asrp/TRANSH01.THF"                           "39.97 10.04 1 120 100" "39.95 39.99 10.01 10.07 1"    "39.95 39.99 10.01 10.07 150 120" "5 13 16"
imports asrp-2discs "-datt ASRP -cd $D/asrp/TRANSH01.THF $D/asrp-east/TRANSH01.THF" ""                   "39.95 39.99 10.05 10.10 1"      ""                           "5"
imports asrp-map    "-datt ASRP -cd $D/asrp-map/TRANSH01.THF"                       ""                    "39.95 39.99 10.01 10.07 1"      ""                           "5 1"
imports asrp-rle4   "-datt ASRP -cd $D/asrp-rle4/TRANSH01.THF"                      ""                    "39.95 39.99 10.01 10.07 1"      ""                           "5"
imports asrp-cdv    "-datt ASRP -cd $D/asrp-cdv/TRANSH01.THF"                       ""                    "39.95 39.99 10.01 10.07 2"      ""                           "5"
imports usrp        "-datt USRP -cd $D/usrp/TRANSH01.THF"                           "39.99 9.04 1 120 100" "39.97 40.01 9.01 9.06 1"       "39.97 40.01 9.01 9.06 150 130" "5 15 18"
imports usrp-south  "-datt USRP -cd $D/usrp-south/TRANSH01.THF"                     ""                    "-34.39 -34.35 15.01 15.06 1"    ""                           "5 1"
imports srg         "-datt SRG -cd $D/srg/SRGTST01.THF"                             "48.746 2.508 1 40 30" "48.744 48.749 2.501 2.514 1"   "48.744 48.749 2.501 2.514 60 40" "5 24 3"
imports crp         "-datt CRP -dgScale ONC -cd $D/crp"                             "19.8 10.5 1 200 150" "19.7 19.9 10.3 10.7 1"          "19.7 19.9 10.3 10.7 300 200" "5 4 15"
imports crp-tpc     "-datt CRP -dgScale TPC -cd $D/crp/transh01.thf"                ""                    "19.7 19.9 10.1 10.4 1"          ""                           "5"
imports crp-2discs  "-datt CRP -dgScale ONC -cd $D/crp $D/crp-south"                ""                    "19.4 19.6 10.1 10.3 1"          ""                           "5"
imports it          "-datt IT -itScale 1:50,000 -cd $D/it/maps.it"                  "55.9434 9.0060 1 61 41" "55.9427 55.9440 9.0016 9.0105 1" "55.9427 55.9440 9.0016 9.0105 104 49" "5 1 13"
imports it-25k      "-datt IT -itScale 1:25,000 -cd $D/it/maps.it"                  ""                    "55.9433 55.9439 9.0018 9.0039 1.3" ""                        "5"
imports it-2files   "-datt IT -itScale 1:50,000 -cd $D/it/maps.it $D/it/second.it"  ""                    "55.9427 55.9440 9.0081 9.0145 1" ""                          "5"
imports cadrg       "-datt CADRG -rpfScale 1:500K -cd $D/rpf"                       "37.2 -96.9 1 150 150" "37.0 37.4 -97.1 -96.7 1"       "37.0 37.4 -97.1 -96.7 150 160" "5 2 18"
imports cadrg-ct32  "-datt CADRG -rpfScale 1:500K -rpfct 2 -cd $D/rpf"              ""                    "39.2 39.5 -99.5 -99.2 1"        ""                           "5"
imports cadrg-ct16  "-datt CADRG -rpfScale 1:500K -rpfct 3 -cd $D/rpf"              ""                    "39.2 39.5 -99.5 -99.2 1"        ""                           "5"
imports cadrg-2discs "-datt CADRG -rpfScale 1:500K -cd $D/rpf $D/cadrg-east"        ""                    "39.2 39.5 -94.0 -93.6 1"        ""                           "5"
imports cadrg-east  "-datt CADRG -cd $D/cadrg-east"                                 ""                    "39.2 39.5 -93.5 -93.2 1"        ""                           "5"
imports cib         "-datt CIB -rpfScale 10M -cd $D/rpf"                            "39.5 -97 1 150 150"  "39.2 39.8 -97.1 -96.7 1"        "39.2 39.8 -97.1 -96.7 150 160" "5 7 16"
imports cdted       "-datt CADRG -rpfScale DTED1 -cd $D/rpf"                        "39.5 -99 1 121 121"  "39.42 39.5 -99.05 -98.95 1"     "39.42 39.5 -99.05 -98.95 150 120" "5 20 21"
imports rdted       "-datt CIB -rpfScale RDTED1 -cd $D/rpf"                         "29.3 -119.3 1 100 100" "29.2 29.5 -119.5 -119.2 1"    "29.2 29.5 -119.5 -119.2 120 100" "5 22 23"
imports cac         "-datt CAC -cd $D/cac"                                          "0 0.5 1 200 150"     "-0.1 0.1 0.3 0.7 1"             "-0.1 0.1 0.3 0.7 300 150"   "5 8 24"
imports cac-2discs  "-datt CAC -cd $D/cac $D/cac-east"                              ""                    "-0.1 0.1 1.3 1.7 1"             ""                           "5"
imports dted        "-datt DTED -cd $D/dted"                                        "34.5 12 1 151 121"   "34.4 34.6 11.8 12.2 1"          "34.4 34.6 11.8 12.2 300 200" "5 9 12 19"
imports dted-2discs "-datt DTED -cd $D/dted $D/dted-north"                          ""                    "34.8 35.2 12.2 12.4 1"          ""                           "5"
imports dted-adddv  "-datt DTED -adddv -minres 1.0 -cd $D/dted $D/bathy/dbdbv"      ""                    "34.38 34.45 12.22 12.28 1"      ""                           "5 19"
imports dbdb5       "-datt DBDB5 -cd $D/bathy/dbdb5"                                "32 12 1 37 25"       "31 33 11 14 1"                  "31 33 11 14 40 30"          "5 1 19"
imports dbdb5-fill  "-datt DBDB5 -adddt -addet -cd $D/bathy/dbdb5 $D/bathy/dted END_OF_INPUT $D/bathy/etopo5" "35 12.5 2 61 49" "34 36 11 14 2" "34 36 11 14 73 49" "5 3"
imports dbdbv       "-datt DBDBV -minres 1.0 -cd $D/bathy/dbdbv"                    "34.5 11.5 1 61 61"   "34 35 11 12 1"                  "34 35 11 12 80 60"          "5 3 17"
imports dbdbv-fill  "-datt DBDBV -adddt -addet -cd $D/bathy/dbdbv $D/bathy/dted END_OF_INPUT $D/bathy/etopo5" "" "34 36.5 11 14 1" ""                       "5 17"

# Every output format for one image product and one elevation product.
imports adrg-all    "-datt ADRG -aDR 1 -cd $D/adrg"                                 ""                    "24 27 4 8 1"                    ""                           "$every_format"
imports dted-all    "-datt DTED -cd $D/dted"                                        ""                    "34.45 34.55 12.1 12.2 1"        ""                           "$every_format"

# The fractal import (zoom 2 at DTED level 1) and the options of the outputs.
dted_zoom2="-nostatus -datt DTED -extt 2 -parm 34.45 34.5 12.1 12.15 2 -cd $D/dted"
for i in 1 2 3 4; do run "dted-zoom2-i$i" "$dted_zoom2 -intt $i -outt 5 -o out.tif"; done
run dted-zoom2-fracd   "$dted_zoom2 -intt 4 -fracd 2.2 -outt 5 -o out.tif"
run dted-zoom2-cpzie   "-nostatus -datt DTED -extt 1 -parm 34.5 12.5 2.5 80 60 -intt 1 -cd $D/dted -outt 5 -o out.tif"
run dted-zoom2-geie    "-nostatus -datt DTED -extt 3 -parm 34.45 34.5 12.1 12.15 200 150 -intt 3 -cd $D/dted -outt 1 -o out.vanu"
run dted-nullv         "-nostatus -datt DTED -extt 2 -parm 34.4 34.45 12.2 12.3 1 -intt 1 -nullv -500 -cd $D/dted -outt 19 -o out.fil"
run dted-vrml-utm      "-nostatus -datt DTED -extt 2 -parm 34.4 34.45 12.2 12.3 1 -intt 2 -vrmlp 2 -cd $D/dted -outt 17 -o out.wrl"
run dted-vrml-usr      "-nostatus -datt DTED -extt 2 -parm 34.4 34.45 12.2 12.3 1 -intt 2 -vrmlp 3 -cd $D/dted -outt 17 -o out.wrl"
for res in 5.0 2.0 0.5; do
  run "dbdbv-minres-$res" "-nostatus -datt DBDBV -extt 2 -parm 34 35 11 12 1 -minres $res -intt 2 -cd $D/bathy/dbdbv -outt 5 -o out.tif"
done
adrg_area="-nostatus -datt ADRG -aDR 1 -extt 2 -parm 22 30 2 10 1 -intt 1 -cd $D/adrg"
for enh in "-enhnt 3" "-enhnt 4" "-enhnt 4 -enhstddev 1.5" "-enhnt 5"; do
  run "adrg-enhance${enh// /}" "$adrg_area $enh -outt 5 -o out.tif"
done
for pal in 2 3 4; do run "adrg-palette$pal" "$adrg_area -pal $pal -outt 15 -o out.png"; done
run adrg-jpeg-quality  "$adrg_area -imgo 1 -jpqal 40 -outt 18 -o out.jpg"
run adrg-two-outputs   "$adrg_area -outt 5 -o out.tif second.tif"
run adrg-status-lines  "-datt ADRG -aDR 1 -extt 2 -parm 22 30 2 10 1 -intt 2 -cd $D/adrg -outt 5 -o out.tif"
run dted-status-lines  "-datt DTED -extt 2 -parm 34.4 34.6 11.8 12.2 1 -intt 2 -cd $D/dted -outt 5 -o out.tif"
run dted-fractal-status "-datt DTED -extt 2 -parm 34.45 34.5 12.1 12.15 2 -intt 1 -cd $D/dted -outt 5 -o out.tif"

# Overviews, legends, and the RPF series without an area.
run adrg-overview-1    "-nostatus -datt ADRGOVERVIEW -aDR 1 -cd $D/adrg -outt 5 -o out.tif"
run adrg-overview-2    "-nostatus -datt ADRGOVERVIEW -aDR 2 -cd $D/adrg -outt 1 -o out.vanu"
run adrg-legend        "-nostatus -datt ADRGLEGEND -aLEG ABCDEF01/ABCDEF01/ABCDEFEL.L01 -cd $D/adrg -outt 5 -o out.tif"
run adrg-legend-png    "-nostatus -datt ADRGLEGEND -aLEG ABCDEF01/ABCDEF01/ABCDEFEL.L01 -cd $D/adrg -outt 15 -o out.png"
run adri-overview-1    "-nostatus -datt ADRIOVERVIEW -aDR 1 -cd $D/adri -outt 5 -o out.tif"
run adri-overview-2    "-nostatus -datt ADRIOVERVIEW -aDR 2 -cd $D/adri -outt 8 -o out.bmp"
run rpf-overview       "-nostatus -datt CADRG -extt 2 -parm 39.2 39.5 -99.5 -99.2 1 -intt 1 -rpfScale OVERVIEW -cd $D/rpf -outt 5 -o out.tif"

# Runs that fail.
gez="-extt 2 -parm 22 30 2 10 1 -intt 1"
run fail-usage         ""
run fail-use           "-use"
run fail-extt          "-nostatus -datt ADRG -extt 4 -parm 22 30 2 10 1 -intt 1 -cd $D/adrg -outt 5 -o out.tif"
run fail-parm-count    "-nostatus -datt ADRG -extt 3 -parm 22 30 2 10 1 -intt 1 -cd $D/adrg -outt 5 -o out.tif"
run fail-no-cd         "-nostatus -datt ADRG $gez -outt 5 -o out.tif"
run fail-no-o          "-nostatus -datt ADRG $gez -cd $D/adrg -outt 5"
run fail-word-case     "-nostatus -datt adrg $gez -cd $D/adrg -outt 5 -o out.tif"
run fail-word-unknown  "-nostatus -datt MAP $gez -cd $D/adrg -outt 5 -o out.tif"
run fail-no-writer     "-nostatus -datt ADRG $gez -cd $D/adrg -outt 6 -o out.grass"
run fail-data-only     "-nostatus -datt ADRI -aDR 1 $gez -cd $D/adri -outt 21 -o out.dxf"
run fail-missing-disc  "-nostatus -datt ADRG $gez -cd $D/none -outt 5 -o out.tif"
run fail-missing-asrp  "-nostatus -datt ASRP -extt 2 -parm 39.95 39.99 10.01 10.07 1 -intt 1 -cd $D/none/TRANSH01.THF -outt 5 -o out.tif"
run fail-missing-rpf   "-nostatus -datt CADRG -extt 2 -parm 39.2 39.5 -99.5 -99.2 1 -intt 1 -cd $D/none -outt 5 -o out.tif"
run fail-missing-dted  "-nostatus -datt DTED -extt 2 -parm 34.4 34.6 11.8 12.2 1 -intt 2 -cd $D/none -outt 5 -o out.tif"
run fail-missing-it    "-nostatus -datt IT -itScale 1:50,000 -extt 2 -parm 55.9427 55.9440 9.0016 9.0105 1 -intt 1 -cd $D/it/none.it -outt 5 -o out.tif"
run fail-missing-cac   "-nostatus -datt CAC -extt 2 -parm -0.1 0.1 0.3 0.7 1 -intt 1 -cd $D/none -outt 5 -o out.tif"
run fail-missing-dbdbv "-nostatus -datt DBDBV -extt 2 -parm 34 35 11 12 1 -intt 2 -cd $D/none -outt 5 -o out.tif"
run fail-outside-adrg  "-nostatus -datt ADRG -extt 2 -parm 50 55 50 55 1 -intt 1 -cd $D/adrg -outt 5 -o out.tif"
run fail-outside-asrp  "-nostatus -datt ASRP -extt 2 -parm 45 45.1 20 20.1 1 -intt 1 -cd $D/asrp/TRANSH01.THF -outt 5 -o out.tif"
run fail-outside-crp   "-nostatus -datt CRP -dgScale ONC -extt 2 -parm 45 45.1 20 20.1 1 -intt 1 -cd $D/crp -outt 5 -o out.tif"
run fail-outside-rpf   "-nostatus -datt CADRG -rpfScale 1:500K -extt 2 -parm 10 10.2 10 10.2 1 -intt 1 -cd $D/rpf -outt 5 -o out.tif"
run fail-outside-dted  "-nostatus -datt DTED -extt 2 -parm 40 40.2 20 20.2 1 -intt 2 -cd $D/dted -outt 5 -o out.tif"
run fail-outside-cac   "-nostatus -datt CAC -extt 2 -parm 10 10.2 10 10.2 1 -intt 1 -cd $D/cac -outt 5 -o out.tif"
run fail-outside-dbdb5 "-nostatus -datt DBDB5 -extt 2 -parm 50 51 50 51 1 -intt 1 -cd $D/bathy/dbdb5 -outt 5 -o out.tif"
run fail-outside-it    "-nostatus -datt IT -itScale 1:50,000 -extt 2 -parm 50 50.1 20 20.1 1 -intt 1 -cd $D/it/maps.it -outt 5 -o out.tif"
run fail-no-dgscale    "-nostatus -datt CRP -extt 2 -parm 19.7 19.9 10.3 10.7 1 -intt 1 -cd $D/crp -outt 5 -o out.tif"
run fail-no-itscale    "-nostatus -datt IT -extt 2 -parm 55.9427 55.9440 9.0016 9.0105 1 -intt 1 -cd $D/it/maps.it -outt 5 -o out.tif"
run fail-no-rpfscale   "-nostatus -datt CADRG -extt 2 -parm 39.2 39.5 -99.5 -99.2 1 -intt 1 -cd $D/rpf -outt 5 -o out.tif"
run fail-bad-rpfscale  "-nostatus -datt CADRG -rpfScale 1:1M -extt 2 -parm 39.2 39.5 -99.5 -99.2 1 -intt 1 -cd $D/rpf -outt 5 -o out.tif"
run fail-no-aleg       "-nostatus -datt ADRGLEGEND -cd $D/adrg -outt 5 -o out.tif"
run fail-bad-adr       "-nostatus -datt ADRG -aDR 7 -extt 2 -parm 28 31 10 14 1 -intt 1 -cd $D/adrg -outt 5 -o out.tif"
run fail-no-adr        "-nostatus -datt ADRG -extt 2 -parm 28 31 10 14 1 -intt 1 -cd $D/adrg -outt 5 -o out.tif"
run fail-unwritable    "-nostatus -datt ADRG -aDR 1 $gez -cd $D/adrg -outt 5 -o nodir/out.tif"
run fail-unwritable-dted "-nostatus -datt DTED -extt 2 -parm 34.4 34.6 11.8 12.2 1 -intt 2 -cd $D/dted -outt 23 -o nodir/out.shp"
run fail-govsize       "-nostatus -datt ADRG -aDR 1 -govsize 1000 $gez -cd $D/adrg -outt 5 -o out.tif"
run fail-mapinfo-legend "-nostatus -datt ADRGLEGEND -aLEG ABCDEF01/ABCDEF01/ABCDEFEL.L01 -cd $D/adrg -outt 13 -o out.tab"
run dbdb5-fill-no-disc  "-nostatus -datt DBDB5 -adddt -extt 2 -parm 34 36 11 14 2 -intt 2 -cd $D/bathy/dbdb5 -outt 5 -o out.tif"

# Listings.
for digits in 0 1 10 100 1000 10000 1111; do
  run "list-adrg-$digits" "-browse ADRG -bparm $digits -cd $D/adrg"
done
run list-adrg-ext        "-browse ADRG -bparm 10 -browseext -cd $D/adrg"
run list-adrg-nowrap     "-browse ADRG -bparm 10000 -nowrap -cd $D/adrg"
run list-adrg-east       "-browse ADRG -bparm 10000 -cd $D/adrg-east"
for digits in 1 10 100 1000 10000; do
  run "list-adri-$digits" "-browse ADRI -bparm $digits -cd $D/adri"
done
run list-adri-ext        "-browse ADRI -bparm 10 -browseext -cd $D/adri"
for digits in 1 10 100 1000 10000; do
  run "list-dgiwg-asrp-$digits" "-browse DGIWG -bparm $digits -cd $D/asrp/TRANSH01.THF"
done
for disc in asrp-map/TRANSH01.THF asrp-rle4/TRANSH01.THF asrp-cdv/TRANSH01.THF usrp/TRANSH01.THF \
            usrp-south/TRANSH01.THF srg/SRGTST01.THF; do
  run "list-dgiwg-${disc%%/*}" "-browse DGIWG -bparm 10000 -cd $D/$disc"
done
run list-dgiwg-nowrap    "-browse DGIWG -bparm 10000 -nowrap -cd $D/usrp/TRANSH01.THF"
for digits in 1 10 100 1000 10000; do
  run "list-crp-$digits" "-browse CRP -bparm $digits -cd $D/crp"
done
run list-crp-south       "-browse CRP -bparm 10000 -cd $D/crp-south/TRANSH01.THF"
run list-it              "-browse IT -cd $D/it/maps.it"
run list-it-second       "-browse IT -cd $D/it/second.it"
run list-it-nowrap       "-browse IT -nowrap -cd $D/it/maps.it"
run list-rpf-toc         "-browse RPF TOC -cd $D/rpf"
run list-rpf-toc-ext     "-browse RPF TOC -browseext -cd $D/rpf"
run list-rpf-toc-east    "-browse RPF TOC -cd $D/cadrg-east"
for frame in CADRG/ZONE2/0000001A.JN2 CADRG/ZONE2/0010101A.JN2 CADRG/OVERVIEW/0000001A.JN2 \
             CIB/ZONE2/0000001A.I12 CDTED/Z1/0000001A.CD1 RDTED/Z1/0000001A.RD1; do
  id=${frame//\//-}
  run "list-rpf-frame-$id"  "-browse RPF FRAMEFILE -cd $rpf_frames/$frame"
  run "list-rpf-atts-$id"   "-browse RPF FRAMEFILE -rpfatts %R -cd $rpf_frames/$frame"
  run "list-rpf-clut-$id"   "-browse RPF FRAMEFILE -rpfclut %R/clut.txt -cd $rpf_frames/$frame"
done
run list-rpf-frame-nowrap "-browse RPF FRAMEFILE -nowrap -cd $rpf_frames/CADRG/ZONE2/0000001A.JN2"
for scale in 1:500K 10M DTED1 RDTED1 OVERVIEW; do
  run "list-rpf-area-$scale" "-browse RPF FRAMEAREA -parm 37 40 -100 -96 -rpfScale $scale -cd $D/rpf"
done
run list-rpf-area-south  "-browse RPF FRAMEAREA -parm 27 30 -120 -117 -rpfScale RDTED1 -cd $D/rpf"
run list-rpf-area-mif    "-browse RPF FRAMEAREA -parm 37 40 -100 -96 -rpfScale 1:500K -rpfattsmif %R/cover -cd $D/rpf"
run list-rpf-area-shp    "-browse RPF FRAMEAREA -parm 37 40 -100 -96 -rpfScale 1:500K -rpfattsshp %R/cover -cd $D/rpf"
run list-rpf-area-east   "-browse RPF FRAMEAREA -parm 39 40 -94 -93 -cd $D/cadrg-east"
for disc in dted dted-north bathy/dted; do
  for what in AREALIST README; do
    run "list-dted-$what-${disc//\//-}" "-browse DTED $what -cd $D/$disc"
  done
done
run list-dted-arealist-ext "-browse DTED AREALIST -browseext -cd $D/dted"
run list-dted-cell       "-browse DTED SINGLECELL -bparm 34 12 -cd $D/dted"
run list-dted-cell-round "-browse DTED SINGLECELL -bparm 34.6 11.4 -cd $D/dted"
run list-dted-cell-north "-browse DTED SINGLECELL -bparm 35 12 -cd $D/dted-north"
run list-dted-cell-nowrap "-browse DTED SINGLECELL -bparm 34 11 -nowrap -cd $D/dted"
run list-cac             "-browse CAC -cd $D/cac"
run list-cac-ext         "-browse CAC -browseext -cd $D/cac"
run list-cac-east        "-browse CAC -cd $D/cac-east"

# Listings that fail.
run fail-list-unknown    "-browse DTED CELL -cd $D/dted"
run fail-list-bparm      "-browse ADRG -cd $D/adrg"
run fail-list-cell-bparm "-browse DTED SINGLECELL -bparm 34 -cd $D/dted"
run fail-list-no-cell    "-browse DTED SINGLECELL -bparm 50 50 -cd $D/dted"
run fail-list-missing    "-browse RPF TOC -cd $D/none"
run fail-list-missing-adrg "-browse ADRG -bparm 1 -cd $D/none"
run fail-list-missing-it "-browse IT -cd $D/it/none.it"
run fail-list-no-scale   "-browse RPF FRAMEAREA -parm 37 40 -100 -96 -cd $D/rpf"
run fail-list-atts-path  "-browse RPF FRAMEFILE -rpfatts $D/none/dir -cd $rpf_frames/CADRG/ZONE2/0000001A.JN2"
run fail-list-clut-path  "-browse RPF FRAMEFILE -rpfclut $D/none/clut.txt -cd $rpf_frames/CADRG/ZONE2/0000001A.JN2"
run fail-list-mif-path   "-browse RPF FRAMEAREA -parm 37 40 -100 -96 -rpfScale 1:500K -rpfattsmif $D/none/cover -cd $D/rpf"

# ---- running and comparing ----

# run_one PROGRAM INDEX: run INDEX of the table in $tmp/run/<its id>, its
# status, output and error stream beside that directory.
run_one() {
  local program=$1 k=$2 id dir words status=0
  printf -v id '%03d-%s' "$k" "${names[k]}"
  dir=$tmp/run/$id
  mkdir -p "$dir"
  read -r -a words <<<"${commands[k]}"
  words=(${words[@]+"${words[@]//%R/$dir}"})
  (cd "$dir" && TZ=UTC LC_ALL=C timeout "$run_timeout" faketime -f "$clock" \
     "$program" ${words[@]+"${words[@]}"} >"$dir.out" 2>"$dir.err" </dev/null) || status=$?
  echo "$status" >"$dir.rc"
}

# run_all SIDE: every run of the table with SIDE's program, the results then
# moved to $tmp/SIDE/runs. The discs must come out as they went in.
run_all() {
  local side=$1 k changed running=0
  echo "byte-check: running ${#names[@]} runs with the $side program"
  mkdir -p "$tmp/run"
  touch "$tmp/$side/stamp"
  for k in "${!names[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    run_one "$tmp/$side/build/ostrandc" "$k" &
    running=$((running + 1))
  done
  wait
  mv "$tmp/run" "$tmp/$side/runs"
  changed=$(find "$D" -newer "$tmp/$side/stamp" | sed -n 1,5p)
  if [ -n "$changed" ]; then
    echo "byte-check: the $side program changed the sample discs:" >&2
    echo "$changed" >&2
    exit 2
  fi
}

run_all old
run_all new

# is_text FILE: true when every byte of FILE is printable ASCII or white
# space.
is_text() { ! LC_ALL=C grep -q '[^[:print:][:space:]]' "$1"; }

# short_diff OLD NEW: the first lines of a text diff, or for other files
# their sizes, how many bytes differ and where the first does.
short_diff() {
  local count first
  if is_text "$1" && is_text "$2"; then
    { diff -u --label old --label new "$1" "$2" || true; } | head -n 14 | cut -c 1-160 |
      sed 's/^/      /'
  else
    count=$({ cmp -l "$1" "$2" 2>/dev/null || true; } | wc -l)
    first=$({ cmp "$1" "$2" 2>&1 || true; } | head -n 1 | sed 's/^.*: //')
    echo "      $(stat -c %s "$1") vs $(stat -c %s "$2") bytes, $count bytes differ; first: $first"
  fi
}

# The runs whose results differ: diff names every file that differs or
# that one side lacks; the run's number begins its name.
differing_runs=$(diff -rq "$tmp/old/runs" "$tmp/new/runs" |
  grep -oE '/(old|new)/runs(/|: )[0-9]+' | grep -oE '[0-9]+$' | sort -u || true)
for k in $differing_runs; do
  k=$((10#$k))
  printf -v id '%03d-%s' "$k" "${names[k]}"
  a=$tmp/old/runs/$id
  b=$tmp/new/runs/$id
  echo "DIFFERS $id: ostrandc ${commands[k]}"
  if ! cmp -s "$a.rc" "$b.rc"; then
    echo "    exit status: $(cat "$a.rc") (old) vs $(cat "$b.rc") (new)"
  fi
  if ! cmp -s "$a.out" "$b.out"; then
    echo "    standard output:"
    short_diff "$a.out" "$b.out"
  fi
  if ! cmp -s "$a.err" "$b.err"; then
    echo "    standard error:"
    short_diff "$a.err" "$b.err"
  fi
  files=$( (cd "$a" && find . -type f; cd "$b" && find . -type f) | sort -u)
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    if [ ! -f "$a/$f" ] || [ ! -f "$b/$f" ]; then
      echo "    file ${f#./}: written by $([ -f "$a/$f" ] && echo old || echo new) only"
    elif ! cmp -s "$a/$f" "$b/$f"; then
      echo "    file ${f#./}:"
      short_diff "$a/$f" "$b/$f"
    fi
  done <<<"$files"
done
differing=$(echo "$differing_runs" | grep -c . || true)

# The runs not named fail-* that exited non-zero with the new program, and
# how many of them exited zero with the old one.
failing=0
new_only=0
for k in "${!names[@]}"; do
  [[ ${names[k]} != fail-* ]] || continue
  printf -v id '%03d-%s' "$k" "${names[k]}"
  [ "$(cat "$tmp/new/runs/$id.rc")" != 0 ] || continue
  failing=$((failing + 1))
  if [ "$(cat "$tmp/old/runs/$id.rc")" = 0 ]; then
    new_only=$((new_only + 1))
  fi
done
echo "byte-check: $1 vs $2: ${#names[@]} runs, $((${#names[@]} - differing)) same," \
  "$differing differing; $failing not named fail-* exited non-zero (new)"
if [ "$new_only" -ne 0 ]; then
  echo "byte-check: $new_only runs not named fail-* exited non-zero with the new program only" >&2
  exit 2
fi
[ "$differing" -eq 0 ]
