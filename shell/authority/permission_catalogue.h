// The permission catalogue: the vocabulary of the shell's command groups and
// plug-ins that window permission sets are written in. Generated, then read-only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarn::shell {

enum class TargetPlatform : std::uint8_t { windows, macos, linux_desktop, android, ios };

struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  std::optional<std::string> description;
  std::optional<std::vector<nlohmann::json>> scope_allowed;
  std::optional<std::vector<nlohmann::json>> scope_denied;
  std::optional<std::vector<TargetPlatform>> platforms;
  std::optional<std::uint64_t> version;  // positive when present
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Bare identifiers of the same manifest or "manifest:identifier", in written order.
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// Manifest key to manifest; std::string orders keys by their bytes.
using PermissionCatalogue = std::map<std::string, PermissionManifest>;

}  // namespace quarn::shell
