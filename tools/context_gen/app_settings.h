// The configuration and package information as read (and checked) from the
// readable files under host/.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/context_gen/strict_json.h"

namespace quarn::context_gen {

// One field of a window definition: its C++ member and the value as C++ text.
struct FieldAssignment {
  std::string member;
  std::string value;
};

struct AppSettings {
  // Identity
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<std::vector<FieldAssignment>> windows;
  bool with_global_api = false;
  // Security
  std::optional<std::string> content_security_policy;
  std::string pattern;
  bool asset_protocol_enabled = false;
  // Build
  std::string dev_url;
  std::string frontend_dist;
  // Bundle
  bool bundle_active = false;
  std::vector<std::string> bundle_icons;
  Json plugins;  // object: plug-in name -> settings
  // Package information
  std::string authors;
  std::string description;
  std::string package_name;
};

// Reads both files; `*_shown` are the names errors give them (relative to the repo).
AppSettings read_app_settings(const std::string& config_path, const std::string& config_shown,
                              const std::string& package_path, const std::string& package_shown);

}  // namespace quarn::context_gen
