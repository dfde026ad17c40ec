// Resolution of scope entries and the path test of the file-system plug-in.
#include "shell/authority/fs_scope.h"

namespace quarn::shell {
namespace {

constexpr std::string_view kForbidden = "forbidden path: ";

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// The folder a leading variable stands for; nullopt when the first component is
// no base-folder variable (then the entry stays literal, "$APP" and "$CWD" too).
std::optional<std::string_view> variable_folder(std::string_view variable, const BaseFolders& folders) {
  const auto folder = os::base_folder_from_variable(variable);
  if (!folder) return std::nullopt;
  return folders.find(*folder).value_or(std::string_view());
}

Result<std::string> entry_path(const nlohmann::json& entry) {
  if (entry.is_string()) return entry.get<std::string>();
  if (entry.is_object() && entry.size() == 1 && entry.contains("path") && entry["path"].is_string()) {
    return entry["path"].get<std::string>();
  }
  return error("invalid fs scope entry " + entry.dump());
}

// The entry as an absolute glob, or nullopt when it can cover no absolute path.
Result<std::optional<GlobPattern>> compile_entry(const nlohmann::json& entry, const BaseFolders& folders) {
  QUARN_TRY(path, entry_path(entry));
  const std::size_t slash = path.find('/');
  const std::string_view first = std::string_view(path).substr(0, slash);
  std::string pattern = path;
  if (const auto folder = variable_folder(first, folders)) {
    if (!is_absolute(*folder)) return std::optional<GlobPattern>{};
    std::string base = glob_escape(normalize_path_lexically(*folder));
    std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
    if (base == "/" && !rest.empty()) base.clear();
    pattern = base + rest;
  }
  if (!is_absolute(pattern)) return std::optional<GlobPattern>{};
  auto compiled = GlobPattern::compile(pattern);
  if (!compiled) return error("invalid fs scope entry \"" + path + "\": " + compiled.error());
  return std::optional<GlobPattern>(std::move(compiled).value());
}

Result<std::vector<GlobPattern>> compile_entries(const std::vector<nlohmann::json>& entries,
                                                 const BaseFolders& folders) {
  std::vector<GlobPattern> patterns;
  for (const auto& entry : entries) {
    QUARN_TRY(compiled, compile_entry(entry, folders));
    if (compiled) patterns.push_back(std::move(*compiled));
  }
  return patterns;
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view path) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(path)) return true;
  }
  return false;
}

}  // namespace

BaseFolders BaseFolders::for_this_process(std::string_view app_identifier) {
  const os::BaseFolderResolver resolver{std::string(app_identifier)};
  BaseFolders folders;
  for (const auto& info : os::base_folders()) {
    if (auto path = resolver.resolve(info.folder)) folders.folders_.emplace(info.folder, std::move(*path));
  }
  return folders;
}

std::optional<std::string_view> BaseFolders::find(os::BaseFolder folder) const {
  const auto found = folders_.find(folder);
  if (found == folders_.end()) return std::nullopt;
  return std::string_view(found->second);
}

Result<FsScope> FsScope::create(const ResolvedScope& scope, const BaseFolders& folders) {
  FsScope fs_scope;
  QUARN_TRY(allow, compile_entries(scope.allow, folders));
  QUARN_TRY(deny, compile_entries(scope.deny, folders));
  fs_scope.allow_ = std::move(allow);
  fs_scope.deny_ = std::move(deny);
  return fs_scope;
}

Result<std::string> FsScope::allow(std::string_view path, std::optional<std::string_view> base_folder) const {
  const auto forbidden = [path] { return error(std::string(kForbidden) + std::string(path)); };
  // A file call would stop at the NUL, so the text we test would not be the path used.
  if (path.empty() || path.find('\0') != std::string_view::npos) return forbidden();

  std::string placed(path);
  if (!is_absolute(path) && base_folder) {
    // An unresolved (empty) base folder must not turn the path into one under
    // "/"; a NUL in it would cut the path the file call uses, as in the path.
    if (!is_absolute(*base_folder) || base_folder->find('\0') != std::string_view::npos) return forbidden();
    placed = std::string(*base_folder) + "/" + placed;
  }
  // Without a base folder a relative path would resolve against the working folder.
  if (!is_absolute(placed)) return forbidden();

  std::string normal = normalize_path_lexically(placed);
  if (!any_matches(allow_, normal) || any_matches(deny_, normal)) return forbidden();
  return normal;
}

std::string normalize_path_lexically(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == ".") {
      // nothing
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normal = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) normal += '/';
    normal += parts[i];
  }
  if (normal.empty()) normal = ".";
  return normal;
}

}  // namespace quarn::shell
