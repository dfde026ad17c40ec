// The folder import's JSON answer: the planned files read on a few threads
// straight into the answer's memory and escaped there, or read one by one when
// there is only one.
#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace quarn::commands {

#if defined(QUARN_TEST_HOOKS)
namespace test_hooks {
// When non-zero, the folder import uses this many workers whatever its size.
extern unsigned import_worker_count;
// Called after the files' sizes are taken and before they are read, to change files there.
extern std::function<void()> import_before_reading;
}  // namespace test_hooks
#endif

// ImportedFolderPayload of every text file below `path`, as JSON; the first
// failure in walk order is the answer otherwise, and nothing partial is returned.
Result<std::string> folder_payload_json(const std::string& path);

}  // namespace quarn::commands
