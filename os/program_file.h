// The running program's own file: what an update replaces and what a restart
// starts again.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace quarn::os {

// The file the user started: the AppImage ($APPIMAGE) when the program runs
// from one, else the executable the kernel records for this process; when that
// file was replaced while the program ran, the new file at the same path.
Result<std::string> running_program_file();

struct RestartPlan {
  std::string program;                 // running_program_file()
  std::vector<std::string> arguments;  // this process's, the program's name first
};

// What a restart will start, checked while the program still runs.
Result<RestartPlan> plan_restart();

// Replaces this process with the plan's program, with the same arguments and
// environment. Returns only when that failed, with the reason.
Error restart_now(const RestartPlan& plan);

}  // namespace quarn::os
