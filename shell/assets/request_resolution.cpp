// How a window's request to the app's own origin finds its entry: every path
// that is no key ends at the start page, so all routes are client-side routes.
#include "shell/assets/asset_table.h"
#include "shell/assets/content_type.h"
#include "shell/assets/request_path.h"

namespace quarn::shell {

std::optional<ResolvedAsset> resolve_request(const EmbeddedAssetTable& table,
                                             std::string_view path_and_query) {
  std::string_view path = path_and_query.substr(0, path_and_query.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty())
    decoded = "index.html";
  else if (decoded.front() == '/')
    decoded.erase(0, 1);
  const std::string key = "/" + decoded;

  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  for (const std::string& candidate : candidates) {
    if (auto bytes = table.lookup(candidate)) {
      return ResolvedAsset{candidate, std::move(*bytes),
                           std::string(content_type_for_key(candidate))};
    }
  }
  return std::nullopt;
}

}  // namespace quarn::shell
