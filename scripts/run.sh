#!/usr/bin/env bash
# Installs what is missing, builds the release build (build/release) and runs
# the program. With no display it runs headless under Xvfb instead: it waits
# until the main window's page has loaded and painted, writes a screenshot of
# the window, prints the screenshot's path and closes the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARN_RELEASE_BUILD_DIR:-$root/build/release}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUARN_SANITIZE=OFF -DQUARN_TEST_HOOKS=OFF -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target quarn_app --parallel "$(nproc)"
program="$build/host/src/main/quarn-app"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

shot=${QUARN_SCREENSHOT:-$root/build/screenshot-main.png}
mkdir -p "$(dirname "$shot")"
export QUARN_RUN_PROGRAM="$program" QUARN_RUN_SHOT="$shot"
# The part that needs the display runs inside Xvfb and a private session bus.
exec "$root/scripts/in-sandbox.sh" bash -c '
  set -euo pipefail
  log=$(mktemp)
  QUARN_REPORT_STARTUP=1 "$QUARN_RUN_PROGRAM" 2>"$log" &
  pid=$!
  trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -f \"$log\"" EXIT
  for _ in $(seq 1 600); do
    grep -q "^page loaded: main$" "$log" && break
    if ! kill -0 $pid 2>/dev/null; then cat "$log" >&2; echo "the program ended before its page loaded" >&2; exit 1; fi
    sleep 0.1
  done
  grep -q "^page loaded: main$" "$log" || { cat "$log" >&2; echo "the page did not load within 60 s" >&2; exit 1; }
  # The window of our process: the one titled with the product name.
  geometry=$(xwininfo -name "砚舟写作" | awk "/Absolute upper-left X/{x=\$NF} /Absolute upper-left Y/{y=\$NF}
    /Width:/{w=\$NF} /Height:/{h=\$NF} END{print w \"x\" h \"+\" x \"+\" y}")
  # Loaded is not yet painted: retry until the window shows more than one colour.
  for _ in $(seq 1 50); do
    import -window root -crop "$geometry" +repage "$QUARN_RUN_SHOT"
    [ "$(convert "$QUARN_RUN_SHOT" -format "%k" info:)" -gt 1 ] && break
    sleep 0.2
  done
  echo "$QUARN_RUN_SHOT"
'
