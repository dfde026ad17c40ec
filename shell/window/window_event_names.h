// The names of the events the shell sends a window's pages about that window,
// and the key the page's window namespace knows each by. This list is the one
// source: the page's window namespace is generated from these rows at build
// time (one row per line, in this exact form).
#pragma once

// X(kind, key, name)
#define QUARN_WINDOW_EVENTS(X)                                      \
  X(resized, resized, "quarn:window-resized")                       \
  X(moved, moved, "quarn:window-moved")                             \
  X(focus_changed, focusChanged, "quarn:window-focus-changed")      \
  X(close_requested, closeRequested, "quarn:window-close-requested") \
  X(destroyed, destroyed, "quarn:window-destroyed")                 \
  X(scale_changed, scaleChanged, "quarn:window-scale-changed")      \
  X(theme_changed, themeChanged, "quarn:window-theme-changed")
