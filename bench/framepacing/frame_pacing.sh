#!/usr/bin/env bash
# Frame pacing of the real program in a ride: how evenly the frames reach the screen.
#
# Runs the built `dynavor` headless (SDL's offscreen driver) in a ride against the pacer, with
# ergosim on a pseudo-terminal as the rider's ergometer, for a while; the preloaded libpresentlog
# notes the moment of every frame presented. Reports the gaps between frames over the measured
# stretch: frames per second, median, 95th percentile and longest gap, and the share of gaps of
# 45 ms or more (the render tick comes every 30 ms; a 60 ms gap is a frame lost).
#
# usage: bench/framepacing/frame_pacing.sh [--build DIR] [--program FILE] [--seconds N]
#                                          [--warm-up N] [--size WxH] [--unthrottled] [--keep]
#   --build DIR     the build folder (default: build)
#   --program FILE  the program to time (default: the build's src/app/dynavor), say a copy built
#                   from other sources
#   --seconds N     seconds measured (default 30), after
#   --warm-up N     seconds from the program's start: the ride's entry and countdown (default 12)
#   --size WxH      the window's size (default: the program's own, 800x600)
#   --unthrottled   B pressed in the ride: a frame on every render tick, without the 30-count gate
#   --keep          keep the work folder (logs, the list of frame times) and print its path
set -euo pipefail

build=build
program=""
seconds=30
warm=12
size=""
unthrottled=0
keep=0
while [ $# -gt 0 ]; do
    case "$1" in
    --build) build=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warm-up) warm=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --unthrottled) unthrottled=1; shift ;;
    --keep) keep=1; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2 ;;
    esac
done
build=$(cd "$build" && pwd)
program=$(realpath "${program:-$build/src/app/dynavor}")
preload=$build/bench/libpresentlog.so
for f in "$program" "$preload" "$build/tools/ergosim" "$build/tools/mediagen" \
    "$build/tools/coursetool"; do
    [ -x "$f" ] || [ -f "$f" ] || { echo "frame_pacing: $f is not built" >&2; exit 1; }
done

work=$(mktemp -d /tmp/frame_pacing.XXXXXX)
sim_pid=""
program_pid=""
finish() {
    for pid in $program_pid $sim_pid; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    if [ "$keep" = 1 ]; then echo "work folder: $work"; else rm -rf "$work"; fi
}
trap finish EXIT

# The start folder: the media, a 5 km course of gentle grades, the ports, the pacer at 200 W.
"$build/tools/mediagen" --out "$work/Data" >/dev/null
mkdir -p "$work/Courses"
printf '[COURSE HEADER]\nUNITS = METRIC\n[END COURSE HEADER]\n[COURSE DATA]\n%s[END COURSE DATA]\n' \
    "$(printf '1.000\t%s\t0\n' 1.00 2.00 -1.00 0.50 -2.00)" >"$work/race.crs"
(cd "$work" && "$build/tools/coursetool" import-crs race.crs Courses/race.3dc)

"$build/tools/ergosim" --rpm 90 --hr 120 --seconds $((warm + seconds + 60)) >"$work/ergosim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
    [ -s "$work/ergosim.out" ] && break
    sleep 0.1
done
device=$(head -n 1 "$work/ergosim.out")
[ -e "$device" ] || { echo "frame_pacing: ergosim gave no device: $device" >&2; exit 1; }
{
    printf '[options]\nautodetect=false\n[ports]\nCOM1=%s\n' "$device"
    for n in $(seq 2 20); do printf 'COM%d=%s/no-port\n' "$n" "$work"; done
} >"$work/dynavor.ini"
printf '[Display]\nport_0=1\nport_1=2\nOpponent=pacer\npacer_watts=200\n' >"$work/Data/Prefs.ini"

# G starts the countdown once the ride is up (a later G only puts the riders back at the start,
# which is where they are while it counts); B, when asked, lifts the frame gate; a frame before
# the measured stretch shows what was drawn (kept with --keep).
{
    for t in 3000 4000 5000 6000; do echo "$t key G"; done
    [ "$unthrottled" = 1 ] && echo "$((warm * 1000 - 2000)) key B"
    echo "$((warm * 1000 - 1000)) capture riding.png"
} >"$work/playback.txt"

(
    cd "$work"
    exec env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy DYNAVOR_TEST_HOOKS=1 \
        DYNAVOR_PLAYBACK="$work/playback.txt" DYNAVOR_TEST_RACE=Courses/race.3dc \
        DYNAVOR_PRESENT_LOG="$work/presents.txt" DYNAVOR_BENCH_WINDOW="$size" LD_PRELOAD="$preload" \
        "$program" window
) >"$work/program.out" 2>&1 &
program_pid=$!
sleep $((warm + seconds))
load=$(cut -d' ' -f1-3 /proc/loadavg)
kill -USR1 "$program_pid" 2>/dev/null || true # Esc
sleep 2

grep -q 'start race' "$work/pa.log" 2>/dev/null || { echo "frame_pacing: the ride did not start" >&2; exit 1; }

# The gaps between the frames presented in the measured stretch, shortest first.
awk -v from=$((warm * 1000)) -v to=$(((warm + seconds) * 1000)) \
    '$1 >= from && $1 <= to { if (seen) print $1 - last; last = $1; seen = 1 }' "$work/presents.txt" |
    sort -n >"$work/gaps.txt"
gaps=$(wc -l <"$work/gaps.txt")
[ "$gaps" -ge 10 ] || { echo "frame_pacing: $gaps frame gaps in the measured stretch" >&2; exit 1; }
gate=throttled
[ "$unthrottled" = 1 ] && gate=unthrottled
echo "frame pacing: ${size:-800x600}, $gate, $seconds s of a ride from $warm s (load average $load)"
awk -v n="$gaps" '
    { g[NR] = $1; sum += $1; if ($1 >= 45) long++ }
    END {
        printf "frames: %d (%.1f per second)\n", n + 1, n * 1000 / sum
        printf "gaps: median %.1f ms, 95th percentile %.1f ms, longest %.1f ms\n", g[int((n + 1) / 2)], g[int(n * 0.95)], g[n]
        printf "gaps of 45 ms or more: %d of %d (%.1f %%)\n", long, n, 100 * long / n
    }' "$work/gaps.txt"
