#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The systemd user service as `cmake --install` writes it: in
# share/systemd/user under the prefix (one with a blank and a per cent sign,
# which the unit must quote and escape), tied to the graphical session, and
# accepted by `systemd-analyze --user verify` without a word. Exits 77
# (skipped) with one line where systemd-analyze cannot verify a unit here.
set -u
build="$1"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix%1"
unit="$prefix/share/systemd/user/vandri.service"
passed=0 failed=0
check() {
    if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
skip() {
    echo "SKIPPED: $1"
    exit 77
}

command -v systemd-analyze > /dev/null || skip "systemd-analyze is not installed (Debian package systemd)"
command -v man > /dev/null || skip "man is not installed (Debian package man-db), which the unit's Documentation= needs"
# A unit that must pass: where it does not, verify cannot run here.
mkdir -p "$work/probe"
printf '[Service]\nExecStart=/bin/true\n' > "$work/probe/probe.service"
probe="$(systemd-analyze --user verify "$work/probe/probe.service" 2>&1)" \
    || skip "systemd-analyze --user verify cannot run here: $(echo "$probe" | head -n 1)"

cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1
check "install" '[ $? -eq 0 ] || { cat "$work/install.log"; false; }'
check "unit installed" '[ -f "$unit" ]'
check "ExecStart is the installed program, quoted" 'grep -qxF "ExecStart=\"$work/pre fix%%1/bin/vandri\"" "$unit"'
for line in PartOf=graphical-session.target After=graphical-session.target WantedBy=graphical-session.target \
            Restart=on-abnormal; do
    check "$line" 'grep -qxF "$line" "$unit"'
done
verify="$(MANPATH="$prefix/share/man" systemd-analyze --user verify "$unit" 2>&1)"
check "systemd-analyze --user verify" '[ $? -eq 0 ] && [ -z "$verify" ] || { echo "$verify"; false; }'

# A directory of the packager's: an absolute one is not under the prefix,
# and DESTDIR comes before it.
DESTDIR="$work/dest" cmake -DCMAKE_INSTALL_PREFIX=/usr -DVANDRI_BINDIR=bin -DVANDRI_UNIT_DIR=/usr/lib/systemd/user \
    -DVANDRI_UNIT_TEMPLATE="$source_dir/maps/vandri.service.in" -P "$source_dir/maps/installunit.cmake" > /dev/null
check "absolute unit directory, DESTDIR" 'grep -qxF "ExecStart=/usr/bin/vandri" "$work/dest/usr/lib/systemd/user/vandri.service"'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
