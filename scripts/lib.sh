# SPDX-License-Identifier: GPL-2.0-or-later
# Shared set-up of scripts/run and scripts/test: packages, build, maps.
# Sourced, not run.

VANDRI_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VANDRI_BUILD="$VANDRI_ROOT/build"

# Runs a command as root: directly when root, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Installs the packages of the given lists (default: scripts/packages) that
# are missing.
install_missing_packages() {
    local missing=()
    local pkg list
    for list in "${@:-$VANDRI_ROOT/scripts/packages}"; do
        while read -r pkg; do
            case "$pkg" in ''|'#'*) continue ;; esac
            if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
                missing+=("$pkg")
            fi
        done < "$list"
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# Copies the sources into the directory $1: the files git tracks or would
# track, as they are in the working tree (not the build trees, nor the maps
# the build converts); where the sources are not a git checkout of their
# own, everything but those.
copy_sources() {
    local dest="$1"
    mkdir -p "$dest"
    if [ "$(git -C "$VANDRI_ROOT" rev-parse --show-toplevel 2> /dev/null)" = "$(cd "$VANDRI_ROOT" && pwd -P)" ]; then
        (cd "$VANDRI_ROOT" && git ls-files -z --cached --others --exclude-standard \
            | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
            | tar --null -T - -cf -) | tar -C "$dest" -xf -
    else
        tar -C "$VANDRI_ROOT" --exclude=./build --exclude='./build-*' --exclude=./dist --exclude=./.git \
            --exclude=./maps/map.bmp --exclude=./maps/mapnight.bmp -cf - . | tar -C "$dest" -xf -
    fi
}

# Configures (once) and builds the Release tree in build/; the build also
# converts the default maps into maps/ when they are missing.
build_release() {
    if [ ! -f "$VANDRI_BUILD/CMakeCache.txt" ]; then
        cmake -S "$VANDRI_ROOT" -B "$VANDRI_BUILD" -DCMAKE_BUILD_TYPE=Release
    fi
    cmake --build "$VANDRI_BUILD" --parallel "$(nproc)"
}

vandri_setup() {
    install_missing_packages
    build_release
}
