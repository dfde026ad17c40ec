// A display of the test's own: an Xvfb server, and optionally the openbox window
// manager on it (maximize, minimize and focus need one), so that tests of window
// state neither see nor disturb the windows of tests running beside them.
#pragma once

#include <sys/types.h>

#include <string>

namespace quarn::testing {

class PrivateDisplay {
 public:
  // Starts the server (1280x1024) and points DISPLAY at it; call before GTK starts.
  explicit PrivateDisplay(bool window_manager);
  ~PrivateDisplay();  // stops what it started
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& name() const { return name_; }

 private:
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
  std::string name_;
  bool ready_ = false;
};

}  // namespace quarn::testing
