// See page_path.h.
#include "shell/groups/page_path.h"

#include "os/path_text.h"
#include "shell/authority/fs_scope.h"

namespace quarn::shell::page_path {
namespace {

// A lone "/" is kept so the root survives: "/a//" becomes "/a", and "///" becomes "/".
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) { return normalize_path_lexically(path); }

// Empty parts are skipped so they add no extra "/": {"a", "", "b"} joins to "a/b" before
// normalising.
std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

// Walks the parts from last to first, putting each in front, and stops once the text starts with
// "/": {"/x", "/y", "z"} gives "/y/z", and "/x" is never read.
std::string resolve(const std::vector<std::string>& parts, std::string_view working_folder) {
  std::string resolved;
  for (auto part = parts.rbegin(); part != parts.rend() && !is_absolute(resolved); ++part) {
    if (part->empty()) continue;
    resolved = resolved.empty() ? *part : *part + "/" + resolved;
  }
  // No absolute part was met, or every part was empty, so the working folder goes in front.
  if (!is_absolute(resolved)) resolved = std::string(working_folder) + "/" + resolved;
  return normalize(resolved);
}

// "a//b/" trims to "a//b", cuts to "a/", trims to "a"; "/a" leaves an empty folder and answers
// "/"; "a" has no slash and answers ".".
std::string dirname(std::string_view path) {
  path = without_trailing_slashes(path);
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view folder = without_trailing_slashes(path.substr(0, slash));
  if (folder.empty() || folder == "/") return "/";
  return std::string(folder);
}

std::string basename(std::string_view path, std::string_view suffix) {
  path = without_trailing_slashes(path);
  if (path == "/") return "";
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The name must be longer than the suffix: ("x.js", ".js") gives "x", but (".js", ".js") stays
  // ".js".
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) name.remove_suffix(suffix.size());
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  // "." and ".." are names, not names with an extension, so they answer "".
  if (name == "." || name == "..") return "";
  const auto extension = os::name_extension(name);
  return extension ? "." + std::string(*extension) : std::string();
}

}  // namespace quarn::shell::page_path
