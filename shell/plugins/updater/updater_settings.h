// The updater plug-in's entry in the configuration's plug-in settings, checked:
// the plug-in refuses to start from an entry it cannot use.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/plugins/updater/minisign.h"

namespace quarn::shell::plugins {

// How a downloaded update is installed on Windows.
enum class InstallMode { basic_ui, quiet, passive };

// The modes by the names the configuration and the installer step use.
inline constexpr std::pair<std::string_view, InstallMode> kInstallModes[] = {
    {"basicUi", InstallMode::basic_ui}, {"quiet", InstallMode::quiet}, {"passive", InstallMode::passive}};
std::string_view install_mode_name(InstallMode mode);

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // https URLs of the release description, tried in order
  MinisignPublicKey public_key;        // from base64 of a minisign public-key file
  InstallMode install_mode = InstallMode::passive;
};

// `entry` is null when the configuration has no "updater" entry.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::ordered_json* entry);

}  // namespace quarn::shell::plugins
