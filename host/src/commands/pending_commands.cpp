// PLACEHOLDERS: command bodies whose work lands later (credential store, border
// colour, export/reveal/link, local backend). Each answers one fixed error text so
// that argument taking and dispatch are complete for all fifteen commands now.
// Replace each body here with its real one, and delete this file when empty.
#include "host/src/commands/commands.h"

namespace quarn::commands {
namespace {

Result<std::string> not_available(const char* name) {
  return error(std::string("command ") + name + " not available yet");
}

}  // namespace

Result<std::string> keychain_set(const std::string&, const std::string&, const std::string&) {
  return not_available("keychain_set");
}
Result<std::string> keychain_get(const std::string&, const std::string&) { return not_available("keychain_get"); }
Result<std::string> keychain_delete(const std::string&, const std::string&) {
  return not_available("keychain_delete");
}
Result<std::string> set_window_border_color(std::optional<std::uint32_t>, const shell::WindowRef*) {
  return not_available("set_window_border_color");
}
Result<std::string> save_export_file(const std::string&, const std::string&) {
  return not_available("save_export_file");
}
Result<std::string> show_in_folder(const std::string&) { return not_available("show_in_folder"); }
Result<std::string> open_url(const std::string&) { return not_available("open_url"); }
Result<std::string> start_backend() { return not_available("start_backend"); }
Result<std::string> stop_backend(std::uint32_t) { return not_available("stop_backend"); }
Result<std::string> check_backend_status() { return not_available("check_backend_status"); }

}  // namespace quarn::commands
