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

# Installs the packages of scripts/packages that are missing.
install_missing_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        case "$pkg" in ''|'#'*) continue ;; esac
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < "$VANDRI_ROOT/scripts/packages"
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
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
