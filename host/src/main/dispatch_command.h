// The program's command handler: the fifteen native commands by exact name, the
// four in-call ones on the main thread, the rest as tasks on the shell's workers.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"
#include "shell/ipc/command_call.h"

namespace quarn::host {

// True when `call.name` is one of the fifteen: the call is then answered, now or
// later. False, leaving the call untouched, for any other name.
bool dispatch_command(shell::CommandCall& call);

#if QUARN_TEST_HOOKS
namespace testing {
// Test-only commands that dispatch like the real ones (not in release builds).
enum class Runs { in_call, on_worker };
void add_test_command(std::string name, Runs runs, std::function<Result<std::string>(shell::CommandCall&)> body);
void clear_test_commands();
// While on, a command whose arguments were taken answers the error text
// "body ran: " + its name instead of running its body (no side effects).
void stand_in_command_bodies(bool on);
}  // namespace testing
#endif

}  // namespace quarn::host
