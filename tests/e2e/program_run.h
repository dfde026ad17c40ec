// Starts the real program as a child with extra environment, reads its standard
// error, and waits for lines or for its end, each with a bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarn::e2e {

struct ProgramEnd {
  bool exited = false;  // false: ended by a signal
  int code = 0;         // exit code, or the signal number
};

class ProgramRun {
 public:
  // `env`: variables to set; a value of nullopt removes the variable. `args`
  // follow the program's name.
  ProgramRun(const std::string& path, const std::map<std::string, std::optional<std::string>>& env,
             const std::vector<std::string>& args = {});
  ~ProgramRun();  // kills the program if it still runs
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t pid() const { return pid_; }
  // True once standard error holds `text`; false when the time ran out or the
  // program closed its standard error first.
  bool wait_for(const std::string& text, std::chrono::seconds limit);
  std::optional<ProgramEnd> wait_end(std::chrono::seconds limit);
  bool running();
  const std::string& stderr_text() const { return stderr_; }

 private:
  bool read_some(int timeout_ms);
  pid_t pid_ = -1;
  int stderr_fd_ = -1;
  std::string stderr_;
  std::optional<ProgramEnd> end_;
};

}  // namespace quarn::e2e
