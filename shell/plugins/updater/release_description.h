// The release description the update endpoint serves ("latest.json"): the
// newest version, its notes and date, and per platform the package's address
// and signature.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/context/semantic_version.h"
#include "shell/plugins/updater/minisign.h"

namespace quarn::shell::plugins {

// The platform key of this build in release descriptions ("linux-x86_64").
std::string_view update_platform_key();

struct ReleaseDescription {
  SemanticVersion version;
  std::string version_text;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string package_url;  // https
  MinisignSignature signature;
};

// {"version": "1.0.19", "notes": "...", "date": "2025-01-31T12:00:00Z",
//  "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64>"}}}
// `notes` and `date` may be absent or null; the entry of `platform` must be there.
Result<ReleaseDescription> parse_release_description(std::string_view text, std::string_view platform);

}  // namespace quarn::shell::plugins
