#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The web page: ./quarnelo.sh web's build (emscripten), dist/web as it
# serves it, then the page's tests in headless Chromium (ctest -L web in the
# web build), which compare its runs with the native build's headless ones
# (build/default, from ./quarnelo.sh test before this step).
set -euo pipefail
cd "$(dirname "$0")/../.."
start=$SECONDS

scripts/install-deps.sh cmake make gzip console-data emscripten python3 chromium python3-websocket curl
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"

# The script's own build and copy, served: every file the page loads is there
# and comes with the isolation headers.
log=$(mktemp)
trap 'kill "$server" 2>/dev/null || true; rm -f "$log"' EXIT
./quarnelo.sh web --port 0 --quiet >"$log" 2>&1 &
server=$!
for _ in $(seq 600); do
  grep -q '^Serving' "$log" && break
  kill -0 "$server" 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.1
done
address=$(grep -o 'http://127.0.0.1:[0-9]*/' "$log") || { cat "$log" >&2; exit 1; }
for file in "" quarnelo.js quarnelo.wasm quarnelo.worker.js page.js page.css; do
  headers=$(curl -sfI "$address$file") || { echo "dist/web: $file is not served" >&2; exit 1; }
  grep -qi '^Cross-Origin-Opener-Policy: same-origin' <<<"$headers"
  grep -qi '^Cross-Origin-Embedder-Policy: require-corp' <<<"$headers"
done
# Nothing of the page comes from elsewhere.
if grep -Eo '(src|href)="[a-z]+://[^"]*"' dist/web/index.html; then
  echo "dist/web/index.html loads from another origin" >&2
  exit 1
fi
kill "$server"
wait "$server" 2>/dev/null || true

# One at a time: a browser keeps both of two cores busy, so two side by side
# took as long as one after the other (90 s against 84 s).
ctest --test-dir build/web -L web --output-on-failure
echo "web step: $((SECONDS - start)) s"
