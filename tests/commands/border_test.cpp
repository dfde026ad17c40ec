// set_window_border_color: null for a live calling window, "window not found"
// once the window is gone or when the call has none.
#include <gtest/gtest.h>

#include <string>

#include "host/src/commands/commands.h"
#include "shell/window/window_ref.h"

namespace quarn::testing {
namespace {

// A window reference whose GTK window pointer is chosen by the test; both labels are "main" and
// web_view is always nullptr.
class FakeWindow final : public shell::WindowRef {
 public:
  explicit FakeWindow(GtkWindow* window) : window_(window) {}
  const std::string& label() const override { return label_; }
  const std::string& webview_label() const override { return label_; }
  GtkWindow* gtk_window() const override { return window_; }
  WebKitWebView* web_view() const override { return nullptr; }

 private:
  std::string label_ = "main";
  GtkWindow* window_;
};

// Flattens a result into the value, or "error " plus the error text, so success and failure
// compare with one EXPECT_EQ.
std::string answer_of(const Result<std::string>& r) { return r ? *r : "error " + r.error(); }

TEST(WindowBorderColor, AnswersNullForALiveWindowWhateverTheColour) {
  // Only compared with null, never dereferenced.
  const FakeWindow live(reinterpret_cast<GtkWindow*>(0x1));
  // No colour, 0, 255 and 0xFFFFFFFF all answer "null", so the answer depends only on the window
  // being live.
  for (const std::optional<std::uint32_t> color : {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(0),
                                                    std::optional<std::uint32_t>(255),
                                                    std::optional<std::uint32_t>(0xFFFFFFFFu)}) {
    EXPECT_EQ(answer_of(commands::set_window_border_color(color, &live)), "null");
  }
}

TEST(WindowBorderColor, ClosedOrMissingWindowIsNotFound) {
  // A reference whose GTK window is nullptr stands for a closed window; a nullptr reference stands
  // for a call without a window, and both give the same error.
  const FakeWindow closed(nullptr);
  EXPECT_EQ(answer_of(commands::set_window_border_color(255, &closed)), "error window not found");
  EXPECT_EQ(answer_of(commands::set_window_border_color(std::nullopt, nullptr)), "error window not found");
}

}  // namespace
}  // namespace quarn::testing
