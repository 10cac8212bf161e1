#!/usr/bin/env bash
# CPU seconds per frame of a running program: the program (with every helper
# process it starts) shows 3840x2160 frames once a second for SECONDS seconds
# on a private Xvfb, first to the X root window, then to a desktop that takes
# PNG files (GNOME's gsettings, the real one on its memory backend), the two
# alternated ROUNDS times. Prints, for each, the CPU time (user + system, the
# program and its children) divided by the frames shown; start-up is
# included, one frame's worth of it at most.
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

# gsettings on the memory backend, counting its calls: one a frame.
mkdir -p "$work/bin"
cat > "$work/bin/gsettings" <<WRAP
#!/bin/sh
[ "\$1" = set ] && [ "\$3" = picture-uri ] && echo >> "$work/frames"
GSETTINGS_BACKEND=memory exec /usr/bin/gsettings "\$@"
WRAP
chmod +x "$work/bin/gsettings"

echo "machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'); $seconds s a run"
run() {   # NAME ENV...: prints the CPU seconds per frame of one run
    local name="$1"; shift
    rm -f "$work/frames" "$work/time"
    (cd "$VANDRI_ROOT" && env "$@" DISPLAY="$display" XDG_CACHE_HOME="$work/cache" \
        /usr/bin/time -o "$work/time" -f "%U %S" timeout --foreground -s TERM "$seconds" \
        "$VANDRI_BUILD/vandri" -noconfig -nightmap -wait 1 -size 3840,2160) || true
    local frames cpu
    if [ "$name" = root ]; then frames="$seconds"; else frames="$(wc -l < "$work/frames")"; fi
    cpu="$(tail -n 1 "$work/time" | awk '{print $1 + $2}')"
    awk -v n="$name" -v c="$cpu" -v f="$frames" 'BEGIN { printf "%-12s %5.1f CPU s, %3d frames, %.3f CPU s a frame\n", n, c, f, c / f }'
}
for _ in $(seq "$rounds"); do
    run root XDG_CURRENT_DESKTOP= XDG_SESSION_TYPE=x11
    run gnome-png XDG_CURRENT_DESKTOP=GNOME PATH="$work/bin:$PATH"
done
