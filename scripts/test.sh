#!/usr/bin/env bash
# Sets up, builds the test build (AddressSanitizer + UBSan) and runs every test:
# unit tests, and end-to-end tests in real WebKitGTK windows under Xvfb, inside
# a private session bus, with HOME and the XDG folders in a temporary folder.
# Then builds the fuzz targets (clang) and runs each for a few seconds on its
# seed corpus, and runs the Windows leg (scripts/windows/test.sh): the Windows
# flavour cross-built with mingw-w64 and its tests under Wine
# (QUARN_WINDOWS_LEG=0 leaves it out). Arguments go to the first ctest run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARN_TEST_BUILD_DIR:-$root/build/test}
fuzz_build=${QUARN_FUZZ_BUILD_DIR:-$root/build/fuzz}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQUARN_SANITIZE=ON -DQUARN_TEST_HOOKS=ON -DQUARN_BUILD_TESTS=ON -DQUARN_BUILD_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"
cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DQUARN_BUILD_FUZZ=ON
cmake --build "$fuzz_build" --parallel "$(nproc)"

status=0
"$root/scripts/in-sandbox.sh" ctest --test-dir "$build" --output-on-failure \
  --parallel "$(nproc)" --timeout 600 "$@" || status=$?
ctest --test-dir "$fuzz_build" --output-on-failure --parallel "$(nproc)" --timeout 120 || status=$?
if [ "${QUARN_WINDOWS_LEG:-1}" != 0 ]; then
  echo "== Windows leg: cross build and tests under Wine"
  "$root/scripts/windows/test.sh" || status=$?
fi
exit "$status"
