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

if [ -n "${DISPLAY:-}" ] && [ -z "${QUARN_FORCE_XVFB:-}" ]; then
  dbus-run-session -- "$@"
else
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
fi
