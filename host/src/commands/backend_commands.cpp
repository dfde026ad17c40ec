// The local backend commands: start the interpreter on the backend script,
// end a process by id, and probe the backend's health address.
#include <chrono>

#include "host/src/commands/commands.h"
#include "os/child_process.h"
#include "os/http_probe.h"

namespace quarn::commands {
namespace {

constexpr const char* kBackendProgram = "python";
constexpr const char* kBackendScript = "backend/main.py";
constexpr const char* kHealthUrl = "http://localhost:8000/health";
// A server that accepts and never answers must not hold a worker forever.
constexpr os::ProbeLimits kHealthProbeLimits{std::chrono::seconds(5), std::chrono::seconds(15)};

}  // namespace

Result<std::string> start_backend() {
  Result<std::string> program = os::find_program(kBackendProgram);
  if (!program) return error("Failed to start backend: " + program.error());
  // The script path is relative: it is resolved in the host's working folder.
  Result<pid_t> started = os::start_released(*program, {kBackendScript});
  if (!started) return error("Failed to start backend: " + started.error());
  return std::string("\"Backend started successfully\"");
}

Result<std::string> stop_backend(std::uint32_t pid) {
  os::force_end_process(pid);
  return std::string("\"Backend stopped\"");
}

Result<std::string> check_backend_status() {
  return std::string(os::http_get_succeeds(kHealthUrl, kHealthProbeLimits) ? "true" : "false");
}

}  // namespace quarn::commands
