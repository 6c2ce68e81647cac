#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The quick start, for a Debian system that may have nothing but bash and apt:
#
#   ./quarnelo.sh run [OPTION...]    build the benchmark alone, then run it with OPTIONs
#   ./quarnelo.sh test [CTEST ARG...] build, then run every test
#   ./quarnelo.sh perf [ARG...]      the performance comparison (perf/run.sh)
#   ./quarnelo.sh build              only install what is missing and build
#   ./quarnelo.sh web [--port N]     build the web page into dist/web and serve
#                                    it on 127.0.0.1 (port 8000; 0: any free)
#   ./quarnelo.sh package windows    the Windows zips and installers in dist/
#
# Each installs the Debian packages it needs that are missing (make and the
# compiler among them), then configures and builds the CMake preset
# QUARNELO_PRESET (default: "default", in build/default).
set -euo pipefail
cd "$(dirname "$0")"

preset=${QUARNELO_PRESET:-default}
# CMake's default generator runs make; gzip unpacks the console font.
build_packages=(cmake make g++ gzip console-data libgtest-dev libsdl2-dev libx11-dev libwayland-dev libncurses-dev
  nlohmann-json3-dev)
# sway (headless, without XWayland's recommends), grim, wtype and jq: the
# Wayland tests' desktop, shots, keys and window list; python3-jsonschema
# checks every report the tests make against the schema.
test_packages=(xvfb xauth xfonts-base x11-utils xdotool imagemagick tmux ncurses-base openbox wmctrl
  sway grim wtype jq python3 python3-jsonschema)
# perf/run.sh builds with GCC and Clang, links Google Benchmark, reads each
# run's peak memory through /usr/bin/time and divides with bc.
perf_packages=(clang libbenchmark-dev time bc)
perf_window_packages=(xvfb xauth xdotool)
# The web page: Debian's emscripten (its node needs NODE_PATH), the server.
web_packages=(cmake make gzip console-data emscripten python3)

usage() {
  echo "usage: $0 run [OPTION...] | test [CTEST ARG...] | perf [ARG...] | build | web [--port N] | package windows"
}

# build [TARGET...]: the whole preset, or only the targets named (and what
# they need).
build() {
  scripts/install-deps.sh "${build_packages[@]}"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)" ${1:+--target "$@"}
}

command=${1:-}
shift || true
case $command in
  run)
    # Only the program: the tests are built by `test`, which a first result
    # should not wait for.
    build quarnelo
    exec "build/$preset/bin/quarnelo" "$@"
    ;;
  test)
    scripts/install-deps.sh "${build_packages[@]}" "${test_packages[@]}"
    build
    # Some tests find a window by its UTF-8 title through the X tools, which
    # match non-ASCII text only in a UTF-8 locale; a fresh system has none set.
    [[ $(locale charmap 2>/dev/null) == UTF-8 ]] || export LC_ALL=C.UTF-8
    exec scripts/run-tests.sh "$preset" "$@"
    ;;
  perf)
    packages=("${build_packages[@]}" "${perf_packages[@]}")
    [[ " $* " == *" --window "* ]] && packages+=("${perf_window_packages[@]}")
    scripts/install-deps.sh "${packages[@]}"
    exec perf/run.sh "$@"
    ;;
  build)
    build
    ;;
  web)
    scripts/install-deps.sh "${web_packages[@]}"
    export NODE_PATH=/usr/share/nodejs
    cmake --preset web
    cmake --build --preset web -j "$(nproc)"
    # The page, the module and its worker: everything the page loads.
    rm -rf dist/web
    mkdir -p dist/web
    cp build/web/bin/quarnelo.html dist/web/index.html
    cp build/web/bin/{quarnelo.js,quarnelo.wasm,quarnelo.worker.js,page.js,page.css} dist/web/
    exec python3 scripts/serve-web.py "$@" dist/web
    ;;
  package)
    case ${1:-} in
      windows) exec packaging/windows/package.sh ;;
      *)
        echo "usage: $0 package windows" >&2
        exit 2
        ;;
    esac
    ;;
  -h | --help)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
