// The file-system plug-in's path check with the program's own scope: whatever
// path and base folder a page names, an allowed path is absolute, normalised,
// free of NUL and inside one of the scope's folders, and allowing it again
// gives it back; a refusal names the path as sent.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/authority/fs_scope.h"
#include "shell/authority/generated_authority.h"

namespace {

using quarn::os::BaseFolder;
using quarn::shell::BaseFolders;
using quarn::shell::FsScope;

// A glob character in a folder name must stay a plain character.
constexpr std::string_view kFolders[] = {"/opt/q[u]a*rn", "/home/u/.local/share/com.quarn.app", "/home/u/Documents"};

const FsScope& program_scope() {
  static const FsScope scope = [] {
    const auto authority = quarn::shell::make_runtime_authority();
    auto created = FsScope::create(*authority->global_scope("fs"),
                                   BaseFolders{{BaseFolder::Resource, std::string(kFolders[0])},
                                               {BaseFolder::AppData, std::string(kFolders[1])},
                                               {BaseFolder::Document, std::string(kFolders[2])}});
    if (!created) std::abort();
    return std::move(created).value();
  }();
  return scope;
}

bool inside_a_folder(std::string_view path) {
  for (const std::string_view folder : kFolders) {
    if (path == folder || (path.starts_with(folder) && path[folder.size()] == '/')) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int base_kind = input.ConsumeIntegralInRange(0, 4);
  const std::string path = input.ConsumeRandomLengthString();
  std::optional<std::string> base;
  if (base_kind == 1) base = input.ConsumeRandomLengthString();
  if (base_kind >= 2) base = std::string(kFolders[base_kind - 2]) + input.ConsumeRandomLengthString();

  const FsScope& scope = program_scope();
  const auto allowed = base ? scope.allow(path, *base) : scope.allow(path);
  if (!allowed) {
    if (allowed.error() != "forbidden path: " + path) std::abort();
    return 0;
  }
  const std::string& used = *allowed;
  if (used.find('\0') != std::string::npos) std::abort();
  if (used.empty() || used.front() != '/' || quarn::shell::normalize_path_lexically(used) != used) std::abort();
  if (!inside_a_folder(used)) std::abort();
  const auto again = scope.allow(used);
  if (!again || *again != used) std::abort();
  return 0;
}
