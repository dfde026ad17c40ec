// Fault injection for the start-up tests, read from the environment. Compiled to
// nothing unless the build defines QUARN_TEST_HOOKS.
#pragma once

#include <string>

#include "shell/app/shell.h"
#include "shell/plugins/updater/updater_environment.h"

namespace quarn::host::test_overrides {

// QUARN_TEST_THREAD_FAULT=1: the context thread "cannot be created" (EAGAIN).
// Returns the error number to fail with, 0 for none.
int thread_creation_fault();
// QUARN_TEST_UPDATER_SETTINGS=<json>: replaces the updater's settings entry
// (text that is not JSON becomes a JSON string).
void apply_to_context(shell::AppContext& context);
// QUARN_TEST_UPDATER_CA=<pem file>: the only authority the updater trusts (a
// local test server); QUARN_TEST_UPDATER_PROGRAM=<file>: the program file an
// update replaces; QUARN_TEST_PACKAGE_LISTS=<folder>: the package manager's lists.
void adjust_updater(shell::plugins::UpdaterEnvironment& environment);
// After set-up:
// QUARN_TEST_REPORT_PLUGINS=1: writes "plugins: <names in order>" to stderr.
// QUARN_TEST_PAGE_PROBE=<script>: once the main window's page has loaded, runs
// the script as the body of an async function there and writes
// "probe: <its result as text>" (or "probe failed: <error>") to stderr.
void after_setup(const shell::App& app);

#if QUARN_TEST_HOOKS
// One line to standard error, flushed.
void write_line(const std::string& line);
// Runs QUARN_TEST_PAGE_PROBE's script once the main window's page has loaded
// (in the window backend's own source).
void attach_page_probe(const shell::App& app, const char* script);
#endif

}  // namespace quarn::host::test_overrides
