// The program's start-up: assembles the shell, builds the application context
// and runs the shell until its last window has closed.
#pragma once

namespace quarn::host {

// Main thread, once. Returns when the event loop has ended; every failure on
// the way is a fatal stop (exit code 101).
void app_main();

}  // namespace quarn::host
