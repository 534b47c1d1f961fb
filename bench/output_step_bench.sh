#!/usr/bin/env bash
# Output-step benchmark on a stick: times two builds of ostrandc while they
# replace their outputs on an exFAT stick (a loop device mounted through
# exfat-fuse, a FUSE file system whose inode numbers do not last) and in a
# plain folder on the machine's own disc, and counts what each run reads.
# On a stick, an output step that knows the files of a group (MapInfo:
# out.tab and out.tif) by their bytes reads each earlier file of the group
# once while the group takes its names; it reads nothing of the earlier
# file of a single output (GeoTIFF), nor anything in a folder whose inode
# numbers last.
#
#   bench/output_step_bench.sh [--disc DIR] OLD_OSTRANDC NEW_OSTRANDC [SIZE]
#
# OLD_OSTRANDC and NEW_OSTRANDC are ostrandc programs of two builds (Release
# builds for times that mean something). The input is the sample ADRG disc
# that tests/make_adrg_disc, found beside NEW_OSTRANDC in a build made with
# -DOSTRAND_TESTS=ON, writes into the scratch folder, or the disc folder DIR
# (which must hold 22..30 N, 2..10 E, as the sample disc does). Each run
# imports that area as SIZE x SIZE pixels (default 2000) of 8-bit palette
# into MapInfo (-outt 13, out.tab and out.tif) and into a single GeoTIFF
# (-outt 5, out.tif), each program into a folder of its own. Each output is
# written once, then replaced by OUTPUT_STEP_BENCH_RUNS timed runs, the two
# programs taking turns.
#
# Prints one row per program (prog), folder and format:
#   median s     the median wall time of a run that replaces the output;
#   fuse rchar   what the exfat-fuse process read per run (the rchar of its
#                /proc/PID/io over the timed runs): the device's bytes and
#                also the requests the kernel hands it, which carry the bytes
#                written, so about the new files' size for both builds;
#   stick reads  the bytes exfat-fuse read from the device (its pread calls,
#                under strace) in one further run;
#   folder reads the bytes ostrandc itself read from files in its output
#                folder in that run (under strace): the earlier files, its
#                own temporaries and the lock;
#   earlier      the bytes of the earlier files each run replaces.
# Then, for each format, how many bytes more NEW read than OLD in a run, on
# the stick and in each folder, next to the earlier files' bytes. Expected:
# on the stick, MapInfo's NEW reads about the earlier files' bytes more than
# OLD (at most one read of each) and GeoTIFF's about as much as OLD; in the
# plain folder NEW reads no more than OLD; times comparable.
#
# Runs as root (losetup, mount). Environment: OUTPUT_STEP_BENCH_RUNS (timed
# runs per program, folder and format, default 5), TMPDIR (where the scratch
# folder, the stick's image and the plain folder go; the plain folder shows
# the file system of TMPDIR). Needs exfatprogs (mkfs.exfat), exfat-fuse,
# util-linux (losetup, mountpoint) and strace. On exit, also after a
# failure or an interrupt, the stick is unmounted, its exfat-fuse process is
# waited for, the loop device is detached and the scratch folder removed.
# Exit status 0 when every run succeeded, 2 when the benchmark could not be
# made or a run failed.
#
# Seen on 2026-12-17, an 8-core AMD EPYC VM (Linux 6.18, Debian 12,
# exfat-fuse 1.3.0) shared with other builds, TMPDIR on ext4, Release builds
# of 0d94c7d (OLD) and c6a307c (NEW), SIZE 2000, 5 runs:
#   prog folder format   median s fuse rchar stick reads folder reads   earlier
#   OLD  stick  MapInfo     0.324    4373269        2128            0   4014274
#   NEW  stick  MapInfo     0.311    8462512     4012498      4014512   4014274
#   OLD  stick  GeoTIFF     0.225    4369255        1056            0   4014086
#   NEW  stick  GeoTIFF     0.218    4377695        9248          286   4014086
#   OLD  plain  MapInfo     0.091          -           -            0   4014274
#   NEW  plain  MapInfo     0.088          -           -            0   4014274
#   OLD  plain  GeoTIFF     0.075          -           -            0   4014086
#   NEW  plain  GeoTIFF     0.078          -           -            0   4014086
#
#   NEW-OLD   stick reads  folder reads, stick  folder reads, plain   earlier
#   MapInfo      +4010370             +4014512                   +0   4014274
#   GeoTIFF         +8192                 +286                   +0   4014086
# NEW's 286 bytes of GeoTIFF on the stick are read from its own new
# temporary, not from the earlier file. The times moved by up to a third
# between three such runs (other work on the machine); the bytes did not
# move. With SIZE 5000 (earlier files of 25.0 MB), MapInfo on the stick
# took 1.24 s with NEW and 0.99 s with OLD, and NEW read 20.5 MB more from
# the stick: less than the earlier files, since the kernel still held part
# of them from the run that wrote them.
#
# Seen on 2026-12-17 on the same machine, Release builds of 8894a00 (OLD)
# and of the build in which every file of a group's list is fingerprinted
# where a group's list is made (NEW), SIZE 2000, 15 runs:
#   prog folder format   median s fuse rchar stick reads folder reads   earlier
#   OLD  stick  MapInfo     0.300    8462418     4012498      4014512   4014274
#   NEW  stick  MapInfo     0.280    8462388     4012498      4014512   4014274
#   OLD  stick  GeoTIFF     0.239    4380320       13172          286   4014086
#   NEW  stick  GeoTIFF     0.226    4380315       13168          286   4014086
#   OLD  plain  MapInfo     0.099          -           -            0   4014274
#   NEW  plain  MapInfo     0.107          -           -            0   4014274
#   OLD  plain  GeoTIFF     0.076          -           -            0   4014086
#   NEW  plain  GeoTIFF     0.085          -           -            0   4014086
# The same bytes read everywhere: a MapInfo group's files are fingerprinted
# as they are written, so nothing more is read for them. The plain
# folder's times differ by the machine's noise: 40 alternating runs of each
# in a plain folder gave medians of 0.0727 s (OLD) and 0.0736 s (NEW) for
# GeoTIFF, 0.0824 s and 0.0824 s for MapInfo.
set -euo pipefail
shopt -s inherit_errexit
export LC_ALL=C

runs=${OUTPUT_STEP_BENCH_RUNS:-5}

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}
fail() {
  echo "output_step_bench: $*" >&2
  exit 2
}

disc=
if [ "${1:-}" = --disc ]; then
  [ $# -ge 2 ] || { usage; exit 2; }
  disc=$2
  shift 2
fi
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  usage
  exit 2
fi
size=${3:-2000}
[[ $size =~ ^[1-9][0-9]{0,4}$ ]] || fail "SIZE '$size' is not a whole number of pixels from 1 to 99999"
[[ $runs =~ ^[1-9][0-9]{0,2}$ ]] || fail "OUTPUT_STEP_BENCH_RUNS '$runs' is not a number of runs from 1 to 999"
[ "$(id -u)" = 0 ] || fail "runs as root (it makes a loop device and mounts it)"
for tool in losetup mkfs.exfat mount.exfat-fuse mountpoint umount strace truncate stat awk; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# Each program as a full path: the runs start in their output folders.
old=$(realpath -e -- "$1") || fail "$1: no such program"
new=$(realpath -e -- "$2") || fail "$2: no such program"
for prog in "$old" "$new"; do
  if ! [ -f "$prog" ] || ! [ -x "$prog" ]; then
    fail "$prog is not a program"
  fi
done
if [ -n "$disc" ]; then
  disc=$(realpath -e -- "$disc") || fail "$disc: no such folder"
  [ -d "$disc" ] || fail "$disc is not a folder"
else
  make_disc=$(dirname "$new")/tests/make_adrg_disc
  [ -x "$make_disc" ] ||
    fail "$make_disc is not there: build NEW with -DOSTRAND_TESTS=ON, or give --disc DIR"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/output-step-bench.XXXXXX")
# The run's words and strace's paths of its files are read back as text: a
# path with blanks or characters that strace escapes would not match.
if [[ $tmp =~ [^[:alnum:]._/-] ]]; then
  rmdir "$tmp"
  fail "the scratch folder '$tmp' holds characters other than letters, digits and ._/-; set TMPDIR to another folder"
fi
mnt=$tmp/stick
plain=$tmp/plain
loopdev=
fusepid=
tracer=

# The exfat-fuse process that serves $loopdev at $mnt: it detaches from
# mount.exfat-fuse's caller, so it is found by its exact words, which name
# this run's own loop device and mount point.
find_fuse_process() {
  local p want got
  want="mount.exfat-fuse -o uid=0,gid=0,umask=000 $loopdev $mnt "
  for p in /proc/[0-9]*; do
    # A process may end between the listing and the read.
    got=$(tr '\0' ' ' 2>/dev/null <"$p/cmdline") || continue
    if [ "$got" = "$want" ]; then
      echo "${p#/proc/}"
      return 0
    fi
  done
  return 1
}

cleanup() {
  set +e
  local i
  if [ -n "$tracer" ]; then
    kill "$tracer" 2>/dev/null
    wait "$tracer" 2>/dev/null
  fi
  if mountpoint -q "$mnt" && ! umount "$mnt"; then
    echo "output_step_bench: $mnt is still mounted: $loopdev and $tmp are left; unmount it, then run losetup -d $loopdev and remove $tmp" >&2
    return
  fi
  if [ -n "$loopdev" ] && [ -z "$fusepid" ]; then
    fusepid=$(find_fuse_process)
  fi
  # exfat-fuse writes its last changes and lets go of the device after the
  # unmount (its flush of the device waits for the disc under the image,
  # which other work may keep busy): the loop device is detached only once
  # it has ended.
  if [ -n "$fusepid" ]; then
    for ((i = 0; i < 1200; i++)); do
      [ -e "/proc/$fusepid" ] || break
      ((i != 50)) || echo "output_step_bench: waiting for exfat-fuse ($fusepid) to end" >&2
      sleep 0.1
    done
    if [ -e "/proc/$fusepid" ]; then
      echo "output_step_bench: exfat-fuse ($fusepid) is still running after 2 minutes: $loopdev and $tmp are left; once it has ended, run losetup -d $loopdev and remove $tmp" >&2
      return
    fi
  fi
  if [ -n "$loopdev" ] && ! losetup -d "$loopdev"; then
    echo "output_step_bench: can not detach $loopdev: $tmp is left" >&2
    return
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- the stick, the plain folder and the disc ----

# The stick holds 2 formats x 2 programs, each output up to three times
# over while it is replaced (earlier file, new file, a temporary), with
# room to spare; whole MiB, as a loop device takes whole sectors.
truncate -s $(((16 * size * size / 1048576 + 64) * 1048576)) "$tmp/stick.img"
mkfs.exfat "$tmp/stick.img" >"$tmp/mkfs.log" 2>&1 || { cat "$tmp/mkfs.log" >&2; fail "mkfs.exfat failed"; }
loopdev=$(losetup -f --show "$tmp/stick.img") || fail "no loop device for $tmp/stick.img"
mkdir "$mnt" "$plain"
# The file system's process keeps no descriptor of this script's output
# (a pipe into tee would otherwise stay open while it runs).
if ! mount.exfat-fuse -o uid=0,gid=0,umask=000 "$loopdev" "$mnt" </dev/null >"$tmp/mount.log" 2>&1; then
  cat "$tmp/mount.log" >&2
  fail "mount.exfat-fuse $loopdev $mnt failed"
fi
fusepid=$(find_fuse_process) || fail "no exfat-fuse process serves $loopdev at $mnt"
mountpoint -q "$mnt" || fail "$mnt is not a mount point"
stick_type=$(stat -f -c %T "$mnt")
case $stick_type in
  fuse | fuseblk) ;;
  *) fail "$mnt shows the file system $stick_type, not FUSE: the stick is not mounted" ;;
esac
plain_type=$(stat -f -c %T "$plain")
case $plain_type in
  fuse*) fail "$plain is on FUSE ($plain_type): set TMPDIR to a folder on the machine's own disc" ;;
esac

if [ -z "$disc" ]; then
  disc=$tmp/disc
  "$make_disc" "$disc" >"$tmp/disc.log" 2>&1 || { cat "$tmp/disc.log" >&2; fail "$make_disc failed"; }
fi

# ---- the runs ----

# Output name and the files of its group, by "-outt" code.
declare -A out_name=([13]=out.tab [5]=out.tif)
declare -A out_files=([13]="out.tab out.tif" [5]="out.tif")
declare -A format_name=([13]=MapInfo [5]=GeoTIFF)

# run DIR FORMAT COMMAND...: COMMAND (ostrandc, maybe under strace) imports
# the area into DIR as FORMAT; a failed run stops the benchmark.
run() {
  local dir=$1 fmt=$2
  shift 2
  if ! (cd "$dir" && exec "$@" -datt ADRG -extt 3 -parm 22 30 2 10 "$size" "$size" \
          -intt 1 -imgo 2 -nostatus -cd "$disc" -outt "$fmt" -o "${out_name[$fmt]}") \
        >"$tmp/run.log" 2>&1; then
    cat "$tmp/run.log" >&2
    fail "the run of $* in $dir failed (the area 22..30 N, 2..10 E must lie on the disc $disc)"
  fi
}

# earlier_bytes DIR FORMAT: the bytes of the group's files in DIR.
earlier_bytes() {
  local f total=0
  for f in ${out_files[$2]}; do
    total=$((total + $(stat -c %s "$1/$f")))
  done
  echo "$total"
}

fuse_rchar() {
  awk '$1 == "rchar:" { print $2 }' "/proc/$fusepid/io"
}

# sum_reads LOG PATH_PREFIX: the bytes of the successful reads in an strace
# LOG (-y) of the files whose paths begin with PATH_PREFIX.
sum_reads() {
  awk -v p="<$2" 'index($0, p) && / = [0-9]+$/ { s += $NF } END { print s + 0 }' "$1"
}

# traced_run KEY PROGRAM DIR FORMAT: one more run, under strace, that sets
# folder_reads[KEY] and, on the stick, stick_reads[KEY].
traced_run() {
  local key=$1 prog=$2 dir=$3 fmt=$4 i
  if [ "$dir" != "${dir#"$mnt"/}" ]; then
    strace -qq -f -y -s 0 -e trace=pread64,preadv,preadv2,read -e signal=none \
      -o "$tmp/fuse.strace" -p "$fusepid" &
    tracer=$!
    # strace attaches after it has started: wait until the kernel shows it.
    for ((i = 0; i < 100; i++)); do
      awk '$1 == "TracerPid:" && $2 != 0 { found = 1 } END { exit !found }' \
        "/proc/$fusepid/status" && break
      sleep 0.05
    done
    ((i < 100)) || fail "strace did not attach to exfat-fuse ($fusepid)"
  fi
  run "$dir" "$fmt" strace -qq -f -y -s 0 -e trace=read,pread64,readv,preadv,preadv2 \
    -e signal=none -o "$tmp/prog.strace" "$prog"
  folder_reads[$key]=$(sum_reads "$tmp/prog.strace" "$dir/")
  if [ -n "$tracer" ]; then
    kill -INT "$tracer"
    wait "$tracer" || true
    tracer=
    stick_reads[$key]=$(sum_reads "$tmp/fuse.strace" "$loopdev>")
  fi
}

declare -A median rchar earlier folder_reads stick_reads
for folder in stick plain; do
  if [ $folder = stick ]; then base=$mnt; else base=$plain; fi
  for fmt in 13 5; do
    for side in old new; do
      mkdir "$base/$side-$fmt"
      if [ $side = old ]; then prog=$old; else prog=$new; fi
      run "$base/$side-$fmt" "$fmt" "$prog"
    done
    declare -A times=([old]="" [new]="") read_sum=([old]=0 [new]=0)
    for ((r = 0; r < runs; r++)); do
      for side in old new; do
        if [ $side = old ]; then prog=$old; else prog=$new; fi
        dir=$base/$side-$fmt
        earlier[$folder/$fmt/$side]=$(earlier_bytes "$dir" "$fmt")
        [ $folder = plain ] || r0=$(fuse_rchar)
        t0=$EPOCHREALTIME
        run "$dir" "$fmt" "$prog"
        t1=$EPOCHREALTIME
        [ $folder = plain ] || read_sum[$side]=$((read_sum[$side] + $(fuse_rchar) - r0))
        # EPOCHREALTIME is seconds.microseconds: without the point, microseconds.
        times[$side]+="$((${t1/./} - ${t0/./})) "
      done
    done
    for side in old new; do
      key=$folder/$fmt/$side
      median[$key]=$(tr -s ' ' '\n' <<<"${times[$side]}" | sort -n |
        awk 'NF { t[++n] = $1 } END { m = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2; printf "%.3f", m / 1e6 }')
      [ $folder = plain ] || rchar[$key]=$((read_sum[$side] / runs))
      if [ $side = old ]; then prog=$old; else prog=$new; fi
      traced_run "$key" "$prog" "$base/$side-$fmt" "$fmt"
    done
  done
done

# ---- the table ----

echo "OLD: $old"
echo "NEW: $new"
echo "stick: exFAT through exfat-fuse ($stick_type) on $loopdev; plain folder: $plain_type;"
echo "SIZE $size x $size, $runs timed runs each; bytes per run"
echo
printf '%-4s %-6s %-8s %8s %10s %11s %12s %9s\n' \
  prog folder format 'median s' 'fuse rchar' 'stick reads' 'folder reads' earlier
for folder in stick plain; do
  for fmt in 13 5; do
    for side in old new; do
      key=$folder/$fmt/$side
      printf '%-4s %-6s %-8s %8s %10s %11s %12s %9s\n' "${side^^}" "$folder" "${format_name[$fmt]}" \
        "${median[$key]}" "${rchar[$key]:--}" "${stick_reads[$key]:--}" "${folder_reads[$key]}" "${earlier[$key]}"
    done
  done
done
echo
printf '%-8s %12s %20s %20s %9s\n' 'NEW-OLD' 'stick reads' 'folder reads, stick' 'folder reads, plain' earlier
for fmt in 13 5; do
  k=stick/$fmt
  printf '%-8s %+12d %+20d %+20d %9d\n' "${format_name[$fmt]}" \
    $((stick_reads[$k/new] - stick_reads[$k/old])) \
    $((folder_reads[$k/new] - folder_reads[$k/old])) \
    $((folder_reads[plain/$fmt/new] - folder_reads[plain/$fmt/old])) "${earlier[$k/new]}"
done
