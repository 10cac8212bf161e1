#!/usr/bin/env bash
# Times the whole program writing one image with -dump, from the start of the
# process to its end, at 1920x1080 and 3840x2160 with the night map, as BMP
# (the default) and as PNG: four kinds of run, alternated in one run of
# build/bench/vandri_process_times, which prints the median and the range of
# the wall time, the CPU time and the start-up phases of each.
#   bench/whole-process.sh [RUNS]     (default 20)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_release > /dev/null
runs="${1:-20}"
base=(-noconfig -dump -nightmap)
QT_QPA_PLATFORM=offscreen "$VANDRI_BUILD/bench/vandri_process_times" -n "$runs" \
    -- "${base[@]}" -size 1920,1080 -outfile frame.bmp \
    -- "${base[@]}" -size 1920,1080 -outfile frame.png \
    -- "${base[@]}" -size 3840,2160 -outfile frame.bmp \
    -- "${base[@]}" -size 3840,2160 -outfile frame.png
