// The base-folder list and its lookups; where the folders are lies in the
// platform's own source (posix/ or win32/base_folder.cpp).
#include "os/base_folder.h"

#include "os/base_folder_location.h"

#include <array>
#include <cmath>

namespace quarn::os {
namespace {

// Each list row becomes one BaseFolderInfo; #name turns AppData into the text "AppData", and
// kBaseFolders keeps the list's order.
#define QUARN_BASE_FOLDER_ROW(number, name, variable) BaseFolderInfo{BaseFolder::name, #name, variable},
constexpr std::array kBaseFolders{QUARN_BASE_FOLDERS(QUARN_BASE_FOLDER_ROW)};
#undef QUARN_BASE_FOLDER_ROW

// Numbers run 1..N in list order, so a number is its row's index + 1.
constexpr bool numbered_in_order() {
  for (std::size_t i = 0; i < kBaseFolders.size(); ++i) {
    if (static_cast<std::size_t>(kBaseFolders[i].folder) != i + 1) return false;
  }
  return true;
}
// Fails the build when a row is out of order, which base_folder_info and base_folder_from_number
// rely on to index directly.
static_assert(numbered_in_order(), "base folders must be numbered 1..N in list order");

}  // namespace

std::span<const BaseFolderInfo> base_folders() { return kBaseFolders; }

const BaseFolderInfo& base_folder_info(BaseFolder folder) {
  // The folder must be one of the list's values; there is no range check.
  return kBaseFolders[static_cast<std::size_t>(folder) - 1];
}

std::optional<BaseFolder> base_folder_from_number(double number) {
  // The negated test also rejects NaN: 3.0 gives AppData, while 0, 25, 2.5 and infinity give
  // nothing.
  if (!(number >= 1 && number <= static_cast<double>(kBaseFolders.size())) || std::trunc(number) != number) {
    return std::nullopt;
  }
  return kBaseFolders[static_cast<std::size_t>(number) - 1].folder;
}

std::optional<BaseFolder> base_folder_from_variable(std::string_view variable) {
  for (const auto& info : kBaseFolders) {
    if (info.variable == variable) return info.folder;
  }
  return std::nullopt;
}

Result<std::string> BaseFolderResolver::resolve(BaseFolder folder) const {
  const bool per_app = folder == BaseFolder::AppCache || folder == BaseFolder::AppConfig ||
                       folder == BaseFolder::AppData || folder == BaseFolder::AppLocalData ||
                       folder == BaseFolder::AppLog || folder == BaseFolder::Log;
  // Per-app folders need an identifier; without one the platform is never asked and the path stays
  // empty, giving the same error as a folder the platform cannot locate.
  std::string path = per_app && app_identifier_.empty() ? std::string() : locate_base_folder(folder, app_identifier_);
  if (path.empty()) {
    return error("base folder " + std::string(base_folder_info(folder).variable) + " is not available on this system");
  }
  return path;
}

}  // namespace quarn::os
