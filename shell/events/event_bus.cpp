// See event_bus.h. Listeners are kept in plain lists: an application has a few
// dozen; a page's delivery is one batched script call per page.
#include "shell/events/event_bus.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "os/main_thread.h"
#include "shell/ipc/json_answer.h"
#include "shell/ipc/page_link.h"

namespace quarn::shell {
namespace {

// Counted in bytes, but only ASCII characters pass event_name_character, so this is also the
// character limit.
constexpr std::size_t kMaxEventNameBytes = 256;

bool event_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
         c == ':' || c == '_';
}

}  // namespace

// Empty names fail, and so does a 257-byte name even when every character is allowed.
bool is_event_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxEventNameBytes &&
         std::all_of(name.begin(), name.end(), event_name_character);
}

std::string event_name_problem(std::string_view name) {
  return "\"" + std::string(name) + "\" is no event name: letters, digits, \"-\", \"/\", \":\" and \"_\"";
}

// Held through a shared_ptr so posted deliveries keep only a weak_ptr: a bus destroyed before the
// main thread runs the task fails the lock, and nothing is delivered.
struct EventBus::State {
  struct PageListener {
    std::shared_ptr<PageLink> page;
    std::string event;
    std::optional<std::string> target;
    std::uint64_t handler;
  };
  struct NativeListener {
    std::uint64_t id;
    std::string event;
    std::optional<std::string> target;
    NativeHandler handler;
  };
  std::vector<PageListener> pages;
  std::vector<NativeListener> natives;
  std::uint64_t last_native_id = 0;

  // Runs before delivering, adding a listener and answering page_listens, so a closed page's
  // listeners are neither called nor counted, and the list does not grow with dead pages.
  void drop_gone_pages() {
    std::erase_if(pages, [](const PageListener& l) { return !l.page->alive(); });
  }

  // A listener that named a target matches that exact label only; otherwise the page's own labels
  // decide, e.g. a page in window "main" with web view "editor" hears emit_to("main") and
  // emit_to("editor").
  static bool reaches(const PageListener& l, const std::string* target) {
    if (target == nullptr) return true;
    if (l.target) return *l.target == *target;
    return l.page->window_label() == *target || l.page->webview_label() == *target;
  }

  // Main thread. `target` null: to every listener.
  void deliver(const std::string& event, const std::string* target, const std::string& payload) {
    drop_gone_pages();
    // Built once per delivery; each page gets its own handler id spliced in, and the payload goes
    // in as raw text, so it must already be JSON.
    const std::string head = "{\"event\":" + json_string(event) + ",\"id\":";
    for (const PageListener& l : pages) {
      if (l.event != event || !reaches(l, target)) continue;
      l.page->deliver(l.handler, head + std::to_string(l.handler) + ",\"payload\":" + payload + "}");
    }
    // A native handler may listen or unlisten: run a copy of those that hear it.
    std::vector<NativeHandler> hearing;
    for (const NativeListener& l : natives) {
      // Natives have no page labels: one without a target hears every emit_to, one with a target
      // hears only that label.
      if (l.event == event && (target == nullptr || !l.target || *l.target == *target)) hearing.push_back(l.handler);
    }
    // Iterating a copy keeps listen/unlisten inside a handler from disturbing the loop; a handler
    // unlistened during this delivery still runs this once.
    for (const NativeHandler& handler : hearing) handler(event, payload);
  }
};

EventBus::EventBus() : state_(std::make_shared<State>()) {}
EventBus::~EventBus() = default;

void EventBus::emit(std::string event, std::string payload) {
  os::run_on_main_thread_or_post([state = std::weak_ptr<State>(state_), event = std::move(event),
                                  payload = std::move(payload)] {
    if (auto alive = state.lock()) alive->deliver(event, nullptr, payload);
  });
}

void EventBus::emit_to(std::string target, std::string event, std::string payload) {
  os::run_on_main_thread_or_post([state = std::weak_ptr<State>(state_), target = std::move(target),
                                  event = std::move(event), payload = std::move(payload)] {
    if (auto alive = state.lock()) alive->deliver(event, &target, payload);
  });
}

std::uint64_t EventBus::listen(std::string event, std::optional<std::string> target, NativeHandler handler) {
  // Ids start at 1 and only rise, so an id is never reused and a stale one cannot unlisten a newer
  // listener.
  const std::uint64_t id = ++state_->last_native_id;
  state_->natives.push_back({id, std::move(event), std::move(target), std::move(handler)});
  return id;
}

void EventBus::unlisten(std::uint64_t id) {
  // An unknown or already removed id erases nothing.
  std::erase_if(state_->natives, [id](const State::NativeListener& l) { return l.id == id; });
}

void EventBus::listen_page(std::shared_ptr<PageLink> page, std::string event, std::optional<std::string> target,
                           std::uint64_t handler) {
  state_->drop_gone_pages();
  // No duplicate check: registering the same page, event and handler twice delivers twice.
  state_->pages.push_back({std::move(page), std::move(event), std::move(target), handler});
}

bool EventBus::unlisten_page(const PageLink& page, std::string_view event, std::uint64_t handler) {
  // Matches the page by address and removes every matching entry, so one call also clears a
  // duplicate registration.
  return std::erase_if(state_->pages, [&](const State::PageListener& l) {
           return l.page.get() == &page && l.event == event && l.handler == handler;
         }) > 0;
}

bool EventBus::page_listens(std::string_view target, std::string_view event) {
  state_->drop_gone_pages();
  // Copied because reaches compares against a std::string.
  const std::string label(target);
  return std::any_of(state_->pages.begin(), state_->pages.end(), [&](const State::PageListener& l) {
    return l.event == event && State::reaches(l, &label);
  });
}

}  // namespace quarn::shell
