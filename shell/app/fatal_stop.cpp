// Fatal stops end the process at once: nothing else of the program runs after one.
#include "shell/app/fatal_stop.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quarn::shell {

[[noreturn]] void fatal_stop(std::string_view message, std::source_location where) {
  std::string line = "fatal: ";
  line.append(message);
  line += "\n  at ";
  line += where.file_name();
  line += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // _Exit: no destructors or exit handlers run on a half-built program.
  std::_Exit(kFatalExitCode);
}

}  // namespace quarn::shell
