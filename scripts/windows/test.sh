#!/usr/bin/env bash
# The Windows leg of the tests: cross-builds the Windows flavour with mingw-w64
# and runs its tests under Wine, headless under Xvfb. Everything stays in the
# build folder (default build/windows): the target libraries (deps/), a native
# build of the generators (host-tools/), the cross build (cross/), the program
# alone as users build it (release/: Release, no test hooks), and Wine's
# prefix, home and temporary files (wine/). Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUARN_WINDOWS_BUILD_DIR:-$root/build/windows}
jobs=${QUARN_JOBS:-$(nproc)}
mkdir -p "$build"
build=$(cd "$build" && pwd)

QUARN_JOBS=$jobs "$root/scripts/windows/build-deps.sh" "$build/deps"

cmake -S "$root" -B "$build/host-tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUARN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build/host-tools" --parallel "$jobs" --target quarn_context_gen permissions_gen quarn_icon_render

# Wine for every Windows program of the build: ctest runs them through this
# script, which keeps Wine's prefix, home and temporary files in wine/.
wine_root=$build/wine
mkdir -p "$wine_root/home" "$wine_root/tmp"
wine_env=(HOME="$wine_root/home" WINEPREFIX="$wine_root/prefix" TMPDIR="$wine_root/tmp" WINEDEBUG=-all
  "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d")
emulator=$wine_root/run.sh
{
  echo '#!/bin/bash'
  printf 'export'; printf ' %q' "${wine_env[@]}"; echo
  echo 'exec /usr/lib/wine/wine64 "$@"'
} >"$emulator"
chmod +x "$emulator"
cmake -S "$root" -B "$build/cross" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DQUARN_WINDOWS_DEPS="$build/deps" -DQUARN_HOST_TOOLS="$build/host-tools" \
  -DQUARN_SANITIZE=ON -DQUARN_TEST_HOOKS=ON -DQUARN_BUILD_TESTS=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator"
cmake --build "$build/cross" --parallel "$jobs"

# The program as users build it: no test hooks, so no test-only code or names.
cmake -S "$root" -B "$build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DQUARN_WINDOWS_DEPS="$build/deps" -DQUARN_HOST_TOOLS="$build/host-tools" \
  -DQUARN_SANITIZE=OFF -DQUARN_TEST_HOOKS=OFF -DQUARN_BUILD_TESTS=OFF -DQUARN_BUILD_BENCH=OFF >/dev/null
cmake --build "$build/release" --parallel "$jobs"
program=$build/release/host/src/main/quarn-app.exe
test_names=$({ strings "$program"; strings -e l "$program"; } | grep -c QUARN_TEST_ || true)
[ "$test_names" = 0 ] || { echo "$program holds $test_names test-only names (QUARN_TEST_...)" >&2; exit 1; }

export "${wine_env[@]}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i </dev/null >/dev/null 2>&1
  # Wine pretends to be Windows 7 by default.
  wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f </dev/null >/dev/null 2>&1
  wineserver -w
fi

# Under Xvfb: Wine's windows are X11 windows.
export QUARN_JOBS=$jobs
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
  "$root/scripts/windows/run-tests.sh" "$build/cross" "$@"
