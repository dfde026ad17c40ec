// How a plug-in command that touches the system answers: its work runs on a
// worker of the shell's task run time, never on the main thread, and the call
// hears its result once.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/ipc/command_call.h"

namespace quarn::shell::plugins {

// `work` answers with JSON text or the error text the page receives.
void answer_on_worker(CommandCall& call, std::function<Result<std::string>()> work);

// `work` answers with a text the page receives as a string (Reply::resolve_text).
void answer_text_on_worker(CommandCall& call, std::function<Result<std::string>()> work);

}  // namespace quarn::shell::plugins
