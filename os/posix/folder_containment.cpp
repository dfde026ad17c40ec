// See folder_containment.h. A folder is known by its device and inode number,
// which a bind mount of it shares; the path is resolved with realpath and each
// folder above it compared, up to the root.
#include "os/folder_containment.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace quarn::os {
namespace {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

std::optional<Identity> identity_of(const std::string& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
  return Identity{facts.st_dev, facts.st_ino};
}

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The identities of what `path` resolves to and of every folder above it, up
// to the root; none when it cannot be resolved.
std::optional<std::vector<Identity>> resolved_chain(std::string path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  // What does not exist yet would be made inside the nearest ancestor that does.
  struct stat facts {};
  while (::stat(path.c_str(), &facts) != 0) {
    if (path == "/") return std::nullopt;
    path = parent_of(path);
  }
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string resolved(real);
  std::free(real);
  std::vector<Identity> chain;
  for (;;) {
    if (const auto identity = identity_of(resolved)) chain.push_back(*identity);
    if (resolved == "/") return chain;
    resolved = parent_of(resolved);
  }
}

bool is_link(const std::string& path) {
  struct stat facts {};
  return ::lstat(path.c_str(), &facts) == 0 && S_ISLNK(facts.st_mode);
}

}  // namespace

bool lies_within(std::string_view path, std::string_view folder, FinalLink final_link) {
  const auto guarded = identity_of(std::string(folder));
  if (!guarded || folder.find('\0') != std::string_view::npos) return false;
  std::string start(path);
  // The link itself lives in its folder; what it leads to is not touched.
  if (final_link == FinalLink::itself && start != "/" && is_link(start)) start = parent_of(start);
  const auto chain = resolved_chain(std::move(start));
  return !chain || std::find(chain->begin(), chain->end(), *guarded) != chain->end();
}

bool holds_folder(std::string_view path, std::string_view folder) {
  const std::string own(path);
  struct stat facts {};
  if (own.find('\0') != std::string::npos || ::lstat(own.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
    return false;
  }
  const Identity held{facts.st_dev, facts.st_ino};
  const auto chain = resolved_chain(std::string(folder));
  return chain && std::find(chain->begin(), chain->end(), held) != chain->end();
}

}  // namespace quarn::os
