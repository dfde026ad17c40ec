// A handle on one document shown in a web view: native code runs the page's
// callbacks through it (events, channel messages) for as long as that document
// lives. A navigation or a closed window ends the document; what is sent to it
// afterwards is dropped.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::shell {

class PageLink {
 public:
  virtual ~PageLink() = default;

  // Any thread. Runs the page's callback `callback_id` with the JSON value
  // `json` on the main thread; deliveries from one thread arrive in the order
  // they were made. Dropped when the document is gone or has no such callback.
  virtual void deliver(std::uint64_t callback_id, std::string json) = 0;

  // Main thread. False once the document is gone.
  virtual bool alive() const = 0;

  // The labels of the window and web view that show the document.
  virtual const std::string& window_label() const = 0;
  virtual const std::string& webview_label() const = 0;
};

}  // namespace quarn::shell
