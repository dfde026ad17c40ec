#!/usr/bin/env bash
# Runs a command the way the tests need the desktop: a private session bus, an
# Xvfb display when there is none, and HOME plus the XDG folders in a temporary
# folder that is removed afterwards, so no run leaves files or helpers behind.
set -euo pipefail
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/quarn-sandbox.XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox"/{home,data,config,cache,state,runtime}
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home" XDG_DATA_HOME="$sandbox/data" XDG_CONFIG_HOME="$sandbox/config" \
  XDG_CACHE_HOME="$sandbox/cache" XDG_STATE_HOME="$sandbox/state" XDG_RUNTIME_DIR="$sandbox/runtime"
export NO_AT_BRIDGE=1 GTK_A11Y=none
export WEBKIT_DISABLE_DMABUF_RENDERER=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Inside the private bus: an unlocked gnome-keyring for the credential store,
# when it is installed. Its password is random and goes in on standard input
# with its newline (without one the daemon tries to prompt); the daemon leaves
# with the bus.
with_keyring() {
  if command -v gnome-keyring-daemon >/dev/null 2>&1; then
    local password
    password=$(head -c 24 /dev/urandom | base64)
    eval "$(printf '%s\n' "$password" | gnome-keyring-daemon --unlock --components=secrets)"
    unset password
    export GNOME_KEYRING_CONTROL
    gdbus wait --session --timeout 10 org.freedesktop.secrets ||
      { echo "in-sandbox: gnome-keyring did not come up" >&2; exit 1; }
  fi
  exec "$@"
}
export -f with_keyring

if [ -n "${DISPLAY:-}" ] && [ -z "${QUARN_FORCE_XVFB:-}" ]; then
  dbus-run-session -- bash -c 'with_keyring "$@"' with_keyring "$@"
else
  dbus-run-session -- bash -c 'with_keyring "$@"' with_keyring \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$@"
fi
