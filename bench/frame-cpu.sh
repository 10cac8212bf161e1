#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# CPU seconds per frame of a running program: the program (with every helper
# process it starts) shows 3840x2160 frames once a second for SECONDS seconds
# on a private Xvfb: to the X root window with the default maps, to the root
# window with a synthetic 21600x10800 day and night pair (JPEG, pyramids
# built before), and to a desktop that takes PNG files (GNOME's gsettings,
# the real one on its memory backend), the three alternated ROUNDS times.
# Prints, for each, the CPU time (user + system, the program and its
# children) divided by the frames shown, and the program's memory that no
# file backs (RssAnon) a second before the end; start-up is included, one
# frame's worth of it at most.
#   bench/frame-cpu.sh [SECONDS] [ROUNDS]      (default 20 s, 3 rounds)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_release > /dev/null
seconds="${1:-20}"
rounds="${2:-3}"
work="$(mktemp -d)"
display=":$((70 + RANDOM % 100))"
Xvfb "$display" -screen 0 3840x2160x24 -noreset -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" > /dev/null 2>&1 && break; sleep 0.1; done

large="${TMPDIR:-/tmp}/vandri-large-maps"
mkdir -p "$large"
for kind in day night; do
    [ -s "$large/$kind.jpg" ] || "$VANDRI_BUILD/bench/vandri_makemap" 21600 10800 "$kind" "$large/$kind.jpg"
done
pair=(-mapfile "$large/day.jpg" -nightmapfile "$large/night.jpg")
# The pyramids are built once, by a -dump, before anything is timed.
(cd "$VANDRI_ROOT" && QT_QPA_PLATFORM=offscreen XDG_CACHE_HOME="$large/cache" "$VANDRI_BUILD/vandri" -noconfig \
    -dump -size 16,16 "${pair[@]}" -outfile "$work/warm.bmp")

# gsettings on the memory backend, counting its calls: one a frame.
mkdir -p "$work/bin"
cat > "$work/bin/gsettings" <<WRAP
#!/bin/sh
[ "\$1" = set ] && [ "\$3" = picture-uri ] && echo >> "$work/frames"
GSETTINGS_BACKEND=memory exec /usr/bin/gsettings "\$@"
WRAP
chmod +x "$work/bin/gsettings"

echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'); $seconds s a run"
run() {   # NAME MAPS ENV...: prints the CPU seconds per frame of one run
    local name="$1" maps="$2"; shift 2
    local switches=(-noconfig -nightmap -wait 1 -size 3840,2160)
    [ "$maps" = large ] && switches+=("${pair[@]}")
    rm -f "$work/frames" "$work/time" "$work/anon"
    (cd "$VANDRI_ROOT" && env "$@" DISPLAY="$display" XDG_CACHE_HOME="$large/cache" \
        /usr/bin/time -o "$work/time" -f "%U %S" timeout --foreground -s TERM "$seconds" \
        "$VANDRI_BUILD/vandri" "${switches[@]}") &
    local runner=$!
    sleep "$((seconds - 1))"
    local pid
    pid="$(pgrep -n -x -P "$(pgrep -n -x timeout)" vandri || true)"
    [ -n "$pid" ] && sed -n 's/^RssAnon: *//p' "/proc/$pid/status" > "$work/anon"
    wait "$runner" || true   # timeout ends the program: status 124
    local frames cpu
    if [ "$name" = gnome-png ]; then frames="$(wc -l < "$work/frames")"; else frames="$seconds"; fi
    cpu="$(tail -n 1 "$work/time" | awk '{print $1 + $2}')"
    awk -v n="$name" -v c="$cpu" -v f="$frames" -v a="$(cat "$work/anon" 2> /dev/null)" \
        'BEGIN { printf "%-12s %5.1f CPU s, %3d frames, %.3f CPU s a frame, anonymous %d MB\n", n, c, f, c / f, a / 1024 }'
}
for _ in $(seq "$rounds"); do
    run root default XDG_CURRENT_DESKTOP= XDG_SESSION_TYPE=x11
    run root-large large XDG_CURRENT_DESKTOP= XDG_SESSION_TYPE=x11
    run gnome-png default XDG_CURRENT_DESKTOP=GNOME PATH="$work/bin:$PATH"
done
