// See resource_table.h. Resources are dropped outside the lock: a release may
// take time (closing a file) or reach back into the table.
#include "shell/resources/resource_table.h"

#include <map>

#include "shell/resources/resource_limits.h"

namespace quarn::shell {

std::string ResourceTable::not_open(ResourceId id) {
  return "resource id " + std::to_string(id) + " is not open in this window";
}

std::string ResourceTable::not_of_kind(ResourceId id, std::string_view kind) {
  // The article follows the kind's first letter: "image" gives "is not an image" and "file" gives
  // "is not a file". An empty kind takes "a".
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
    // Removing the window first makes room_for refuse any add for it that comes in after this
    // point.
    open_owners_.erase(window);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.owner == window) {
        // The resources move into `released`, which is declared outside the locked block, so their
        // destructors run after the lock is let go.
        released.push_back(std::move(it->second.resource));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    // The window's per-kind counts go with its entries, so a window pointer that is reused later
    // starts from zero.
    for (auto it = held_.begin(); it != held_.end();) it = it->first.first == window ? held_.erase(it) : std::next(it);
  }
}

Status ResourceTable::room_for(const WindowRef* owner, std::string_view kind, std::size_t more) const {
  // Every add and check_room goes through this test, so a null or closed owner is refused before
  // any count is read.
  if (owner == nullptr || !open_owners_.contains(owner)) return error("the window that asked for this resource is closed");
  const auto found = held_.find(KindCount{owner, std::string(kind)});
  const std::size_t held = found == held_.end() ? 0 : found->second;
  const std::size_t most = resource_limits::max_handles(kind);
  // For example, a window holding 255 file handles may add 1 (256 ≤ 256) but not 2, which fails
  // with "2 more do not fit".
  if (held + more <= most) return ok_status();
  return error("this window holds " + std::to_string(held) + " " + std::string(kind) +
               " handles, and may hold at most " + std::to_string(most) + ": " +
               (more == 1 ? std::string("close some first") : std::to_string(more) + " more do not fit"));
}

ResourceId ResourceTable::keep(const WindowRef* owner, std::shared_ptr<Resource> resource) {
  // Ids are not reused; after 2^32 - 1 handles the count wraps past 0.
  do {
    // last_id_ is an unsigned 32-bit value, so it wraps to 0 after its largest value. The loop
    // skips 0 and any id that is still open.
    ++last_id_;
  } while (last_id_ == 0 || entries_.contains(last_id_));
  // The count is raised and the entry stored under the caller's lock, so room_for never sees one
  // without the other.
  ++held_[KindCount{owner, std::string(resource->kind())}];
  entries_.emplace(last_id_, Entry{owner, std::move(resource)});
  return last_id_;
}

void ResourceTable::forget(const WindowRef* owner, std::string_view kind) {
  const auto found = held_.find(KindCount{owner, std::string(kind)});
  // A count that reaches 0 is erased, and room_for treats a missing count as 0.
  if (found != held_.end() && --found->second == 0) held_.erase(found);
}

Status ResourceTable::check_room(const WindowRef* owner, std::string_view kind, std::size_t more) const {
  std::lock_guard lock(mutex_);
  return room_for(owner, kind, more);
}

Result<ResourceId> ResourceTable::add(const WindowRef* owner, std::shared_ptr<Resource> resource) {
  if (!resource) return error("no resource to keep");
  std::unique_lock lock(mutex_);
  if (auto room = room_for(owner, resource->kind(), 1); !room) {
    // The lock is let go before the resource is dropped, so the resource's destructor runs outside
    // it.
    lock.unlock();
    resource.reset();
    return std::move(room).take_error();
  }
  return keep(owner, std::move(resource));
}

Result<std::vector<ResourceId>> ResourceTable::add_all(const WindowRef* owner,
                                                       std::vector<std::shared_ptr<Resource>> resources) {
  std::map<std::string_view, std::size_t> wanted;
  // Null entries are refused before the lock is taken and before anything is kept.
  for (const auto& resource : resources) {
    if (!resource) return error("no resource to keep");
    // Counting per kind first lets each kind be checked once against its whole share, so either
    // all fit or none is kept. An empty list skips every check and answers no ids, even for a
    // closed window.
    ++wanted[resource->kind()];
  }
  std::unique_lock lock(mutex_);
  for (const auto& [kind, more] : wanted) {
    if (auto room = room_for(owner, kind, more); !room) {
      lock.unlock();
      // The resources are dropped after the unlock, as in add.
      resources.clear();
      return std::move(room).take_error();
    }
  }
  std::vector<ResourceId> ids;
  ids.reserve(resources.size());
  for (auto& resource : resources) ids.push_back(keep(owner, std::move(resource)));
  return ids;
}

Result<std::shared_ptr<Resource>> ResourceTable::find(const WindowRef* owner, ResourceId id) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  // A handle of another window gets the same text as an id that is not open.
  if (found == entries_.end() || found->second.owner != owner) return error(not_open(id));
  return found->second.resource;
}

Status ResourceTable::close(const WindowRef* owner, ResourceId id) {
  std::shared_ptr<Resource> released;
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(id);
    if (found == entries_.end() || found->second.owner != owner) return error(not_open(id));
    // As in release_owner, the resource is destroyed when `released` goes out of scope, after the
    // lock is let go.
    released = std::move(found->second.resource);
    entries_.erase(found);
    // kind() is read through the moved-to pointer, which still holds the resource.
    forget(owner, released->kind());
  }
  return ok_status();
}

std::size_t ResourceTable::count(const WindowRef* owner) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // Every entry of every window is scanned, since held_ keeps counts only per kind.
  for (const auto& [id, entry] : entries_) n += entry.owner == owner ? 1 : 0;
  return n;
}

}  // namespace quarn::shell
