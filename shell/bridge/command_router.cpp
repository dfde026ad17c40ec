// Call routing and the shell's "not found" answers.
#include "shell/bridge/command_router.h"

#include <string>

#include "shell/window/window_ref.h"

namespace quarn::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

}  // namespace

std::optional<PluginCommandName> parse_plugin_command(std::string_view name) {
  if (!name.starts_with(kPluginPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos || bar == 0 || bar + 1 == rest.size()) return std::nullopt;
  return PluginCommandName{rest.substr(0, bar), rest.substr(bar + 1)};
}

CommandRouter::AuthorityCheck CommandRouter::check_with(const RuntimeAuthority* authority) {
  if (authority == nullptr) return nullptr;
  // The bridge admits only the app's own pages, so every caller here is local.
  return [authority](std::string_view command, std::string_view window_label, std::string_view webview_label) {
    return authority->check(command, window_label, webview_label, PageOrigin::local);
  };
}

void CommandRouter::route(CommandCall call) const {
  try {
    if (call.name.starts_with(kPluginPrefix)) {
      route_plugin_call(call);
      return;
    }
    if (!handler_ || !handler_(call)) call.reply.reject(not_found(call.name));
  } catch (...) {
    // A handler that threw before taking the call: the page still hears once.
    if (!call.reply.answered()) call.reply.reject("internal error while running command " + call.name);
  }
}

void CommandRouter::route_plugin_call(CommandCall& call) const {
  if (authority_) {
    static const std::string no_label;
    const std::string& window_label = call.window ? call.window->label() : no_label;
    const std::string& webview_label = call.window ? call.window->webview_label() : no_label;
    if (auto refusal = authority_(call.name, window_label, webview_label)) {
      call.reply.reject(std::move(*refusal));
      return;
    }
  }
  const auto parsed = parse_plugin_command(call.name);
  if (!parsed) {
    call.reply.reject(not_found(call.name));
    return;
  }
  Plugin* plugin = plugins_ ? plugins_(parsed->plugin) : nullptr;
  if (plugin == nullptr) {
    call.reply.reject("plugin " + std::string(parsed->plugin) + " not found");
    return;
  }
  // `command` views into the call's name, which the plug-in may move: copy it.
  const std::string command(parsed->command);
  if (!plugin->handle(command, call)) call.reply.reject(not_found(call.name));
}

}  // namespace quarn::shell
