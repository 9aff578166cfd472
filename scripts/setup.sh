# Shared by scripts/test and scripts/run: make sure the Debian packages the build and the tests
# need are there. As root it installs what is missing; otherwise it prints the command and stops.
# shellcheck shell=bash

rad_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev locales libsdl2-dev libpng-dev libassimp-dev
              xvfb xdotool x11-apps xauth)

rad_missing_packages() {
    local package missing=()
    for package in "${rad_packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
            missing+=("$package")
        fi
    done
    echo "${missing[@]}"
}

rad_setup() {
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "This script installs Debian packages; on another system install: ${rad_packages[*]}" >&2
        return 1
    fi
    local missing
    missing=$(rad_missing_packages)
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages: $missing" >&2
        echo "Install them with:  sudo apt-get install $missing" >&2
        return 1
    fi
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q $missing
}

rad_jobs() {
    nproc 2>/dev/null || echo 2
}

# rad_build DIR [cmake options...]: configure and build one tree.
rad_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null && cmake --build "$dir" -j "$(rad_jobs)"
}
