// Creates a shell window from a window definition: a GTK window holding one web
// view of the shell's web context, registered with the application by label.
#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "shell/app/shell.h"
#include "shell/window/window_ref.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace quarn::shell::gtk {

struct WindowServices {
  App* app = nullptr;
  WebKitWebContext* web_context = nullptr;
  const WebViewHooks* hooks = nullptr;
  // Runs after a window is gone and the application has no windows left.
  std::function<void()> on_last_window_closed;
};

// Fails, creating nothing, when the url is not a page of the application or the
// label is taken. Main thread only.
Result<std::shared_ptr<WindowRef>> create_window(const WindowDefinition& definition,
                                                 const WindowServices& services);

}  // namespace quarn::shell::gtk
