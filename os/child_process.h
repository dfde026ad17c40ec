// Starting and ending other programs for the commands: the program search,
// a released start that nothing waits for, and a guarded forced end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quarn::os {

// The folder that holds the running executable ("" when it cannot be read).
std::string host_folder();

// Looks for `name` in `host_dir`, then (on Windows, where a name without an
// extension gets ".exe") in the system folder and the Windows folder, then in
// each absolute folder of `path_value` (a PATH text) in order; the working
// folder is never searched. Only a regular file counts (here one the process
// may execute). Answers its full path, else kProgramNotFound.
Result<std::string> find_program_in(std::string_view name, const std::string& host_dir,
                                    std::string_view path_value);
// The same with the host's folder and the process's PATH.
Result<std::string> find_program(std::string_view name);

// Starts `program` (a full path) with `args`, passing on the environment, the
// working folder and the standard streams, and releases it: nothing waits for
// its end (here it is reaped in the background so no zombie stays; on Windows
// its handles are closed at once and it gets no console window of its own),
// and it outlives the host. Answers its id, or the I/O error text of the
// failed start.
Result<pid_t> start_released(const std::string& program, const std::vector<std::string>& args);

// The id a forced end may be sent to: a positive pid_t that is not the host
// itself. 0 (the caller's process group), values past INT_MAX (negative as
// pid_t: groups, or every process) and the host's own id are never targets.
std::optional<pid_t> endable_process_id(std::uint32_t id);

// Ends `id` by force (SIGKILL; TerminateProcess on Windows) when
// endable_process_id allows it; the outcome is not reported.
void force_end_process(std::uint32_t id);

}  // namespace quarn::os
