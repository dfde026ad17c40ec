#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build
  libgtk-3-dev libwebkit2gtk-4.1-dev librsvg2-dev
  libsecret-1-dev gnome-keyring dbus-x11 dbus
  libbrotli-dev brotli nlohmann-json3-dev rapidjson-dev libsimdjson-dev
  libsoup-3.0-dev glib-networking libsodium-dev libicu-dev libasio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick minisign curl openssl x11-utils fonts-wqy-microhei
  openbox libxtst-dev
  # The fuzz targets: clang 16 (the first in Debian 12 that compiles the
  # project's C++20 headers) and its runtimes, libFuzzer among them.
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
