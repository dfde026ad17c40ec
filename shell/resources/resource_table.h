// The handles that commands hand to pages (open files, images, menus, trays,
// updates...): numbered, typed, owned by the window whose call created them,
// released by "plugin:resources|close" or all at once when that window closes.
// A window holds at most a fixed number of each kind (resource_limits.h).
// Thread-safe: plug-in commands add and use handles on worker threads.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.h"

namespace quarn::shell {

class WindowRef;

// The number a page holds for a handle. Never 0; not reused while the process runs.
using ResourceId = std::uint32_t;

// What a handle stands for. A subclass names its kind for error texts:
//   class OpenFile final : public Resource {
//    public:
//     static constexpr std::string_view kKind = "file";
//     std::string_view kind() const override { return kKind; }
//   };
// The thing is released when its last holder lets go, on that holder's thread:
// a resource that owns main-thread objects hands their release to the main thread.
class Resource {
 public:
  virtual ~Resource() = default;
  virtual std::string_view kind() const = 0;
};

class ResourceTable {
 public:
  // Only windows that are open own handles; the application opens a window's
  // book when it registers the window and releases it when the window closes.
  void open_owner(const WindowRef* window);
  // Drops every handle of `window` and refuses new ones for it.
  void release_owner(const WindowRef* window);

  // Keeps `resource` for `owner` and answers its number. Fails, dropping the
  // resource, when the owner is not an open window (it closed meanwhile) or
  // holds as many handles of its kind as it may.
  Result<ResourceId> add(const WindowRef* owner, std::shared_ptr<Resource> resource);
  // Keeps all of `resources` or, when they do not all fit, none.
  Result<std::vector<ResourceId>> add_all(const WindowRef* owner, std::vector<std::shared_ptr<Resource>> resources);

  // Fails with the text `add` would give unless `owner` has room for `more`
  // handles of `kind`: for commands that check before they do costly work.
  Status check_room(const WindowRef* owner, std::string_view kind, std::size_t more = 1) const;

  // The handle `id` of `owner` as a T. Another window's handle is as unknown as
  // a closed one: a page cannot probe what other windows hold.
  template <typename T>
  Result<std::shared_ptr<T>> get(const WindowRef* owner, ResourceId id) const {
    QUARN_TRY(found, find(owner, id));
    if (found->kind() != T::kKind) return error(not_of_kind(id, T::kKind));
    return std::static_pointer_cast<T>(std::move(found));
  }

  // Releases handle `id` of `owner`.
  Status close(const WindowRef* owner, ResourceId id);

  // Handles `owner` holds now.
  std::size_t count(const WindowRef* owner) const;

  // "resource id N is not open in this window"
  static std::string not_open(ResourceId id);

 private:
  struct Entry {
    const WindowRef* owner;
    std::shared_ptr<Resource> resource;
  };
  using KindCount = std::pair<const WindowRef*, std::string>;
  struct KindCountHash {
    std::size_t operator()(const KindCount& key) const {
      return std::hash<const WindowRef*>()(key.first) ^ std::hash<std::string>()(key.second);
    }
  };

  Result<std::shared_ptr<Resource>> find(const WindowRef* owner, ResourceId id) const;
  static std::string not_of_kind(ResourceId id, std::string_view kind);
  // With the lock held.
  Status room_for(const WindowRef* owner, std::string_view kind, std::size_t more) const;
  ResourceId keep(const WindowRef* owner, std::shared_ptr<Resource> resource);
  void forget(const WindowRef* owner, std::string_view kind);

  mutable std::mutex mutex_;
  std::unordered_set<const WindowRef*> open_owners_;
  std::unordered_map<ResourceId, Entry> entries_;
  std::unordered_map<KindCount, std::size_t, KindCountHash> held_;  // handles per window and kind
  ResourceId last_id_ = 0;
};

}  // namespace quarn::shell
