// The thin border the system's window manager draws around a window.
#pragma once

#include <cstdint>
#include <functional>

#include "base/result.h"

namespace quarn::os {

// COLORREF 0x00BBGGRR; this value asks for the system's own default border.
inline constexpr std::uint32_t kDefaultBorderColor = 0xFFFFFFFF;

// Sets the border colour of `native_window` (the window's handle for system
// calls: an HWND on Windows) to `color`, passed on unchanged. Answers the
// window manager's verdict; this platform's window managers take no colour
// from the program, so here it always succeeds without doing anything.
Status set_window_border_color(void* native_window, std::uint32_t color);

#if QUARN_TEST_HOOKS
namespace testing {
// While set, stands in for the system call (window handle, attribute number,
// value) and gives its result code; an empty function restores the system.
using BorderAttributeStandIn = std::function<long(void* window, unsigned attribute, std::uint32_t value)>;
void set_border_attribute_stand_in(BorderAttributeStandIn stand_in);
}  // namespace testing
#endif

}  // namespace quarn::os
