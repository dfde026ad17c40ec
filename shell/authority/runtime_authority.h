// The shell's runtime authority: decides, for every "plugin:" call from a page,
// whether the calling window may make it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::shell {

// Where the calling page came from.
enum class PageOrigin { local, remote };

class RuntimeAuthority {
 public:
  virtual ~RuntimeAuthority() = default;
  // nullopt: allowed. Otherwise the refusal text the page receives.
  virtual std::optional<std::string> check(std::string_view command, std::string_view window_label,
                                           std::string_view webview_label,
                                           PageOrigin origin) const = 0;
};

}  // namespace quarn::shell
