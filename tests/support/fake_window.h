// A window of the shell without a native window: a label that can own handles
// and make calls, for tests of the groups that need no GTK window.
#pragma once

#include <string>

#include "shell/window/window_ref.h"

namespace quarn::testing {

class FakeWindow final : public shell::WindowRef {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  GtkWindow* gtk_window() const override { return nullptr; }
  WebKitWebView* web_view() const override { return nullptr; }

 private:
  std::string label_;
};

}  // namespace quarn::testing
