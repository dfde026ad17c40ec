// What the command bridge keeps for one web view: the router its calls go to,
// the page token, the document it shows, its calls in flight, byte answers
// waiting to be fetched, and the callbacks waiting to be run in the page.
// Internal to the bridge; main thread only unless a member says otherwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/command_router.h"
#include "shell/ipc/page_link.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace quarn::shell {

class WindowRef;

// The name of the bridge's isolated script world, where its start script and
// message channel live.
inline constexpr const char* kBridgeWorld = "quarn-bridge";

class BridgePage : public std::enable_shared_from_this<BridgePage> {
 public:
  BridgePage(std::shared_ptr<const CommandRouter> router, std::shared_ptr<WindowRef> window, WebKitWebView* view);

  const CommandRouter& router() const { return *router_; }
  const std::shared_ptr<WindowRef>& window() const { return window_; }
  WebKitWebView* view() const { return view_; }  // null once the view is gone
  const std::string& token() const { return token_; }

  // The page token proves the call came from the bridge's own world; the web
  // view's address proves it still shows a page of the app's own origin.
  bool admits(std::string_view token) const;

  // Calls answered later count against the page's limit while they wait.
  bool may_start_call() const;
  void call_started() { ++in_flight_; }
  void call_finished() { --in_flight_; }

  // A new document was committed in the view: everything of the old one
  // (callbacks, parked answers) is dropped.
  void document_changed();
  // The view is being destroyed.
  void view_gone();

  // The current document, for calls it makes.
  std::shared_ptr<PageLink> link();

  // Keeps the bytes answer `bytes` for the current document until it fetches
  // them once; answers the ticket to fetch them by.
  std::string park(Answer bytes);
  // The parked answer of `ticket`, removed; false when there is none.
  bool unpark(std::string_view ticket, Answer& bytes);

  // Any thread: queues a callback run for document `document`; see PageLink.
  void deliver(std::uint64_t document, std::uint64_t callback_id, std::string json);

  // The bridge world's standing request for callbacks: the next batch answers
  // it, which reaches the page as fast as any reply (a script call is slower).
  // Without one, a batch goes as a script call into the bridge's world.
  void hold_callback_request(JSCContext* context, WebKitScriptMessageReply* reply);
  bool shows(std::uint64_t document) const { return view_ != nullptr && document_ == document; }

 private:
  struct Delivery {
    std::uint64_t document;
    std::uint64_t callback_id;
    std::string json;
  };
  void flush_deliveries();
  // Answers the held request with `batch` and lets it go.
  void answer_callback_request(const std::string& batch);

  std::shared_ptr<const CommandRouter> router_;
  std::shared_ptr<WindowRef> window_;
  WebKitWebView* view_;
  std::string token_;
  unsigned in_flight_ = 0;
  std::uint64_t document_ = 0;
  std::shared_ptr<PageLink> link_;
  std::map<std::string, Answer, std::less<>> parked_;
  JSCContext* request_context_ = nullptr;  // with the held request, referenced
  WebKitScriptMessageReply* request_ = nullptr;

  std::mutex outbox_mutex_;  // guards the two below, from any thread
  std::vector<Delivery> outbox_;
  bool flush_posted_ = false;
};

// A random token of 32 hex digits.
std::string new_page_token();

// The bridge's record of `view`; null for a view the bridge is not attached to.
std::shared_ptr<BridgePage> bridge_page_of(WebKitWebView* view);

}  // namespace quarn::shell
