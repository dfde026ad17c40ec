// The Win32 frame of a shell window: a top-level window made as its definition
// describes it (size, minimum and maximum size, centred or placed, title,
// system frame or none, the default icon). It stays hidden until shown.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "base/result.h"
#include "shell/context/app_context.h"

namespace quarn::shell::win32 {

// `on_destroyed` runs when the window is destroyed (by the user or the program).
Result<HWND> create_host_window(const WindowDefinition& definition, const std::optional<WindowIcon>& icon,
                                std::function<void()> on_destroyed);

// An icon of the system's own from RGBA pixels (premultiplication is the
// system's business); null when the pixels do not match the size.
HICON icon_from_rgba(const WindowIcon& icon);

}  // namespace quarn::shell::win32
