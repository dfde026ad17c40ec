// The window permission sets resolved against the catalogue: who may call which
// "plugin:" command, and the scopes the plug-ins apply. Generated, then read-only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/authority/glob_pattern.h"
#include "shell/authority/page_origin.h"

namespace quarn::shell {

// One window permission set's grant of one command.
struct CommandGrant {
  PageOrigin context = PageOrigin::local;
  std::vector<GlobPattern> window_labels;
  std::vector<GlobPattern> webview_labels;
  std::optional<std::uint64_t> scope_id;  // key into ResolvedPermissions::command_scopes
};

struct ResolvedScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct ResolvedPermissions {
  // "plugin:" + group + "|" + command to its grants; equal grants are kept apart.
  std::map<std::string, std::vector<CommandGrant>> allowed_commands;
  std::map<std::string, std::vector<CommandGrant>> denied_commands;
  std::map<std::uint64_t, ResolvedScope> command_scopes;
  // Group name ("fs") to the scope that governs all its commands.
  std::map<std::string, ResolvedScope> global_scopes;
  // True would subject the program's own commands to the command map too.
  bool has_app_acl = false;
};

}  // namespace quarn::shell
