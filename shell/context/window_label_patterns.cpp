// Label compilation for the generated grants.
#include "shell/context/window_label_patterns.h"

#include "shell/context/context_stops.h"

namespace quarn::shell {

// Labels compile in the order given and the first failure throws, so later labels are never
// compiled; `where` names the building call in the stop.
std::vector<GlobPattern> compile_window_labels(std::initializer_list<std::string_view> labels,
                                               const std::source_location& where) {
  std::vector<GlobPattern> patterns;
  patterns.reserve(labels.size());
  for (const std::string_view label : labels) {
    auto pattern = GlobPattern::compile(label);
    if (!pattern) throw ContextBuildStop(pattern.error(), where);
    patterns.push_back(std::move(pattern).value());
  }
  return patterns;
}

}  // namespace quarn::shell
