// Runs a build-time tool from a test: its exit code and all it printed.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace quarn::testing {

struct ToolRun {
  int exit_code = -1;  // -1: did not start or did not exit normally
  std::string output;  // standard output and standard error together
};

// `command_line` goes to the shell as it is: quote its paths.
inline ToolRun run_tool(const std::string& command_line) {
  ToolRun run;
  if (FILE* pipe = ::popen((command_line + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

}  // namespace quarn::testing
