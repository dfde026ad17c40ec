#!/usr/bin/env bash
# Sets up, builds the test build (AddressSanitizer + UBSan) and runs every test:
# unit tests, and end-to-end tests in real WebKitGTK windows under Xvfb, inside
# a private session bus, with HOME and the XDG folders in a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARN_TEST_BUILD_DIR:-$root/build/test}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DQUARN_SANITIZE=ON -DQUARN_TEST_HOOKS=ON -DQUARN_BUILD_TESTS=ON -DQUARN_BUILD_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"

exec "$root/scripts/in-sandbox.sh" ctest --test-dir "$build" --output-on-failure \
  --parallel "$(nproc)" --timeout 600 "$@"
