// The command table and the two ways a command runs.
#include "host/src/main/dispatch_command.h"

#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <string_view>

#include "host/src/commands/commands.h"
#include "host/src/main/command_args.h"
#include "shell/ipc/async_runtime.h"

#include "host/src/commands/import_commands.h"

#if QUARN_TEST_HOOKS
#include <atomic>
#include <map>
#include <mutex>
#endif

namespace quarn::host {
namespace {

using shell::CommandCall;

#if QUARN_TEST_HOOKS
// This flag is written by tests through stand_in_command_bodies and read by take_for_body on both
// the main thread and the worker threads, hence atomic.
std::atomic<bool> bodies_stood_in{false};
#endif

// Success resolves with the body's JSON text as it stands; failure rejects with only the error's
// text.
void answer(shell::Reply& reply, Result<std::string> result) {
  if (result) {
    reply.resolve(std::move(*result));
  } else {
    reply.reject(std::move(result).take_error().text);
  }
}

void answer(CommandCall& call, Result<std::string> result) { answer(call.reply, std::move(result)); }

// For a command that answers later (after a dialog): its answer goes to the
// call's reply from whichever thread finishes it.
commands::Answer answer_later(CommandCall& call) {
  // The reply is moved out of the call into shared ownership, so the Answer can be copied and
  // called from any thread after the call itself is gone. From here on, answers go only through
  // the returned Answer.
  auto reply = std::make_shared<shell::Reply>(std::move(call.reply));
  return [reply](Result<std::string> result) { answer(*reply, std::move(result)); };
}

// The arguments `take` finds in the call; none when the call has been answered
// instead (an argument error, or the bodies stood in).
template <typename Take>
auto take_for_body(CommandCall& call, Take take) {
  const ArgumentTaker taker(call.name, call.arguments);
  auto args = take(taker);
  using Args = std::decay_t<decltype(*args)>;
  // On an argument error the call is rejected here with the taker's text, and the empty optional
  // tells the caller to skip the body. Either way, every path out of this function has answered
  // the call or returns arguments.
  if (!args) {
    call.reply.reject(std::move(args).take_error().text);
    return std::optional<Args>();
  }
#if QUARN_TEST_HOOKS
  // Checked only after the arguments were taken, so a test still sees argument errors unchanged. A
  // well-formed open_url call answers "body ran: open_url" instead.
  if (bodies_stood_in) {
    call.reply.reject("body ran: " + call.name);
    return std::optional<Args>();
  }
#endif
  return std::optional<Args>(std::move(*args));
}

// Takes the arguments with `take`, then answers with what `run` makes of them.
template <typename Take, typename Run>
void take_and_run(CommandCall& call, Take take, Run run) {
  // The body's Result is answered on the thread this runs on: the main thread or a worker,
  // depending on Runs.
  if (auto args = take_for_body(call, take)) answer(call, run(*args));
}

// Takes the arguments with `take`, then hands them to `start` with the answer to give later.
template <typename Take, typename Start>
void take_and_start(CommandCall& call, Take take, Start start) {
  // The arguments are moved into start together with an Answer. start may return before answering,
  // and the reply stays alive for as long as any copy of the Answer does.
  if (auto args = take_for_body(call, take)) start(std::move(*args), answer_later(call));
}

// The four commands without arguments take nothing, through the same step.
struct NoArgs {};
// The taker is never read, so any arguments sent to these commands are ignored and taking never
// fails.
Result<NoArgs> take_no_args(const ArgumentTaker&) { return NoArgs{}; }

enum class Runs { in_call, on_worker };

// run is a plain function pointer: the capture-less lambdas in the table convert to it, so the
// table can be a const array.
struct Command {
  std::string_view name;
  Runs runs;
  void (*run)(CommandCall&);
};

// dispatch_command searches this table linearly by exact name, so each name must appear once. The
// four in_call entries are the three keychain commands and set_window_border_color.
const std::array<Command, 15> kCommands = {{
    {"open_url", Runs::on_worker,
     [](CommandCall& c) {
       take_and_run(c, take_open_url_args, [](const OpenUrlArgs& a) { return commands::open_url(a.url); });
     }},
    {"stop_backend", Runs::on_worker,
     [](CommandCall& c) {
       take_and_run(c, take_stop_backend_args,
                    [](const StopBackendArgs& a) { return commands::stop_backend(a.pid); });
     }},
    {"keychain_set", Runs::in_call,
     [](CommandCall& c) {
       take_and_run(c, take_keychain_set_args, [](const KeychainSetArgs& a) {
         return commands::keychain_set(a.service, a.account, a.secret);
       });
     }},
    {"keychain_get", Runs::in_call,
     [](CommandCall& c) {
       take_and_run(c, take_keychain_entry_args,
                    [](const KeychainEntryArgs& a) { return commands::keychain_get(a.service, a.account); });
     }},
    {"start_backend", Runs::on_worker,
     [](CommandCall& c) { take_and_run(c, take_no_args, [](NoArgs) { return commands::start_backend(); }); }},
    {"show_in_folder", Runs::on_worker,
     [](CommandCall& c) {
       // PathPresence::required guarantees an engaged path, so the dereference below is valid.
       take_and_run(
           c, [](const ArgumentTaker& t) { return take_path_args(t, PathPresence::required); },
           [](const PathArgs& a) { return commands::show_in_folder(*a.path); });
     }},
    {"get_app_version", Runs::on_worker,
     [](CommandCall& c) { take_and_run(c, take_no_args, [](NoArgs) { return commands::get_app_version(); }); }},
    {"keychain_delete", Runs::in_call,
     [](CommandCall& c) {
       take_and_run(c, take_keychain_entry_args,
                    [](const KeychainEntryArgs& a) { return commands::keychain_delete(a.service, a.account); });
     }},
    {"save_export_file", Runs::on_worker,
     [](CommandCall& c) {
       take_and_start(c, take_save_export_file_args, [](SaveExportFileArgs a, commands::Answer done) {
         commands::save_export_file(std::move(a.default_filename), std::move(a.content), std::move(done));
       });
     }},
    {"check_backend_status", Runs::on_worker,
     [](CommandCall& c) {
       take_and_run(c, take_no_args, [](NoArgs) { return commands::check_backend_status(); });
     }},
    {"pick_folder_text_files", Runs::on_worker,
     [](CommandCall& c) {
       take_and_start(c, take_no_args, [](NoArgs, commands::Answer done) {
         commands::pick_folder_text_files(std::move(done));
       });
     }},
    {"browse_import_directory", Runs::on_worker,
     [](CommandCall& c) {
       take_and_run(
           c, [](const ArgumentTaker& t) { return take_path_args(t, PathPresence::optional); },
           [](const PathArgs& a) {
             // The optional is passed through as is, with nullopt meaning that no path was given.
             return commands::browse_import_directory(a.path);
           });
     }},
    {"set_window_border_color", Runs::in_call,
     [](CommandCall& c) {
       // The window pointer is read from the call before the arguments are taken and captured by
       // the body. Because this command runs in_call, the call is still alive when the body uses
       // it.
       const shell::WindowRef* window = c.window.get();
       take_and_run(c, take_window_border_color_args, [window](const WindowBorderColorArgs& a) {
         return commands::set_window_border_color(a.color, window);
       });
     }},
    {"import_text_files_from_paths", Runs::on_worker,
     [](CommandCall& c) {
       take_and_run(c, take_path_list_args, [](const PathListArgs& a) {
         return commands::import_text_files_from_paths(a.paths);
       });
     }},
    {"import_folder_text_files_from_path", Runs::on_worker,
     [](CommandCall& c) {
       take_and_run(
           c, [](const ArgumentTaker& t) { return take_path_args(t, PathPresence::required); },
           [](const PathArgs& a) {
             return commands::import_folder_text_files_from_path(*a.path);
           });
     }},
}};

// Runs `run` with the call: now, or as a detached task on the shell's workers
// (the task owns the call; its answer goes back to the main thread).
template <typename Run>
void start(CommandCall& call, Runs runs, Run run) {
  if (runs == Runs::in_call) {
    run(call);
    return;
  }
  // The call is moved into shared ownership so the task owns it after dispatch_command returns;
  // the caller's call object is left moved-from.
  auto owned = std::make_shared<CommandCall>(std::move(call));
  shell::spawn_task([owned, run]() { run(*owned); });
}

#if QUARN_TEST_HOOKS
struct TestCommand {
  Runs runs;
  std::function<Result<std::string>(CommandCall&)> body;
};
std::mutex test_commands_lock;
// The transparent comparator lets find look up a key by call.name without first building a
// separate std::string.
std::map<std::string, TestCommand, std::less<>> test_commands;
#endif

}  // namespace

bool dispatch_command(CommandCall& call) {
  // The real table is searched first, so a test command registered under one of the fifteen names
  // is never reached.
  for (const Command& command : kCommands) {
    if (command.name == call.name) {
      start(call, command.runs, command.run);
      return true;
    }
  }
#if QUARN_TEST_HOOKS
  std::unique_lock lock(test_commands_lock);
  if (auto found = test_commands.find(call.name); found != test_commands.end()) {
    // The entry is copied and the lock released before the call starts. A body that runs in_call
    // and adds or clears test commands therefore does not block on the non-recursive mutex, and
    // clearing the map cannot destroy a body that is running.
    TestCommand test = found->second;
    lock.unlock();
    start(call, test.runs, [body = test.body](CommandCall& c) { answer(c, body(c)); });
    return true;
  }
#endif
  return false;
}

#if QUARN_TEST_HOOKS
namespace testing {
void add_test_command(std::string name, Runs runs, std::function<Result<std::string>(CommandCall&)> body) {
  std::lock_guard lock(test_commands_lock);
  // Converts testing::Runs into host::Runs, two separate enums. Registering a name that already
  // exists replaces its entry.
  test_commands[std::move(name)] =
      TestCommand{runs == Runs::in_call ? host::Runs::in_call : host::Runs::on_worker, std::move(body)};
}
// The atomic store takes effect for every take_for_body call that follows it.
void stand_in_command_bodies(bool on) { bodies_stood_in = on; }
void clear_test_commands() {
  std::lock_guard lock(test_commands_lock);
  test_commands.clear();
}
}  // namespace testing
#endif

}  // namespace quarn::host
