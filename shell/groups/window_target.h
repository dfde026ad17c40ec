// Which window a call of the window and webview groups acts on: the one named
// by its `label` argument, else the calling window; in both cases it must
// still be open. (The permission check looked only at the caller's label.)
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "shell/app/shell.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell {

Result<std::shared_ptr<WindowRef>> target_window(App& app, const CommandCall& call, const ArgumentTaker& args);

// "there is no window labelled \"x\""
std::string no_window_text(std::string_view label);
// "the window \"x\" is closed"
std::string closed_window_text(std::string_view label);

}  // namespace quarn::shell
