// The application's events: pages (through the "event" group) and native code
// listen by event name; anyone emits, to every listener or to one window or
// web view by its label. A page's listeners live as long as its document: a
// closed window's or a navigated page's listeners are dropped, never called.
//
// Who hears what:
//   emit(event)        every listener of `event`, page or native.
//   emit_to(L, event)  page listeners in the window or web view labelled L and
//                      listeners that named L as their target; native
//                      listeners without a target, or with target L.
// A page hears an event as {"event": name, "id": listener id, "payload": value}.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::shell {

class PageLink;

// Event names: letters, digits, "-", "/", ":" and "_", at most 256 bytes.
bool is_event_name(std::string_view name);
// The detail of an argument error for a name that is not one.
std::string event_name_problem(std::string_view name);

class EventBus {
 public:
  // `payload` is the event's value as JSON text.
  using NativeHandler = std::function<void(std::string_view event, std::string_view payload)>;

  EventBus();
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // Any thread; delivered on the main thread. `payload` must be JSON text.
  void emit(std::string event, std::string payload);
  void emit_to(std::string target, std::string event, std::string payload);

  // Main thread. Native listeners; the answer unlistens.
  std::uint64_t listen(std::string event, std::optional<std::string> target, NativeHandler handler);
  void unlisten(std::uint64_t id);

  // Main thread. A page listener: `handler` is the page's callback id, which is
  // also the listener's id within the page.
  void listen_page(std::shared_ptr<PageLink> page, std::string event, std::optional<std::string> target,
                   std::uint64_t handler);
  // False when the page has no such listener.
  bool unlisten_page(const PageLink& page, std::string_view event, std::uint64_t handler);

  // Main thread. Whether emit_to(target, event) would reach a page now.
  bool page_listens(std::string_view target, std::string_view event);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace quarn::shell
