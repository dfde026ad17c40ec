// Window settings this shell has at one value only: another value would be
// taken and then do nothing, so the configuration's build and a page's window
// options refuse it alike.
#pragma once

#include <string_view>

namespace quarn::shell {

struct FixedWindowFlag {
  std::string_view key;  // as the configuration and a page's options name it
  bool value;
};

inline constexpr FixedWindowFlag kFixedWindowFlags[] = {
    {"dragDropEnabled", true},      // no native file-drop events
    {"zoomHotkeysEnabled", false},  // no zoom keys
    {"incognito", false},           // one persistent website-data store
};

// `shadow` is honoured only as `decorations`.
inline constexpr std::string_view kShadowFollowsDecorations =
    "must equal decorations (the desktop draws a window's shadow with its frame)";

}  // namespace quarn::shell
