#!/usr/bin/env bash
# Builds the libraries the Windows flavour needs and Debian has no Windows
# package of: brotli and libsodium from Debian's source packages (with Debian's
# patches), simdjson likewise, GoogleTest from /usr/src/googletest; the
# header-only libraries (nlohmann/json, RapidJSON, Asio) are linked into a folder
# of their own, PREFIX/headers, so the build machine's /usr/include is never on
# the target's include path. Usage: build-deps.sh PREFIX
# Everything stays under PREFIX; a finished build is kept and not redone.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
stamp=$prefix/.built
# Bump when the recipe below changes, so cached builds are redone.
recipe=2
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ] && exit 0

work=$prefix/src
rm -rf "$work"
mkdir -p "$work"
cd "$work"
jobs=${QUARN_JOBS:-8}

# Source packages: apt-get needs deb-src entries (scripts/install-deps.sh adds them).
apt-get source --download-only -qq brotli libsodium simdjson
for dsc in brotli_*.dsc libsodium_*.dsc simdjson_*.dsc; do dpkg-source --no-check -x -q "$dsc"; done

cmake -S brotli-*/ -B brotli-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DBROTLI_DISABLE_TESTS=ON >/dev/null
cmake --build brotli-build --parallel "$jobs" >/dev/null
cmake --install brotli-build >/dev/null

(
  cd libsodium-*/
  ./autogen.sh -s >/dev/null 2>&1
  ./configure -q --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
    --disable-shared --enable-static --disable-dependency-tracking >/dev/null
  make -s -j "$jobs" >/dev/null 2>&1
  make -s install >/dev/null
)

cmake -S simdjson-*/ -B simdjson-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
  -DSIMDJSON_DEVELOPER_MODE=OFF >/dev/null
cmake --build simdjson-build --parallel "$jobs" >/dev/null
cmake --install simdjson-build >/dev/null

cmake -S /usr/src/googletest -B googletest-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build googletest-build --parallel "$jobs" >/dev/null
cmake --install googletest-build >/dev/null

rm -rf "$prefix/headers"
mkdir -p "$prefix/headers"
for header in nlohmann rapidjson asio asio.hpp; do ln -s "/usr/include/$header" "$prefix/headers/$header"; done

rm -rf "$work"
echo "$recipe" >"$stamp"
