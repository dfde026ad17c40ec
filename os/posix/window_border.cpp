// Window borders on Linux: X11 and Wayland window managers draw their own.
#include "os/window_border.h"

namespace quarn::os {

Status set_window_border_color(void* /*native_window*/, std::uint32_t /*color*/) { return ok_status(); }

#if QUARN_TEST_HOOKS
namespace testing {
void set_border_attribute_stand_in(BorderAttributeStandIn) {}
}  // namespace testing
#endif

}  // namespace quarn::os
