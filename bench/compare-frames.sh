#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Compares the -dump images of two builds of the program byte for byte, over
# a set of switches that reaches every stage of a frame: the check that a
# change of the code leaves every frame as it was.
#   bench/compare-frames.sh OLD_BINARY [NEW_BINARY]   (NEW_BINARY: build/vandri)
# Both run from the repository root (./maps) with the clock frozen.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
old="$(realpath "$1")"
new="$(realpath "${2:-$root/build/vandri}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$root"

export LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
export FAKETIME_FMT=%s FAKETIME=1766372400 FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1
export QT_QPA_PLATFORM=offscreen TZ=Europe/Berlin XDG_RUNTIME_DIR="$work"
chmod 700 "$work"

cases=(
    ""
    "-nightmap"
    "-nightmap -pos moonpos -grid"
    "-newgrid -grid1 4 -grid2 10 -mag 0.6 -rot 30"
    "-pos 'fixed 48.1 11.6' -fov 20 -shift '60 -40' -nostars"
    "-pos 'orbit 1.5 51.6 10' -timewarp 60 -nolabel"
    "-nightmap -ambientrgb '0.3 0.1 0.2' -term 50 -shade_area 70"
    "-cloudmapfile maps/mapnight.bmp -cloudfilter 90 -nightmap"
    "-backg maps/map.bmp -labelpos +5-5"
    "-backg maps/mapnight.bmp -tiled -starfreq 0.01 -size 1280,720"
    "-size 333,177 -mag 2.5 -pos 'sunrel 20 -60'"
    "-nomarkers -size 1920,1200 -rot -75"
    "-size 640,360 -nightmap -grid -pos 'sunrel 10 50'"
    "-size 800,600 -mag 0.5 -rot 20 -cloudmapfile maps/mapnight.bmp -nightmap -shift '30 -20'"
    "-grid -grid1 8 -grid2 15"
    "-size 640,400 -grid -mag 3"
    "-size 640,400 -newgrid -mag 30 -pos 'sunrel 30 100'"
    "-size 640,400 -grid -mag 300 -rot 33 -pos 'fixed 47 -122'"
    "-size 640,400 -newgrid -grid1 2 -grid2 40 -pos 'fixed 88 10' -shift '200 -150'"
    "-size 640,400 -grid -proj flat"
    "-size 640,400 -newgrid -proj flat -mag 3 -pos 'fixed 60 170' -shift '-100 30'"
    "-size 640,400 -grid -proj flat -mag 0.3 -grid1 12"
    "-size 300,200 -grid -grid1 2000000000 -grid2 2000000000"
    "-size 300,200 -newgrid -grid1 2000000000 -grid2 2000000000 -rot 70 -mag 1.5"
    "-size 300,200 -grid -grid1 1000 -grid2 100 -mag 20 -pos 'sunrel -40 20'"
    "-size 300,200 -grid -grid1 2000000000 -grid2 2000000000 -proj flat -mag 2"
    "-size 200,200 -grid -grid1 1 -mag 1e9 -pos 'fixed 0 0'"
    "-size 200,200 -grid -grid1 2000000000 -grid2 2000000000 -mag 10"
    "-size 300,200 -grid -grid1 2000000000 -grid2 2000000000 -mag 6 -proj flat -pos 'fixed 10 175'"
)
differ=0
for i in "${!cases[@]}"; do
    for side in old new; do
        bin="$old"; [ "$side" = new ] && bin="$new"
        eval "\"$bin\" -dump -outfile \"$work/$side-$i.bmp\" ${cases[$i]}" 2> "$work/$side-$i.err" \
            || echo "exit status $? for: ${cases[$i]}" >> "$work/$side-$i.err"
    done
    if [ ! -s "$work/new-$i.bmp" ]; then
        echo "NO IMAGE  ${cases[$i]:-(defaults)}: $(cat "$work/new-$i.err")"
        differ=1
    elif cmp -s "$work/old-$i.bmp" "$work/new-$i.bmp" && cmp -s "$work/old-$i.err" "$work/new-$i.err"; then
        echo "same      ${cases[$i]:-(defaults)}"
    else
        echo "DIFFERENT ${cases[$i]:-(defaults)}"
        differ=1
    fi
done
exit "$differ"
