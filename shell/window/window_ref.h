// A handle on one window of the shell that may outlive the window itself.
#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace quarn::shell {

class WindowRef {
 public:
  virtual ~WindowRef() = default;
  virtual const std::string& label() const = 0;
  virtual const std::string& webview_label() const = 0;
  // Main thread only. Null once the window has been destroyed.
  virtual GtkWindow* gtk_window() const = 0;
  virtual WebKitWebView* web_view() const = 0;
  // The window's handle for the operating system's own calls (the GtkWindow
  // here, an HWND on Windows). Main thread only; null once destroyed.
  virtual void* native_window() const { return gtk_window(); }
};

}  // namespace quarn::shell
