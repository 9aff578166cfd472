# Shared by the scripts in scripts/: make sure the Debian packages the build and the tests need
# are there. As root it installs what is missing; otherwise it prints the command and stops.
# shellcheck shell=bash

rad_packages=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev locales libsdl2-dev libpng-dev libassimp-dev
              xvfb xdotool x11-apps x11-utils xauth openbox clang libclang-rt-14-dev)
# The browser page: the WebAssembly toolchain (with Debian's node), and the real browser, its
# driver and the Python binding the page's tests drive it with.
rad_web_packages=(cmake make emscripten nodejs python3 chromium chromium-driver python3-selenium)
# The DOS program: clang and lld for the 32-bit code, nasm for the 16-bit start-up, objcopy, and
# DOSBox to run it in.
rad_dos_packages=(cmake make clang lld nasm binutils dosbox)
# The benchmark's extras (bench/setup.sh): Mesa's software OpenGL as the peer, and glmark2's
# models, of which rad-bench converts the Stanford bunny.
rad_bench_packages=(libosmesa6-dev glmark2-data)

# rad_missing_packages PACKAGE...: the ones not installed.
rad_missing_packages() {
    local package missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
            missing+=("$package")
        fi
    done
    echo "${missing[@]}"
}

# rad_setup [web] [dos] [bench] [web-only | dos-only]: the desktop packages, and with "web",
# "dos" or "bench" the browser page's, the DOS program's or the benchmark's as well; with
# "web-only" or "dos-only" just those.
rad_setup() {
    local wanted=("${rad_packages[@]}") group
    for group in "$@"; do
        case $group in
        web) wanted+=("${rad_web_packages[@]}") ;;
        dos) wanted+=("${rad_dos_packages[@]}") ;;
        bench) wanted+=("${rad_bench_packages[@]}") ;;
        web-only) wanted=("${rad_web_packages[@]}") ;;
        dos-only) wanted=("${rad_dos_packages[@]}") ;;
        esac
    done
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "This script installs Debian packages; on another system install: ${wanted[*]}" >&2
        return 1
    fi
    local missing
    missing=$(rad_missing_packages "${wanted[@]}")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: $missing" >&2
        echo "Install them as root (with su, sudo or however you become root here), then run this again:" >&2
        echo "  apt-get update && apt-get install -y $missing" >&2
        return 1
    fi
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q $missing
}

rad_jobs() {
    nproc 2>/dev/null || echo 2
}

# rad_build_dos DIR: configure and build RAD.EXE (and the DOS test program) in DIR.
rad_build_dos() {
    local dir=$1
    cmake -S platform/dos -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/platform/dos/toolchain.cmake" >/dev/null &&
        cmake --build "$dir" -j "$(rad_jobs)"
}

# rad_build DIR [cmake options...]: configure and build one tree.
rad_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null && cmake --build "$dir" -j "$(rad_jobs)"
}

# rad_build_web DIR: configure and build the browser page with emscripten; the site is DIR/site.
rad_build_web() {
    local dir=$1
    # Emscripten's tools find their JavaScript modules (acorn and others) in Debian's node module
    # folder; a node that is not Debian's own does not look there by itself.
    export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
    emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null &&
        cmake --build "$dir" -j "$(rad_jobs)"
}
