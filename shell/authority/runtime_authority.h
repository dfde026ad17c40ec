// The shell's runtime authority: decides, for every "plugin:" call from a page,
// whether the calling window may make it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "shell/authority/page_origin.h"
#include "shell/authority/permission_catalogue.h"
#include "shell/authority/resolved_permissions.h"

namespace quarn::shell {

class RuntimeAuthority {
 public:
  RuntimeAuthority(PermissionCatalogue catalogue, ResolvedPermissions resolved);
  // The indexes point into the maps' nodes.
  RuntimeAuthority(const RuntimeAuthority&) = delete;
  RuntimeAuthority& operator=(const RuntimeAuthority&) = delete;

  // nullopt: allowed. Otherwise the refusal text the page receives.
  std::optional<std::string> check(std::string_view command, std::string_view window_label,
                                   std::string_view webview_label, PageOrigin origin) const;

  const PermissionCatalogue& catalogue() const { return catalogue_; }
  const ResolvedPermissions& resolved() const { return resolved_; }
  // The scope a plug-in applies to all its commands ("fs"); nullptr when none.
  const ResolvedScope* global_scope(std::string_view group) const;

 private:
  // Equal grants of one command behave as one, so the index keeps one of each.
  using GrantIndex = std::unordered_map<std::string_view, std::vector<const CommandGrant*>>;

  PermissionCatalogue catalogue_;
  ResolvedPermissions resolved_;
  // Hashed views of the ordered command maps, so a check costs one lookup.
  GrantIndex allowed_;
  GrantIndex denied_;
};

}  // namespace quarn::shell
