// The program's own process runs no page code: its JavaScript engine only reads
// bridge messages and builds their answers. It runs without a JIT, so the
// process that holds the credentials has no writable and executable memory,
// and about half a megabyte less of it resident.
#pragma once

namespace quarn::shell::gtk {

// Turns the engine's JIT off in this process (web processes keep theirs). Call
// before the first web view or script value exists.
void run_ui_script_engine_without_jit();

}  // namespace quarn::shell::gtk
