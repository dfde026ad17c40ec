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
  # The Windows flavour: cross compiler, Wine, and what builds brotli,
  # libsodium and simdjson from Debian's source packages.
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev mingw-w64-tools wine wine64
  dpkg-dev autoconf automake libtool
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# apt-key finds gpgv through a test that needs a writable /dev/null; naming it
# directly also works where that is not so.
apt_options=(-o "APT::Key::gpgvcommand=/usr/bin/gpgv")

# Source packages (scripts/windows/build-deps.sh) need deb-src entries.
source_list=/etc/apt/sources.list.d/quarn-deb-src.sources
need_update=0
if [ ! -f "$source_list" ]; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: $codename $codename-updates" \
    "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $sudo tee "$source_list" >/dev/null
  need_update=1
fi

if ((${#missing[@]})) || ((need_update)); then
  $sudo apt-get "${apt_options[@]}" update -qq
fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $sudo apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
