// See context_thread.h. The generated builder is one long straight-line routine
// with deep frames, hence a stack of its own.
#include "host/src/main/context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "host/src/main/test_overrides.h"
#include "os/io_error.h"
#include "shell/app/fatal_stop.h"

namespace quarn::host {

namespace {

constexpr std::size_t kContextStackSize = 0x800000;
constexpr const char* kThreadName = "gen-context";  // at most 15 characters for the kernel

struct ContextSlot {
  std::optional<shell::AppContext> context;
};

void write_stderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// A stop on the building thread (an exception out of the generated builder) is
// reported here and leaves the slot empty; the main thread ends the process.
void* run_context_thread(void* data) {
  auto& slot = *static_cast<ContextSlot*>(data);
  pthread_setname_np(pthread_self(), kThreadName);
  try {
    slot.context.emplace(context_thread_entry());
  } catch (const std::exception& stop) {
    write_stderr(std::string("thread '") + kThreadName + "' stopped: " + stop.what() + "\n");
  } catch (...) {
    write_stderr(std::string("thread '") + kThreadName + "' stopped\n");
  }
  return nullptr;
}

}  // namespace

shell::AppContext context_thread_entry() {
  shell::AppContext context;
  shell::build_app_context(&context);
  return context;
}

shell::AppContext build_context_on_thread() {
  ContextSlot slot;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int created = pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread{};
  if (created == 0) created = test_overrides::thread_creation_fault();
  if (created == 0) created = pthread_create(&thread, &attributes, run_context_thread, &slot);
  pthread_attr_destroy(&attributes);
  if (created != 0) shell::fatal_stop("unable to create thread with 8MiB stack: " + os::c_library_error_text(created));

  pthread_join(thread, nullptr);
  if (!slot.context) {
    write_stderr("building the generated application context failed\n");
    std::_Exit(shell::kFatalExitCode);
  }
  return std::move(*slot.context);
}

}  // namespace quarn::host
