#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The start-up of -dump with a synthetic 21600x10800 day and night map
# (JPEG) drawn from their pyramids, for two builds alternated in one run of
# build/bench/vandri_process_times: the cost of checking both pyramids
# (2.4 GB) before a frame draws from them. The new build runs twice: as
# usual (the stamps of earlier checks hold, so only the headers and tables
# are checked) and with the stamps removed before each run (every block
# checked, as at the first start after a boot or a change of the file).
# Each has a cache of its own, filled by one run first, so that all read
# their pyramids from the page cache.
# Then the first use of the pair, the pyramids built, BUILD_RUNS (5) times
# each, alternated.
#   bench/pyramid-check.sh OLD_BINARY [NEW_BINARY] [RUNS]   (build/vandri, 20)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
build_release > /dev/null
old="$(realpath "$1")"
new="$(realpath "${2:-$VANDRI_BUILD/vandri}")"
runs="${3:-20}"
large="${TMPDIR:-/tmp}/vandri-large-maps"
mkdir -p "$large"
for kind in day night; do
    [ -s "$large/$kind.jpg" ] || "$VANDRI_BUILD/bench/vandri_makemap" 21600 10800 "$kind" "$large/$kind.jpg"
done
args=(-noconfig -dump -nightmap -size 3840,2160 -mapfile "$large/day.jpg" -nightmapfile "$large/night.jpg"
      -outfile frame.bmp)
export QT_QPA_PLATFORM=offscreen
ln -sfn "$VANDRI_ROOT/maps" "$large/maps"
for build in old new full; do
    program="$new"
    [ "$build" = old ] && program="$old"
    rm -rf "$large/cache-$build"
    (cd "$large" && XDG_CACHE_HOME="$large/cache-$build" "$program" "${args[@]}")
done
"$VANDRI_BUILD/bench/vandri_process_times" -n "$runs" \
    -- --program="$old" --env=XDG_CACHE_HOME="$large/cache-old" "${args[@]}" \
    -- --program="$new" --env=XDG_CACHE_HOME="$large/cache-new" "${args[@]}" \
    -- --program=/bin/sh --env=XDG_CACHE_HOME="$large/cache-full" \
       -c 'rm -f "$XDG_CACHE_HOME"/vandri/maps/*.checked; exec "$0" "$@"' "$new" "${args[@]}"
# The first use of the pair (both pyramids built into an empty cache, with
# their checksums and the flush to the disk), alternated likewise.
builds="${BUILD_RUNS:-5}"
echo
echo "First use of the pair, $builds runs of each:"
"$VANDRI_BUILD/bench/vandri_process_times" -n "$builds" \
    -- --program=/bin/sh --env=XDG_CACHE_HOME="$large/cache-old" \
       -c 'rm -rf "$XDG_CACHE_HOME"; exec "$0" "$@"' "$old" "${args[@]}" \
    -- --program=/bin/sh --env=XDG_CACHE_HOME="$large/cache-new" \
       -c 'rm -rf "$XDG_CACHE_HOME"; exec "$0" "$@"' "$new" "${args[@]}"
