// The "webview" group: opening a window with its page (create_webview_window,
// options as window_options.h describes), the open web views, where a web view
// sits in its window, and the web inspector where the build allows it.
#pragma once

#include <memory>

#include "shell/app/command_group.h"

namespace quarn::shell {

std::unique_ptr<CommandGroup> make_webview_group();

}  // namespace quarn::shell
