#!/usr/bin/env bash
# Runs the cross build's tests (folder $1) under Wine, with the Wine settings
# of the caller's environment (scripts/windows/test.sh). The wine server and
# wineboot start first: started by the first test, they would hold its output
# open and ctest would wait for it. The server is stopped at the end. A test
# that fails is run once more: under load Wine now and then loses a program
# at its start (seen once: 0.01 s, no output, never again in a hundred runs);
# a lost start passes the second time, a real failure fails both times.
set -euo pipefail
build=$1
shift
wineserver -p
wineboot </dev/null >/dev/null 2>&1
status=0
ctest --test-dir "$build" --output-on-failure --parallel "${QUARN_JOBS:-$(nproc)}" --timeout 300 \
  --repeat until-pass:2 "$@" || status=$?
wineserver -k || true
exit $status
