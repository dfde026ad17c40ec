// See resource_table.h. Resources are dropped outside the lock: a release may
// take time (closing a file) or reach back into the table.
#include "shell/resources/resource_table.h"

#include <vector>

namespace quarn::shell {

std::string ResourceTable::not_open(ResourceId id) {
  return "resource id " + std::to_string(id) + " is not open in this window";
}

std::string ResourceTable::not_of_kind(ResourceId id, std::string_view kind) {
  const bool vowel = !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
  return "resource id " + std::to_string(id) + (vowel ? " is not an " : " is not a ") + std::string(kind);
}

void ResourceTable::open_owner(const WindowRef* window) {
  std::lock_guard lock(mutex_);
  open_owners_.insert(window);
}

void ResourceTable::release_owner(const WindowRef* window) {
  std::vector<std::shared_ptr<Resource>> released;
  {
    std::lock_guard lock(mutex_);
    open_owners_.erase(window);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.owner == window) {
        released.push_back(std::move(it->second.resource));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

Result<ResourceId> ResourceTable::add(const WindowRef* owner, std::shared_ptr<Resource> resource) {
  if (!resource) return error("no resource to keep");
  std::unique_lock lock(mutex_);
  if (owner == nullptr || !open_owners_.contains(owner)) {
    lock.unlock();
    resource.reset();
    return error("the window that asked for this resource is closed");
  }
  // Ids are not reused; after 2^32 - 1 handles the count wraps past 0.
  do {
    ++last_id_;
  } while (last_id_ == 0 || entries_.contains(last_id_));
  entries_.emplace(last_id_, Entry{owner, std::move(resource)});
  return last_id_;
}

Result<std::shared_ptr<Resource>> ResourceTable::find(const WindowRef* owner, ResourceId id) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  if (found == entries_.end() || found->second.owner != owner) return error(not_open(id));
  return found->second.resource;
}

Status ResourceTable::close(const WindowRef* owner, ResourceId id) {
  std::shared_ptr<Resource> released;
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end() || found->second.owner != owner) return error(not_open(id));
    released = std::move(found->second.resource);
    entries_.erase(found);
  }
  return ok_status();
}

std::size_t ResourceTable::count(const WindowRef* owner) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [id, entry] : entries_) n += entry.owner == owner ? 1 : 0;
  return n;
}

}  // namespace quarn::shell
