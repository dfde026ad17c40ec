// PLACEHOLDER until export, reveal and link land: answers one fixed error text.
#include "host/src/commands/commands.h"

namespace quarn::commands {

Result<std::string> save_export_file(const std::string&, const std::string&) {
  return error("command save_export_file not available yet");
}
Result<std::string> show_in_folder(const std::string&) { return error("command show_in_folder not available yet"); }
Result<std::string> open_url(const std::string&) { return error("command open_url not available yet"); }

}  // namespace quarn::commands
