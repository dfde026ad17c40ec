// See fake_pointer.h.
#include "tests/groups/fake_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quarn::testing {

// XOpenDisplay(nullptr) opens the display named by $DISPLAY and gives null when it cannot;
// connected() reports which happened.
FakePointer::FakePointer() : display_(XOpenDisplay(nullptr)) {}

FakePointer::~FakePointer() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void FakePointer::move_to(std::int64_t x, std::int64_t y) {
  // Each fake event is flushed at once, so the server acts on it before the test looks at the
  // window.
  XTestFakeMotionEvent(display_, 0, static_cast<int>(x), static_cast<int>(y), CurrentTime);
  XFlush(display_);
}

void FakePointer::press(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XFlush(display_);
}

void FakePointer::release(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XFlush(display_);
}

}  // namespace quarn::testing
