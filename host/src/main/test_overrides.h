// Fault injection for the start-up tests, read from the environment. Compiled to
// nothing unless the build defines QUARN_TEST_HOOKS.
#pragma once

#include "shell/app/shell.h"

namespace quarn::host::test_overrides {

// QUARN_TEST_THREAD_FAULT=1: the context thread "cannot be created" (EAGAIN).
// Returns the error number to fail with, 0 for none.
int thread_creation_fault();
// QUARN_TEST_UPDATER_SETTINGS=<json>: replaces the updater's settings entry
// (text that is not JSON becomes a JSON string).
void apply_to_context(shell::AppContext& context);
// After set-up:
// QUARN_TEST_REPORT_PLUGINS=1: writes "plugins: <names in order>" to stderr.
// QUARN_TEST_PAGE_PROBE=<script>: once the main window's page has loaded, runs
// the script as the body of an async function there and writes
// "probe: <its result as text>" (or "probe failed: <error>") to stderr.
void after_setup(const shell::App& app);

}  // namespace quarn::host::test_overrides
