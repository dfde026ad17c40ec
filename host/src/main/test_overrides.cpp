// See test_overrides.h.
#include "host/src/main/test_overrides.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quarn::host::test_overrides {

#if QUARN_TEST_HOOKS

namespace {
const char* env(const char* name) { return std::getenv(name); }
// The variable is enabled only by the exact text "1"; values such as "true" or "1 " leave it off.
bool env_is_one(const char* name) { return env(name) && std::strcmp(env(name), "1") == 0; }
}  // namespace

// The EAGAIN returned here takes the place of pthread_create's result, so build_context_on_thread
// reports it through its fatal stop.
int thread_creation_fault() { return env_is_one("QUARN_TEST_THREAD_FAULT") ? EAGAIN : 0; }

void apply_to_context(shell::AppContext& context) {
  const char* settings = env("QUARN_TEST_UPDATER_SETTINGS");
  if (!settings) return;
  // With exceptions off, text that fails to parse yields a discarded value. That raw text is then
  // stored as a JSON string, while valid JSON such as {"a":1} is stored as parsed. Either way, the
  // whole updater entry is replaced.
  auto parsed = nlohmann::ordered_json::parse(settings, nullptr, /*allow_exceptions=*/false);
  context.configuration.plugins["updater"] = parsed.is_discarded() ? nlohmann::ordered_json(settings) : parsed;
}

// Each variable overrides only its own field; an unset variable leaves the value that for_program
// chose.
void adjust_updater(shell::plugins::UpdaterEnvironment& environment) {
  if (const char* ca = env("QUARN_TEST_UPDATER_CA")) environment.trusted_ca_file = ca;
  if (const char* program = env("QUARN_TEST_UPDATER_PROGRAM")) environment.install.program_file = program;
  if (const char* lists = env("QUARN_TEST_PACKAGE_LISTS")) environment.install.package_lists_folder = lists;
}

void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void after_setup(const shell::App& app) {
  if (env_is_one("QUARN_TEST_REPORT_PLUGINS")) {
    std::string line = "plugins:";
    // Names follow app.plugins() order, each preceded by a space.
    for (const auto& plugin : app.plugins()) line += " " + std::string(plugin->name());
    write_line(line);
  }
  if (const char* probe = env("QUARN_TEST_PAGE_PROBE")) attach_page_probe(app, probe);
}

#else

// Without QUARN_TEST_HOOKS nothing reads the environment: no fault is injected and nothing is
// overridden or reported.
int thread_creation_fault() { return 0; }
void apply_to_context(shell::AppContext&) {}
void adjust_updater(shell::plugins::UpdaterEnvironment&) {}
void after_setup(const shell::App&) {}

#endif

}  // namespace quarn::host::test_overrides
