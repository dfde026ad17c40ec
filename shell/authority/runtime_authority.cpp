// The check of one page call against the resolved window permission sets.
#include "shell/authority/runtime_authority.h"

#include <algorithm>
#include <utility>

namespace quarn::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [label](const GlobPattern& p) { return p.matches(label); });
}

bool grant_matches(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label,
                   PageOrigin origin) {
  if (grant.context != origin) return false;
  return any_matches(grant.webview_labels, webview_label) || any_matches(grant.window_labels, window_label);
}

bool some_grant_matches(const std::vector<const CommandGrant*>& grants, std::string_view window_label,
                        std::string_view webview_label, PageOrigin origin) {
  return std::any_of(grants.begin(), grants.end(), [&](const CommandGrant* grant) {
    return grant_matches(*grant, window_label, webview_label, origin);
  });
}

bool same_patterns(const std::vector<GlobPattern>& a, const std::vector<GlobPattern>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const GlobPattern& x, const GlobPattern& y) { return x.text() == y.text(); });
}

bool same_grant(const CommandGrant& a, const CommandGrant& b) {
  return a.context == b.context && a.scope_id == b.scope_id && same_patterns(a.window_labels, b.window_labels) &&
         same_patterns(a.webview_labels, b.webview_labels);
}

void index_grants(const std::map<std::string, std::vector<CommandGrant>>& commands,
                  std::unordered_map<std::string_view, std::vector<const CommandGrant*>>& index) {
  index.reserve(commands.size());
  for (const auto& [name, grants] : commands) {
    auto& distinct = index[name];
    for (const auto& grant : grants) {
      const bool seen = std::any_of(distinct.begin(), distinct.end(),
                                    [&](const CommandGrant* other) { return same_grant(*other, grant); });
      if (!seen) distinct.push_back(&grant);
    }
  }
}

std::string refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace

RuntimeAuthority::RuntimeAuthority(PermissionCatalogue catalogue, ResolvedPermissions resolved)
    : catalogue_(std::move(catalogue)), resolved_(std::move(resolved)) {
  index_grants(resolved_.allowed_commands, allowed_);
  index_grants(resolved_.denied_commands, denied_);
}

std::optional<std::string> RuntimeAuthority::check(std::string_view command, std::string_view window_label,
                                                   std::string_view webview_label, PageOrigin origin) const {
  if (!command.starts_with(kPluginPrefix) && !resolved_.has_app_acl) return std::nullopt;

  if (!denied_.empty()) {
    const auto denied = denied_.find(command);
    if (denied != denied_.end() && some_grant_matches(denied->second, window_label, webview_label, origin)) {
      return refusal(command);
    }
  }
  const auto allowed = allowed_.find(command);
  if (allowed == allowed_.end() || !some_grant_matches(allowed->second, window_label, webview_label, origin)) {
    return refusal(command);
  }
  return std::nullopt;
}

const ResolvedScope* RuntimeAuthority::global_scope(std::string_view group) const {
  const auto found = resolved_.global_scopes.find(std::string(group));
  return found == resolved_.global_scopes.end() ? nullptr : &found->second;
}

}  // namespace quarn::shell
