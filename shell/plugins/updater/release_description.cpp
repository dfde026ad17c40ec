// See release_description.h. Every error names what is wrong with the text, so
// the page can tell a broken feed from a broken connection.
#include "shell/plugins/updater/release_description.h"

#include <glib.h>

#include <nlohmann/json.hpp>

namespace quarn::shell::plugins {
namespace {

using Json = nlohmann::json;

// Platform keys name the system and the processor the build runs on.
#if defined(__x86_64__) || defined(_M_X64)
constexpr std::string_view kProcessor = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::string_view kProcessor = "aarch64";
#else
#error "no update platform key for this processor"
#endif
#if defined(_WIN32)
constexpr std::string_view kSystem = "windows";
#else
constexpr std::string_view kSystem = "linux";
#endif

Error invalid(const std::string& what) { return error("invalid release description: " + what); }

// Absent and null both give an empty optional, and any other non-string value is an error naming
// the key, so each caller decides for itself which keys are required.
Result<std::optional<std::string>> optional_text(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return invalid(std::string("\"") + key + "\" must be a string");
  return std::optional<std::string>(found->get<std::string>());
}

// Accepts only text that GLib parses as a URI whose scheme is exactly "https" and whose host is
// present and non-empty; text that does not parse at all is simply false.
bool is_https_address(const std::string& text) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* host = g_uri_get_host(uri);
  const bool ok = std::string_view(g_uri_get_scheme(uri)) == "https" && host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return ok;
}

}  // namespace

// Built once from the two compile-time parts, for example "linux-aarch64" on a 64-bit ARM Linux
// build; the static string keeps the returned view valid for the program's whole life.
std::string_view update_platform_key() {
  static const std::string key = std::string(kSystem) + "-" + std::string(kProcessor);
  return key;
}

Result<ReleaseDescription> parse_release_description(std::string_view text, std::string_view platform) {
  // Parsing without exceptions turns malformed text into a discarded value rather than a throw,
  // which the next line reports as "not JSON".
  const Json description = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (description.is_discarded()) return invalid("not JSON");
  if (!description.is_object()) return invalid("not a JSON object");

  ReleaseDescription release;
  QUARN_TRY(version, optional_text(description, "version"));
  if (!version) return invalid("no \"version\"");
  // The version text is kept exactly as given, next to the parsed value, so answers to the page
  // show it as the feed wrote it.
  auto parsed = parse_semantic_version(*version);
  if (!parsed) return invalid("version \"" + *version + "\" is not a semantic version");
  release.version = std::move(parsed).value();
  release.version_text = std::move(*version);
  QUARN_TRY(notes, optional_text(description, "notes"));
  release.notes = std::move(notes);
  QUARN_TRY(date, optional_text(description, "date"));
  release.date = std::move(date);

  const auto platforms = description.find("platforms");
  if (platforms == description.end() || !platforms->is_object()) return invalid("no \"platforms\" object");
  // Only the entry for the requested platform is read; entries for other platforms are never
  // checked, so a broken one there does not fail this build.
  const auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end()) return invalid("no package for " + std::string(platform));
  if (!entry->is_object()) return invalid("the entry of " + std::string(platform) + " is not an object");
  QUARN_TRY(url, optional_text(*entry, "url"));
  // A missing url and one that is not https give the same error.
  if (!url || !is_https_address(*url)) return invalid("the package address of " + std::string(platform) + " is not an https URL");
  release.package_url = std::move(*url);
  QUARN_TRY(signature_text, optional_text(*entry, "signature"));
  if (!signature_text) return invalid("no signature for " + std::string(platform));
  // The signature is decoded here, so a malformed one fails the whole description before any
  // download can start.
  auto signature = decode_minisign_signature(*signature_text);
  if (!signature) return invalid(signature.error());
  release.signature = std::move(signature).value();
  return release;
}

}  // namespace quarn::shell::plugins
