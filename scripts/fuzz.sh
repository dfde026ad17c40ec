#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) in build/fuzz
# and runs one for long on its corpus, which grows in build/fuzz/corpus/<target>.
#   scripts/fuzz.sh                      list the targets
#   scripts/fuzz.sh TARGET [RUNS] [JOBS] run TARGET for RUNS executions in all
#                                        (default 10000000) on JOBS cores (default 4)
# Findings are written to build/fuzz/findings/; libFuzzer's own flags may follow
# after "--" (e.g. -- -max_len=65536).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUARN_FUZZ_BUILD_DIR:-$root/build/fuzz}

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DQUARN_BUILD_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "${QUARN_FUZZ_BUILD_JOBS:-8}"

targets=$(cd "$root/tests/fuzz" && ls ./*_fuzz.cpp | sed 's|^\./||; s|\.cpp$||')
if [ $# -eq 0 ]; then
  echo "fuzz targets:"; echo "$targets"
  exit 0
fi
target=$1; runs=${2:-10000000}; jobs=${3:-4}
shift $(($# < 3 ? $# : 3))
[ "${1:-}" = "--" ] && shift
echo "$targets" | grep -qx "$target" || { echo "unknown fuzz target: $target" >&2; exit 2; }

corpus=$build/corpus/$target
findings=$build/findings
mkdir -p "$corpus" "$findings"
dict=()
[ -f "$root/tests/fuzz/$target.dict" ] && dict=(-dict="$root/tests/fuzz/$target.dict")
# The runs are shared out among the jobs; each job writes its log to fuzz-<n>.log.
cd "$findings"
exec "$build/tests/fuzz/$target" -runs=$(((runs + jobs - 1) / jobs)) -jobs="$jobs" -workers="$jobs" \
  -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/$target-" "${dict[@]}" "$@" \
  "$corpus" "$root/tests/fuzz/corpus/$target"
