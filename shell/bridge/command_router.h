// Where a page's call goes: "plugin:<name>|<command>" to the shell's command
// groups and plug-ins (after the runtime authority's check), every other name to
// the program's command handler. Answers every call exactly once.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "shell/app/shell.h"
#include "shell/authority/runtime_authority.h"
#include "shell/ipc/command_call.h"

namespace quarn::shell {

struct PluginCommandName {
  std::string_view plugin;
  std::string_view command;
};

// Splits "plugin:<name>|<command>"; nullopt when `name` has not that form.
std::optional<PluginCommandName> parse_plugin_command(std::string_view name);

class CommandRouter {
 public:
  using PluginLookup = std::function<Plugin*(std::string_view name)>;
  // The runtime authority's check of a "plugin:" call: nullopt allows it,
  // otherwise the refusal text.
  using AuthorityCheck = std::function<std::optional<std::string>(
      std::string_view command, std::string_view window_label, std::string_view webview_label)>;

  // An empty `authority` checks nothing.
  CommandRouter(CommandHandler handler, PluginLookup plugins, AuthorityCheck authority)
      : handler_(std::move(handler)), plugins_(std::move(plugins)), authority_(std::move(authority)) {}

  // The check of `authority` (null: none) for pages of the app's own origin.
  static AuthorityCheck check_with(const RuntimeAuthority* authority);

  // Main thread. The call's reply is answered now or later, once.
  void route(CommandCall call) const;

 private:
  void route_plugin_call(CommandCall& call) const;

  CommandHandler handler_;
  PluginLookup plugins_;
  AuthorityCheck authority_;
};

}  // namespace quarn::shell
