// See updater_settings.h. The public key is decoded down to its key bytes now,
// so a broken key fails at start and not at the first update.
#include "shell/plugins/updater/updater_settings.h"

#include <algorithm>
#include <string_view>

#include <glib.h>

namespace quarn::shell::plugins {

namespace {

using Json = nlohmann::ordered_json;

// Update descriptions are fetched over https only.
bool is_https_url(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  // g_uri_parse gives null for text that is not an absolute URI, such as a bare host name, so that
  // text is refused here.
  if (!uri) return false;
  const char* host = g_uri_get_host(uri);
  const bool ok = std::string_view(g_uri_get_scheme(uri)) == "https" && host && *host;
  g_uri_unref(uri);
  return ok;
}

}  // namespace

std::string_view install_mode_name(InstallMode mode) {
  // This searches the same table the configuration is parsed against, so a mode maps back to the
  // name it was read from.
  for (const auto& [name, value] : kInstallModes) {
    if (value == mode) return name;
  }
  // Only a value outside the table's three enumerators reaches this line.
  return "passive";
}

Result<UpdaterSettings> parse_updater_settings(const Json* entry) {
  if (!entry) return error("the plugin settings have no updater entry");
  if (!entry->is_object()) return error("updater settings must be an object");
  UpdaterSettings settings;

  const auto endpoints = entry->find("endpoints");
  // An empty list is refused too, so parsed settings always have at least one endpoint.
  if (endpoints == entry->end() || !endpoints->is_array() || endpoints->empty()) {
    return error("updater endpoints must be a list of URLs");
  }
  // The first entry that is not an https URL string fails the whole entry, and the others keep
  // their order.
  for (const Json& endpoint : *endpoints) {
    if (!endpoint.is_string() || !is_https_url(endpoint.get<std::string>())) {
      return error("updater endpoint " + endpoint.dump() + " is not an https URL");
    }
    settings.endpoints.push_back(endpoint.get<std::string>());
  }

  const auto pubkey = entry->find("pubkey");
  if (pubkey == entry->end() || !pubkey->is_string()) return error("updater pubkey must be a string");
  // The key is decoded here, so the returned settings carry key bytes rather than the text.
  auto key = decode_minisign_public_key(pubkey->get<std::string>());
  if (!key) return error("updater pubkey is " + key.error());
  settings.public_key = *key;

  if (const auto windows = entry->find("windows"); windows != entry->end()) {
    if (!windows->is_object()) return error("updater windows settings must be an object");
    if (const auto mode = windows->find("installMode"); mode != windows->end()) {
      const auto known = std::find_if(std::begin(kInstallModes), std::end(kInstallModes),
                                      [&](const auto& named) { return *mode == named.first; });
      if (known == std::end(kInstallModes))
        return error("updater installMode " + mode->dump() + " is not one of basicUi, quiet, passive");
      settings.install_mode = known->second;
    }
  }
  // Without a "windows" object or its "installMode", the mode stays passive.
  return settings;
}

}  // namespace quarn::shell::plugins
