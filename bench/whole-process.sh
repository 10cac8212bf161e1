#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times the whole program writing one image with -dump, from the start of the
# process to its end, at 1920x1080 and 3840x2160 with the night map, as BMP
# (the default) and as PNG, and at 3840x2160 with a synthetic 21600x10800
# day and night map (JPEG) against the default maps: kinds of run alternated
# in one run of build/bench/vandri_process_times, which prints the median and
# the range of the wall time, the CPU time, the peak resident memory, the
# start-up phases and the memory no file backs at the first frame of each.
# Before that, one run builds the large maps' pyramids in an empty cache:
# the first use of such a pair. Given programs (two builds, say), every kind of
# run is made with each of them in turn instead of with build/vandri, each
# program with a cache of its own (builds may not take each other's pyramids).
#   bench/whole-process.sh [RUNS [PROGRAM...]]     (default 20 runs)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_release > /dev/null
runs="${1:-20}"
programs=("$VANDRI_BUILD/vandri")
[ "$#" -gt 1 ] && programs=("${@:2}")
kinds=()
add_kind() {   # ARGS...: the kind of run, once for each program
    local i
    for i in "${!programs[@]}"; do
        kinds+=(-- "--program=$(realpath "${programs[$i]}")" "--env=XDG_CACHE_HOME=$large/cache-$i" "$@")
    done
}
large="${TMPDIR:-/tmp}/vandri-large-maps"
mkdir -p "$large"
for kind in day night; do
    [ -s "$large/$kind.jpg" ] || "$VANDRI_BUILD/bench/vandri_makemap" 21600 10800 "$kind" "$large/$kind.jpg"
done
rm -rf "$large"/cache-*
unset XDG_CACHE_HOME   # each program's comes with its kinds of run
base=(-noconfig -dump -nightmap)
pair=(-mapfile "$large/day.jpg" -nightmapfile "$large/night.jpg")
echo "First use of the 21600x10800 pair (builds both pyramids):"
first=()
for i in "${!programs[@]}"; do
    first+=(-- "--program=$(realpath "${programs[$i]}")" "--env=XDG_CACHE_HOME=$large/cache-$i"
            "${base[@]}" -size 3840,2160 "${pair[@]}" -outfile frame.bmp)
done
QT_QPA_PLATFORM=offscreen "$VANDRI_BUILD/bench/vandri_process_times" -n 1 "${first[@]}"
echo
add_kind "${base[@]}" -size 1920,1080 -outfile frame.bmp
add_kind "${base[@]}" -size 1920,1080 -outfile frame.png
add_kind "${base[@]}" -size 3840,2160 -outfile frame.bmp
add_kind "${base[@]}" -size 3840,2160 -outfile frame.png
add_kind "${base[@]}" -size 3840,2160 "${pair[@]}" -outfile frame.bmp
QT_QPA_PLATFORM=offscreen "$VANDRI_BUILD/bench/vandri_process_times" -n "$runs" "${kinds[@]}"
