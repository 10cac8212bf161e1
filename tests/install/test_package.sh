#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package, in two steps sharing build/tests/package/:
#
#   test_package.sh build BUILD    builds it with scripts/package in a copy of
#     the sources (as a fresh clone has them), checks it and the source
#     package with lintian (no error, no warning, every override with its
#     reason), unpacks it with
#     dpkg -x and checks its files, its fields and its binary, and runs the
#     unpacked program from another directory as a user who is not root: its
#     -dump image equals the build tree's byte for byte.
#   test_package.sh install BUILD  as root on a disposable machine (CI set,
#     or VANDRI_TEST_PACKAGE_INSTALL=1) installs it with apt-get, runs
#     `vandri -dump` as an ordinary user in their home directory (the same
#     image again), verifies the user unit, removes the package and checks
#     that nothing of it is left, and purges it. Exits 77 (skipped) with one
#     line elsewhere.
#
# BUILD is the build tree whose program the images are compared with.
set -u
mode="$1"
build="$2"
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
state="$build/tests/package"
passed=0 failed=0
check() {
    if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}
skip() {
    echo "SKIPPED: $1"
    exit 77
}
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# A scratch directory every user may enter: the other user reads the
# program, its libraries and the frozen clock's library there.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$VANDRI_UNSHARED_FAKETIME" "$work/unsharedfaketime.so"
chmod 755 "$work/unsharedfaketime.so"
# The variables of a -dump run as a user has them, with the clock frozen at
# 2025-12-22 03:00:00 UTC and files keeping their real times (as the
# program's other tests freeze it, tests/app/programrun.h).
dump_env=(TZ=UTC "LD_PRELOAD=$work/unsharedfaketime.so:/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
          FAKETIME_FMT=%s FAKETIME=1766372400 FAKETIME_DONT_FAKE_MONOTONIC=1 NO_FAKE_STAT=1)

# The build tree's image, from a directory of its own.
mkdir "$work/tree"
(cd "$work/tree" && env -i PATH=/usr/bin:/bin HOME="$work/tree" "${dump_env[@]}" "$VANDRI_BINARY" -dump 2> "$work/tree.err")
[ -s "$work/tree/vandri-dump.bmp" ] || { echo "FAILED: the build tree's program wrote no image:"; cat "$work/tree.err"; exit 1; }

# Runs `vandri -dump` (the program $2) in the directory $1 as the user $3
# (empty: this one) with nothing of this environment but the frozen clock,
# without a display or a runtime directory; the error output goes to $1.err.
dump_as() {
    local dir="$1" program="$2" user="$3"
    local cmd=(env -i PATH=/usr/bin:/bin HOME="$dir" "${dump_env[@]}" env -C "$dir" "$program" -dump)
    if [ -n "$user" ]; then
        chown "$user" "$dir"
        runuser -u "$user" -- "${cmd[@]}" 2> "$dir.err"
    else
        "${cmd[@]}" 2> "$dir.err"
    fi
}

if [ "$mode" = build ]; then
    for tool in dpkg-buildpackage dh lintian fakeroot; do
        command -v "$tool" > /dev/null \
            || skip "$tool is not installed (scripts/package or scripts/test installs what packaging needs)"
    done
    (cd "$source_dir" && dpkg-checkbuilddeps > /dev/null 2>&1) \
        || skip "the build dependencies of debian/control are missing (scripts/package installs them)"
    rm -rf "$state"
    mkdir -p "$state"
    (source "$source_dir/scripts/lib.sh" && copy_sources "$state/src")
    sources() { (cd "$state/src" && find . -path ./build -prune -o -path ./dist -prune -o -print | sort); }
    before="$(sources)"
    DEB_BUILD_OPTIONS=parallel=4 bash "$state/src/scripts/package" > "$state/package.log" 2>&1
    check "scripts/package" '[ $? -eq 0 ] || { cat "$state/package.log"; false; }'
    version="$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)"
    arch="$(dpkg-architecture -q DEB_HOST_ARCH)"
    deb="$state/src/dist/vandri_${version}_${arch}.deb"
    dbgsym="$state/src/dist/vandri-dbgsym_${version}_${arch}.deb"
    check "dist/ holds the package and its debug symbols, nothing else" \
        '[ "$(cd "$state/src/dist" && LC_ALL=C ls)" = "$(printf "%s\n" "${deb##*/}" "${dbgsym##*/}" | LC_ALL=C sort)" ]'
    [ -f "$deb" ] || finish
    check "nothing written outside build/ and dist/" '[ "$(sources)" = "$before" ] || diff <(echo "$before") <(sources)'
    # Every compilation has dpkg-buildflags' hardening, the Release options
    # and ours after them: a frame may match without -ffp-contract=off on a
    # CPU the compiler does not fuse for.
    compiles="$(grep -E -- "-o CMakeFiles/[^ ]*\.o -c " "$state/src/build/package/build.log")"
    check "sources compiled" '[ "$(echo "$compiles" | wc -l)" -gt 50 ]'
    for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -O3 -DNDEBUG -ffp-contract=off; do
        check "every compilation with $flag" '! echo "$compiles" | grep -v -q -e " $flag "'
    done
    check "our options after dpkg-buildflags' -O2" '! echo "$compiles" | grep -q -e "-ffp-contract=off.* -O2 "'

    dsc="$state/src/build/package/vandri_${version}.dsc"
    lintian --display-info --show-overrides --fail-on none "$dsc" "$deb" "$dbgsym" > "$work/lintian.txt" 2> "$work/lintian.err"
    check "lintian runs" '[ $? -eq 0 ] || { cat "$work/lintian.err"; false; }'
    cat "$work/lintian.txt"
    check "lintian: no error, no warning" '! grep -q "^[EW]: " "$work/lintian.txt"'
    # Every override line follows a comment that says why.
    for overrides in "$source_dir"/debian/*lintian-overrides "$source_dir"/debian/source/lintian-overrides; do
        [ -f "$overrides" ] || continue
        check "every override in ${overrides#"$source_dir"/} has its reason" \
            'awk "/^#/ { reason = 1; next } /^[[:space:]]*\$/ { reason = 0; next } !reason { print; bad = 1 } \
                 END { exit bad }" "$overrides"'
    done

    root="$work/root"
    dpkg -x "$deb" "$root"
    expected="/usr/bin/vandri
/usr/lib/systemd/user/vandri.service
/usr/share/applications/vandri.desktop
/usr/share/doc/vandri/changelog.gz
/usr/share/doc/vandri/copyright
/usr/share/man/man1/vandri.1.gz
/usr/share/vandri/maps/map.bmp
/usr/share/vandri/maps/mapnight.bmp
/usr/share/vandri/maps/vandri-markers"
    files="$(cd "$root" && find . ! -type d | sed 's|^\.||' | sort)"
    check "the files of the package" '[ "$files" = "$expected" ] || diff <(echo "$expected") <(echo "$files")'
    check "the default places as in the sources" \
        'cmp -s "$root/usr/share/vandri/maps/vandri-markers" "$source_dir/maps/vandri-markers"'
    check "the manual page" 'zcat "$root/usr/share/man/man1/vandri.1.gz" | grep -q "^.TH VANDRI 1"'
    check "the desktop entry starts /usr/bin/vandri" \
        'grep -qx "Exec=/usr/bin/vandri" "$root/usr/share/applications/vandri.desktop"'
    check "the user unit starts /usr/bin/vandri" \
        'grep -qx "ExecStart=/usr/bin/vandri" "$root/usr/lib/systemd/user/vandri.service"'
    check "the copyright file names the maps' origin" \
        'grep -q "^Files: maps/map.bmp maps/mapnight.bmp" "$root/usr/share/doc/vandri/copyright" \
         && grep -q "xplanet-images" "$root/usr/share/doc/vandri/copyright"'

    field() { dpkg-deb -f "$deb" "$1"; }
    check "Version is the changelog's" '[ "$(field Version)" = "$version" ]'
    check "Depends from shlibs and misc" 'field Depends | grep -q "libqt6gui6" && field Depends | grep -q "libc6"'
    check "Recommends the font of the names" 'field Recommends | grep -qw "fonts-urw-base35"'
    check "debug symbols of the program" \
        'dpkg-deb -c "$dbgsym" | grep -c "/usr/lib/debug/.build-id/.*\.debug$" > /dev/null'
    bin="$root/usr/bin/vandri"
    check "hardened: PIE, bind-now, relro, stack protector, fortified" \
        'readelf -h "$bin" | grep -q "DYN" && readelf -d "$bin" | grep -q "BIND_NOW\|FLAGS.*NOW" \
         && readelf -l "$bin" | grep -q GNU_RELRO && readelf -W --dyn-syms "$bin" | grep -q __stack_chk_fail \
         && readelf -W --dyn-syms "$bin" | grep -q "__[a-z]*_chk@"'
    check "stripped" '! readelf -S "$bin" | grep -q "\.debug_info"'
    check "no path of the sources or the build in the program" \
        '! grep -q -a -F -e "$source_dir" -e "$state" -e "$build" "$bin"'

    # The unpacked program: the version the changelog names, its maps beside
    # itself and nowhere in a build tree, from any directory.
    check "-help names the version" \
        '[ "$(env -i PATH=/usr/bin:/bin "$bin" -help | head -n 1)" = "Vandri $version command line options:" ]'
    mkdir "$work/empty"
    missing="$(cd "$work/empty" && env -i PATH=/usr/bin:/bin "$bin" -dump -mapfile nosuch.bmp 2>&1)"
    check "looks for maps beside itself and in /usr/share/vandri/maps only" \
        '[ "$missing" = "File \"nosuch.bmp\" not found, neither as given nor in ./maps, $root/usr/share/vandri/maps, /usr/share/vandri/maps." ] \
         || { echo "$missing"; false; }'
    mkdir "$work/user"
    if [ "$(id -u)" -eq 0 ]; then dump_as "$work/user" "$bin" nobody; else dump_as "$work/user" "$bin" ""; fi
    check "run from another directory by a user who is not root" \
        '[ $? -eq 0 ] && [ ! -s "$work/user.err" ] || { cat "$work/user.err"; false; }'
    check "the image of the build tree, byte for byte" 'cmp "$work/user/vandri-dump.bmp" "$work/tree/vandri-dump.bmp"'
    finish
fi

# install
[ "$(id -u)" -eq 0 ] || skip "a real installation needs root"
[ -n "${VANDRI_TEST_PACKAGE_INSTALL:-}" ] || { [ -n "${CI:-}" ] && [ "${CI}" != false ]; } \
    || skip "a real installation runs on a disposable machine only (CI or VANDRI_TEST_PACKAGE_INSTALL=1)"
deb="$(ls "$state"/src/dist/vandri_*.deb 2> /dev/null | head -n 1)"
[ -n "$deb" ] || skip "no package: test_package did not build one"
if dpkg-query -W -f='${db:Status-Status}' vandri 2> /dev/null | grep -qv '^not-installed$'; then
    skip "vandri is installed on this machine already, and stays as it is"
fi
# However the test ends, the machine is left without the package.
trap 'dpkg-query -W -f="\${db:Status-Status}" vandri 2> /dev/null | grep -qv "^not-installed$" \
      && DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vandri > /dev/null 2>&1; rm -rf "$work"' EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" > "$work/install.log" 2>&1
check "apt-get install" '[ $? -eq 0 ] || { cat "$work/install.log"; false; }'
check "installed" '[ "$(dpkg-query -W -f="\${db:Status-Status}" vandri)" = installed ]'
listed="$(dpkg -L vandri)"
check "the user unit is enabled for no one" \
    '[ -z "$(find /etc/systemd/user /usr/lib/systemd/user -name vandri.service -path "*.wants/*" 2> /dev/null)" ]'
check "man finds the manual page" '[ "$(man -w vandri 2> /dev/null)" = /usr/share/man/man1/vandri.1.gz ]'
mkdir -p "$work/probe"
printf '[Service]\nExecStart=/bin/true\n' > "$work/probe/probe.service"
if systemd-analyze --user verify "$work/probe/probe.service" > /dev/null 2>&1; then
    verify="$(systemd-analyze --user verify /usr/lib/systemd/user/vandri.service 2>&1)"
    check "systemd-analyze --user verify" '[ $? -eq 0 ] && [ -z "$verify" ] || { echo "$verify"; false; }'
else
    echo "systemd-analyze --user verify cannot run here: the installed unit is not verified"
fi

# An ordinary user of the machine, in their home directory.
user=vandri-check
id -u "$user" > /dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home="$(getent passwd "$user" | cut -d: -f6)"
dir="$home/globe"
rm -rf "$dir" "$dir.err"
mkdir -p "$dir"
dump_as "$dir" vandri "$user"
check "vandri -dump by an ordinary user in their home directory" '[ $? -eq 0 ] && [ ! -s "$dir.err" ] || { cat "$dir.err"; false; }'
check "the image of the build tree, byte for byte" 'cmp "$dir/vandri-dump.bmp" "$work/tree/vandri-dump.bmp"'
rm -rf "$dir" "$dir.err"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -q vandri > "$work/remove.log" 2>&1
check "apt-get remove" '[ $? -eq 0 ] || { cat "$work/remove.log"; false; }'
# dpkg keeps a removed package that has a postrm (here the user unit's
# clean-up on purge) as "config-files" until it is purged; it has no
# configuration files to keep.
check "removed, no configuration files kept" \
    '[ "$(dpkg-query -W -f="\${db:Status-Status} \${Conffiles}" vandri 2> /dev/null)" = "config-files " ]'
# What is still there is a directory another package has too.
left=""
while IFS= read -r path; do
    [ "$path" != /. ] || continue
    [ -e "$path" ] || [ -L "$path" ] || continue
    if [ ! -d "$path" ] || ! dpkg -S "$path" > /dev/null 2>&1; then left="$left $path"; fi
done <<< "$listed"
check "nothing of the package left behind" '[ -z "$left" ] || { echo "left:$left"; false; }'
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vandri > "$work/purge.log" 2>&1
check "apt-get purge" '[ $? -eq 0 ] || { cat "$work/purge.log"; false; }'
check "purged: unknown to dpkg" \
    '! dpkg-query -W -f="\${db:Status-Status}" vandri 2> /dev/null | grep -qv "^not-installed$"'
finish
