// The argument taking of the fifteen native commands, as the bridge hands it a
// page's call: argument text read within the bridge's limits, then the command
// table. Bodies are stood in (nothing is started, written or shown). Every call
// to a known name is answered exactly once, with the stand-in's text or an
// argument error naming one of that command's own keys; a JSON body or a raw
// byte body alike. Any other name is left to the shell.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/src/main/dispatch_command.h"
#include "shell/ipc/call_arguments.h"
#include "tests/bridge/recording_reply.h"

namespace {

using quarn::shell::CommandCall;

// Each command with the keys it takes.
const std::map<std::string, std::vector<std::string>, std::less<>> kCommands = {
    {"open_url", {"url"}},
    {"stop_backend", {"pid"}},
    {"keychain_set", {"service", "account", "secret"}},
    {"keychain_get", {"service", "account"}},
    {"start_backend", {}},
    {"show_in_folder", {"path"}},
    {"get_app_version", {}},
    {"keychain_delete", {"service", "account"}},
    {"save_export_file", {"defaultFilename", "content"}},
    {"check_backend_status", {}},
    {"pick_folder_text_files", {}},
    {"browse_import_directory", {"path"}},
    {"set_window_border_color", {"color"}},
    {"import_text_files_from_paths", {"paths"}},
    {"import_folder_text_files_from_path", {"path"}},
};

bool names_a_key_of(std::string_view answer, const std::string& command, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const std::string head = "invalid args `" + key + "` for command `" + command + "`: ";
    if (!answer.starts_with(head)) continue;
    const std::string_view detail = answer.substr(head.size());
    return detail == "command " + command + " missing required key " + key ||
           detail == "command " + command + " expected a value for key " + key +
                         " but the IPC call used a bytes payload" ||
           detail.starts_with("invalid type: ") || detail.starts_with("invalid value: ");
  }
  return false;
}

const bool kStoodIn = (quarn::host::testing::stand_in_command_bodies(true), true);

}  // namespace

// Input: one byte choosing the command (a value past the table reads the name
// from the input, up to a line feed), one byte choosing JSON or raw bytes, then
// the argument text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || !kStoodIn) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string name;
  if (data[0] < kCommands.size()) {
    name = std::next(kCommands.begin(), data[0])->first;
  } else {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return 0;
    name = std::string(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }

  quarn::shell::CommandArguments arguments;
  if (data[1] & 1) {
    arguments = quarn::shell::RawBytes(rest.begin(), rest.end());
  } else {
    auto parsed = quarn::shell::parse_call_arguments(name, std::string(rest));
    if (!parsed) return 0;  // the bridge refuses the call before any command sees it
    arguments = std::move(parsed).value();
  }

  // Asynchronous commands answer from a worker.
  auto answers = std::make_shared<quarn::testing::RecordingSink>();
  CommandCall call{name, std::move(arguments), nullptr, quarn::shell::Reply(answers)};
  const auto known = kCommands.find(name);
  const bool taken = quarn::host::dispatch_command(call);
  if (taken != (known != kCommands.end())) std::abort();
  if (!taken) {
    if (call.reply.answered() || answers->count() != 0) std::abort();
    return 0;
  }
  const auto answer = answers->wait();
  // A stood-in body answers with an error text, as an argument error does.
  if (!answer || answer->ok) std::abort();
  if (answer->payload != "body ran: " + name && !names_a_key_of(answer->payload, name, known->second)) std::abort();
  if (answers->count() != 1) std::abort();
  return 0;
}
