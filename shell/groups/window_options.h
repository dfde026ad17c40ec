// The options a page opens a window with ({options: {...}} of
// "plugin:webview|create_webview_window" and "plugin:window|create"): the keys
// of a window definition, camel-cased as in the configuration:
//   label (required: letters, digits, "-", "_", ":", "/"), url (a page of the
//   application: "/route?query" or "quarn://app/..."; default "index.html"),
//   title, width, height, minWidth, minHeight, maxWidth, maxHeight (logical
//   pixels, within the screen), x, y, center, resizable, decorations,
//   transparent, shadow, alwaysOnTop, alwaysOnBottom, focus, focusable,
//   visible, maximizable, minimizable, closable, maximized, fullscreen,
//   skipTaskbar, dragDropEnabled, zoomHotkeysEnabled, incognito,
//   javascriptDisabled.
// Any other key is refused, so that nothing a page asks for is silently dropped.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "shell/app/shell.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell {

// `screen`: the largest a window may be, in logical pixels.
Result<WindowDefinition> take_window_options(const ArgumentTaker& args, std::optional<PhysicalSize> screen);

// Opens the window the call's options describe; answers "null". A label that
// an open window has is refused and nothing else changes.
Result<std::string> open_window(App& app, const ArgumentTaker& args);

}  // namespace quarn::shell
