// See updater_settings.h. The public key is checked down to its key bytes now,
// so a broken key fails at start and not at the first update.
#include "shell/plugins/updater_settings.h"

#include <cstdint>
#include <glib.h>
#include <sodium.h>

namespace quarn::shell::plugins {

namespace {

using Json = nlohmann::ordered_json;

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Four base64 characters decode to at most three bytes, and the extra three bytes leave room for
  // a last group without padding: 6 characters give 6 / 4 * 3 + 3 = 6 bytes of room for at most 4
  // decoded.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  // With no characters to ignore and no end pointer, libsodium fails on any character it cannot
  // decode, whitespace included. On success `length` holds the decoded count, which trims the
  // vector.
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// A minisign public-key file: "untrusted comment: ..." then base64 of
// "Ed" + 8-byte key id + 32-byte Ed25519 key.
Status check_public_key(const std::string& pubkey) {
  static constexpr const char* kBad = "updater pubkey is not a minisign public key";
  // The setting is base64 of the whole file, so it is decoded twice: once to reach the file's
  // text, then its second line to reach the key.
  auto file = decode_base64(pubkey);
  if (!file) return error("updater pubkey is not valid base64");
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  const auto newline = text.find('\n');
  // The text must begin with the comment line and must have a line after it.
  if (!text.starts_with("untrusted comment:") || newline == std::string_view::npos) return error(kBad);
  std::string_view key_line = text.substr(newline + 1);
  // The key line ends at the first CR or LF, so a file with CRLF endings, or with more lines after
  // the key, still decodes.
  if (const auto end = key_line.find_first_of("\r\n"); end != std::string_view::npos) key_line = key_line.substr(0, end);
  auto key = decode_base64(key_line);
  // 42 bytes are the 2-byte "Ed" marker, the 8-byte key id and the 32-byte key. Only the size and
  // the marker are checked here.
  if (!key || key->size() != 42 || (*key)[0] != 'E' || (*key)[1] != 'd') return error(kBad);
  return ok_status();
}

bool is_http_url(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  // Both http and https pass, and the host must be present and non-empty.
  const bool ok = (scheme == "https" || scheme == "http") && host && *host;
  g_uri_unref(uri);
  return ok;
}

}  // namespace

Result<UpdaterSettings> parse_updater_settings(const Json* entry) {
  if (!entry) return error("the plugin settings have no updater entry");
  if (!entry->is_object()) return error("updater settings must be an object");
  UpdaterSettings settings;

  const auto endpoints = entry->find("endpoints");
  // An empty list passes and leaves the settings with no endpoints.
  if (endpoints == entry->end() || !endpoints->is_array()) return error("updater endpoints must be a list of URLs");
  for (const Json& endpoint : *endpoints) {
    // The first entry that is not an http(s) URL string fails the whole entry, and the others keep
    // their order.
    if (!endpoint.is_string() || !is_http_url(endpoint.get<std::string>())) {
      return error("updater endpoint " + endpoint.dump() + " is not an http(s) URL");
    }
    settings.endpoints.push_back(endpoint.get<std::string>());
  }

  const auto pubkey = entry->find("pubkey");
  if (pubkey == entry->end() || !pubkey->is_string()) return error("updater pubkey must be a string");
  // The text is kept as given: check_public_key only validates it and keeps no bytes.
  settings.pubkey = pubkey->get<std::string>();
  // The check's error is passed through unchanged, so its texts reach the caller as written.
  if (auto key = check_public_key(settings.pubkey); !key) return std::move(key).take_error();

  if (const auto windows = entry->find("windows"); windows != entry->end()) {
    if (!windows->is_object()) return error("updater windows settings must be an object");
    if (const auto mode = windows->find("installMode"); mode != windows->end()) {
      // A non-string value matches none of the names and reaches the error with its JSON text.
      if (*mode == "basicUi") {
        settings.install_mode = InstallMode::basic_ui;
      } else if (*mode == "quiet") {
        settings.install_mode = InstallMode::quiet;
      } else if (*mode == "passive") {
        settings.install_mode = InstallMode::passive;
      } else {
        return error("updater installMode " + mode->dump() + " is not one of basicUi, quiet, passive");
      }
    }
  }
  return settings;
}

}  // namespace quarn::shell::plugins
