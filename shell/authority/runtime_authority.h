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
  // The rules point into the resolved permissions' grants.
  RuntimeAuthority(const RuntimeAuthority&) = delete;
  RuntimeAuthority& operator=(const RuntimeAuthority&) = delete;

  // nullopt: allowed. Otherwise the refusal text the page receives.
  std::optional<std::string> check(std::string_view command, std::string_view window_label,
                                   std::string_view webview_label, PageOrigin origin) const;

  const PermissionCatalogue& catalogue() const { return catalogue_; }
  const ResolvedPermissions& resolved() const { return resolved_; }
  // The scope a plug-in applies to all its commands ("fs"); nullptr when none.
  const ResolvedScope* global_scope(std::string_view group) const;

  // The labels that one command's grants name for one kind of caller, merged
  // over all its grants: plain labels compare as bytes, so only patterns with
  // wildcards are kept as globs.
  struct LabelRule {
    std::vector<std::string_view> exact;
    std::vector<const GlobPattern*> globs;
    bool matches(std::string_view label) const;
  };
  // Everything the check needs of one command, indexed by PageOrigin.
  struct CommandRule {
    LabelRule window[2];
    LabelRule webview[2];
    bool matches(std::string_view window_label, std::string_view webview_label, PageOrigin origin) const;
  };
  // libstdc++'s std::hash<std::string_view> (MurmurHash2-64); the benchmark's
  // baseline uses the same map and hash.
  using CommandIndex = std::unordered_map<std::string_view, CommandRule>;

 private:
  PermissionCatalogue catalogue_;
  ResolvedPermissions resolved_;
  // Resolved once at construction, so a check is one lookup and a few byte compares.
  CommandIndex allowed_;
  CommandIndex denied_;
};

}  // namespace quarn::shell
