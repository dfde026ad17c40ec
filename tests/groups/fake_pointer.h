// The mouse as a user moves it, through the XTest extension of the display.
#pragma once

#include <cstdint>

typedef struct _XDisplay Display;

namespace quarn::testing {

class FakePointer {
 public:
  FakePointer();  // on $DISPLAY
  ~FakePointer();
  FakePointer(const FakePointer&) = delete;
  FakePointer& operator=(const FakePointer&) = delete;

  bool connected() const { return display_ != nullptr; }
  void move_to(std::int64_t x, std::int64_t y);
  void press(unsigned button);
  void release(unsigned button);

 private:
  Display* display_ = nullptr;
};

}  // namespace quarn::testing
