// The check of one page call against the resolved window permission sets.
#include "shell/authority/runtime_authority.h"

#include <algorithm>
#include <utility>

namespace quarn::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Local pages use slot 0 and remote pages slot 1 of each CommandRule array, so a grant's labels
// only answer callers of its own context.
std::size_t origin_index(PageOrigin origin) { return origin == PageOrigin::remote ? 1 : 0; }

void add_patterns(const std::vector<GlobPattern>& patterns, RuntimeAuthority::LabelRule& rule) {
  for (const GlobPattern& pattern : patterns) {
    // Plain labels are kept as views of the pattern's text, and globs as pointers to the pattern.
    // Both are deduplicated by text and stay valid only while the grant they point into lives.
    if (pattern.is_literal()) {
      const std::string_view label = pattern.text();
      if (std::find(rule.exact.begin(), rule.exact.end(), label) == rule.exact.end()) rule.exact.push_back(label);
    } else if (std::none_of(rule.globs.begin(), rule.globs.end(),
                            [&](const GlobPattern* other) { return other->text() == pattern.text(); })) {
      rule.globs.push_back(&pattern);
    }
  }
}

// A grant matches when its context is the caller's and one of its window or
// webview patterns names the caller, so the union over grants answers alike.
void index_grants(const std::map<std::string, std::vector<CommandGrant>>& commands,
                  RuntimeAuthority::CommandIndex& index) {
  for (const auto& [name, grants] : commands) {
    // The key views the map's own string, which does not move while its node lives.
    auto& rule = index[name];
    for (const CommandGrant& grant : grants) {
      const std::size_t o = origin_index(grant.context);
      add_patterns(grant.window_labels, rule.window[o]);
      add_patterns(grant.webview_labels, rule.webview[o]);
    }
  }
}

std::string refusal(std::string_view command) {
  std::string text;
  // 32 covers the 27 fixed bytes, so building the text needs one allocation.
  text.reserve(command.size() + 32);
  text.append("Command ").append(command).append(" not allowed by ACL");
  return text;
}

}  // namespace

// Byte compares come before glob work; a rule with no labels matches nothing.
bool RuntimeAuthority::LabelRule::matches(std::string_view label) const {
  for (const std::string_view exact_label : exact)
    if (exact_label == label) return true;
  for (const GlobPattern* glob : globs)
    if (glob->matches(label)) return true;
  return false;
}

bool RuntimeAuthority::CommandRule::matches(std::string_view window_label, std::string_view webview_label,
                                            PageOrigin origin) const {
  const std::size_t o = origin_index(origin);
  // The window label or the webview label alone is enough.
  return window[o].matches(window_label) || webview[o].matches(webview_label);
}

RuntimeAuthority::RuntimeAuthority(PermissionCatalogue catalogue, ResolvedPermissions resolved)
    : catalogue_(std::move(catalogue)), resolved_(std::move(resolved)) {
  // Indexes after the move into resolved_, so the stored views and pointers aim at the authority's
  // own copy, not at the moved-from argument.
  index_grants(resolved_.allowed_commands, allowed_);
  index_grants(resolved_.denied_commands, denied_);
}

std::optional<std::string> RuntimeAuthority::check(std::string_view command, std::string_view window_label,
                                                   std::string_view webview_label, PageOrigin origin) const {
  // Commands without the "plugin:" prefix pass unchecked unless has_app_acl is set.
  if (!command.starts_with(kPluginPrefix) && !resolved_.has_app_acl) return std::nullopt;

  // A matching deny refuses even when an allow also matches; the emptiness test only skips the
  // lookup.
  if (!denied_.empty()) {
    const auto denied = denied_.find(command);
    if (denied != denied_.end() && denied->second.matches(window_label, webview_label, origin)) {
      return refusal(command);
    }
  }
  // A command absent from the index, or present without a rule naming this caller, is refused. For
  // example, a local "main" window calling a command granted only to remote "settings-*" windows
  // gets the refusal text.
  const auto allowed = allowed_.find(command);
  if (allowed == allowed_.end() || !allowed->second.matches(window_label, webview_label, origin)) {
    return refusal(command);
  }
  return std::nullopt;
}

const ResolvedScope* RuntimeAuthority::global_scope(std::string_view group) const {
  // The map's default comparator needs a std::string key, hence the copy.
  const auto found = resolved_.global_scopes.find(std::string(group));
  return found == resolved_.global_scopes.end() ? nullptr : &found->second;
}

}  // namespace quarn::shell
