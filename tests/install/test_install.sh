#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build into a temporary prefix (with a blank in its name) and
# runs the installed program from another directory, as the desktop entry
# starts it: it finds its maps and places beside itself.
set -u
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix"
passed=0 failed=0
check() {
    if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}

cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1
check "install" '[ $? -eq 0 ] || { cat "$work/install.log"; false; }'
check "binary" '[ -x "$prefix/bin/vandri" ]'
check "maps" '[ -f "$prefix/share/vandri/maps/map.bmp" ] && [ -f "$prefix/share/vandri/maps/mapnight.bmp" ]'
check "markers" 'cmp -s "$prefix/share/vandri/maps/vandri-markers" "$(dirname "$0")/../../maps/vandri-markers"'
check "manual page" 'grep -q "^.TH VANDRI 1" "$prefix/share/man/man1/vandri.1"'
entry="$prefix/share/applications/vandri.desktop"
check "desktop entry without Path" '! grep -q "^Path=" "$entry"'
check "desktop entry Exec" 'grep -qx "Exec=$prefix/bin/vandri" "$entry"'

mkdir "$work/home"
(cd "$work/home" && QT_QPA_PLATFORM=offscreen "$prefix/bin/vandri" -dump -size 64,48 -outfile "$work/out.bmp" \
    2> "$work/err.txt")
check "installed program runs from anywhere" '[ $? -eq 0 ] && [ -s "$work/out.bmp" ] && [ ! -s "$work/err.txt" ]'
(cd "$work/home" && QT_QPA_PLATFORM=offscreen "$prefix/bin/vandri" -dump -size 64,48 -nightmap -outfile "$work/night.bmp")
check "with the night map too" '[ $? -eq 0 ] && [ -s "$work/night.bmp" ]'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
