// Window borders on Windows: the desktop window manager's border-colour
// attribute, which exists from Windows 11 on.
#include "os/window_border.h"

#include <windows.h>
#include <dwmapi.h>

#include "os/io_error.h"

#if QUARN_TEST_HOOKS
#include <mutex>
#endif

namespace quarn::os {
namespace {

// dwmapi.h of the build's SDK stops at the Windows 7 attributes.
constexpr DWORD kBorderColorAttribute = 34;  // DWMWA_BORDER_COLOR

#if QUARN_TEST_HOOKS
std::mutex stand_in_lock;
testing::BorderAttributeStandIn border_stand_in;
#endif

HRESULT set_attribute(HWND window, DWORD attribute, DWORD value) {
#if QUARN_TEST_HOOKS
  {
    std::unique_lock lock(stand_in_lock);
    if (border_stand_in) {
      auto stand_in = border_stand_in;
      lock.unlock();
      return static_cast<HRESULT>(stand_in(window, attribute, value));
    }
  }
#endif
  return DwmSetWindowAttribute(window, attribute, &value, sizeof value);
}

}  // namespace

Status set_window_border_color(void* native_window, std::uint32_t color) {
  const HRESULT result = set_attribute(static_cast<HWND>(native_window), kBorderColorAttribute, color);
  if (SUCCEEDED(result)) return ok_status();
  const int code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<int>(result);
  return error("DwmSetWindowAttribute: " + io_error_text(code));
}

#if QUARN_TEST_HOOKS
namespace testing {
void set_border_attribute_stand_in(BorderAttributeStandIn stand_in) {
  std::lock_guard lock(stand_in_lock);
  border_stand_in = std::move(stand_in);
}
}  // namespace testing
#endif

}  // namespace quarn::os
