// Build-time model of the permission data: loads the catalogue manifests and the
// window permission sets, expands the compact forms and resolves the grants.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/authority/page_origin.h"
#include "shell/authority/permission_catalogue.h"
#include "shell/authority/resolved_permissions.h"

namespace quarn::permissions_gen {

// A manifest together with what the resolution needs beyond the stored fields.
struct LoadedManifest {
  std::string key;
  std::string group;                  // the name in "plugin:" + group + "|" + command
  std::vector<std::string> commands;  // every command of the group
  shell::PermissionManifest manifest;
};

struct Catalogue {
  std::map<std::string, LoadedManifest> manifests;  // by key
  shell::PermissionCatalogue stored() const;
};

// One grant as written in the generated code: the labels stay text until the
// context is built.
struct GrantPlan {
  shell::PageOrigin context = shell::PageOrigin::local;
  std::vector<std::string> window_labels;
  std::vector<std::string> webview_labels;
  std::size_t window_set = 0;  // index of the window permission set it came from
};

struct Resolution {
  std::vector<std::string> window_set_identifiers;  // in resolution order
  std::map<std::string, std::vector<GrantPlan>> allowed_commands;
  std::map<std::string, std::vector<GrantPlan>> denied_commands;
  std::map<std::string, shell::ResolvedScope> global_scopes;
};

// Errors read "<source>: <fault>"; `source` names the file in messages.
Result<LoadedManifest> load_manifest(const nlohmann::ordered_json& data, const std::string& source);
Result<Catalogue> load_catalogue(const std::vector<std::filesystem::path>& files);
// Checks that every set member names a known permission or set, without cycles.
Status validate_references(const Catalogue& catalogue);

struct WindowSetSource {
  nlohmann::ordered_json data;
  std::string source;
};
Result<Resolution> resolve(const Catalogue& catalogue, const std::vector<WindowSetSource>& window_sets);
Result<Resolution> resolve_files(const Catalogue& catalogue, const std::vector<std::filesystem::path>& files);

Result<nlohmann::ordered_json> read_json_file(const std::filesystem::path& file);

}  // namespace quarn::permissions_gen
