// See bridge_page.h. Callbacks reach the page through the bridge's isolated
// world, in batches: one script call carries every callback queued until then.
#include "shell/bridge/bridge_page.h"

#include <sys/random.h>

#include <algorithm>

#include <webkit2/webkit2.h>

#include "os/main_thread.h"
#include "shell/window/window_ref.h"
#include "shell/ipc/app_origin.h"
#include "shell/ipc/bridge_limits.h"
#include "shell/ipc/lone_surrogates.h"

namespace quarn::shell {
namespace {

std::string hex_of_random_bytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

bool same_token(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

const std::string& label_of(const std::shared_ptr<WindowRef>& window, bool webview) {
  static const std::string none;
  if (!window) return none;
  return webview ? window->webview_label() : window->label();
}

// One document of the view, as the calls it made and the commands they reach
// see it.
class DocumentLink final : public PageLink {
 public:
  DocumentLink(std::shared_ptr<BridgePage> page, std::uint64_t document)
      : page_(std::move(page)), document_(document) {}

  void deliver(std::uint64_t callback_id, std::string json) override {
    page_->deliver(document_, callback_id, std::move(json));
  }
  bool alive() const override { return page_->shows(document_); }
  const std::string& window_label() const override { return label_of(page_->window(), false); }
  const std::string& webview_label() const override { return label_of(page_->window(), true); }

 private:
  std::shared_ptr<BridgePage> page_;
  std::uint64_t document_;
};

}  // namespace

std::string new_page_token() { return hex_of_random_bytes(16); }

BridgePage::BridgePage(std::shared_ptr<const CommandRouter> router, std::shared_ptr<WindowRef> window,
                       WebKitWebView* view)
    : router_(std::move(router)), window_(std::move(window)), view_(view), token_(new_page_token()) {}

bool BridgePage::admits(std::string_view token) const {
  if (view_ == nullptr || !same_token(token, token_)) return false;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr && is_app_origin(uri);
}

bool BridgePage::may_start_call() const { return in_flight_ < limits::kMaxCallsInFlightPerPage; }

void BridgePage::document_changed() {
  ++document_;
  link_.reset();
  parked_.clear();
  answer_callback_request({});  // the old document's, if it is still held
}

void BridgePage::view_gone() {
  view_ = nullptr;
  link_.reset();
  parked_.clear();
  answer_callback_request({});
}

void BridgePage::hold_callback_request(JSCContext* context, WebKitScriptMessageReply* reply) {
  answer_callback_request({});  // one at a time; the page asks again
  request_context_ = JSC_CONTEXT(g_object_ref(context));
  request_ = webkit_script_message_reply_ref(reply);
  // Callbacks queued while none was held go now, in order.
  bool queued = false;
  {
    std::lock_guard lock(outbox_mutex_);
    queued = !outbox_.empty();
  }
  if (queued) flush_deliveries();
}

void BridgePage::answer_callback_request(const std::string& batch) {
  if (request_ == nullptr) return;
  GBytes* bytes = g_bytes_new_static(batch.data(), batch.size());  // copied by the string
  JSCValue* answer = jsc_value_new_string_from_bytes(request_context_, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(request_, answer);
  g_object_unref(answer);
  webkit_script_message_reply_unref(request_);
  g_object_unref(request_context_);
  request_ = nullptr;
  request_context_ = nullptr;
}

std::shared_ptr<PageLink> BridgePage::link() {
  if (!link_) link_ = std::make_shared<DocumentLink>(shared_from_this(), document_);
  return link_;
}

std::string BridgePage::park(Answer bytes) {
  std::string ticket = hex_of_random_bytes(16);
  parked_[ticket] = std::move(bytes);
  return ticket;
}

bool BridgePage::unpark(std::string_view ticket, Answer& bytes) {
  const auto found = parked_.find(ticket);
  if (found == parked_.end()) return false;
  bytes = std::move(found->second);
  parked_.erase(found);
  return true;
}

void BridgePage::deliver(std::uint64_t document, std::uint64_t callback_id, std::string json) {
  bool post = false;
  {
    std::lock_guard lock(outbox_mutex_);
    outbox_.push_back({document, callback_id, std::move(json)});
    if (!flush_posted_) flush_posted_ = post = true;
  }
  // On the main thread the batch goes now, so a callback run from a command
  // reaches the page before the command's answer does.
  if (os::on_main_thread()) {
    flush_deliveries();
  } else if (post) {
    os::post_to_main_thread([page = shared_from_this()] { page->flush_deliveries(); });
  }
}

void BridgePage::flush_deliveries() {
  std::vector<Delivery> batch;
  {
    std::lock_guard lock(outbox_mutex_);
    batch.swap(outbox_);
    flush_posted_ = false;
  }
  if (view_ == nullptr) return;
  // "<id>\n<JSON>\n" each. JSON needs no line feed: one between its tokens is
  // white space and becomes a blank, and none can stand inside its strings.
  std::string text;
  for (Delivery& d : batch) {
    if (d.document != document_) continue;
    replace_lone_surrogate_escapes(d.json);
    std::replace(d.json.begin(), d.json.end(), '\n', ' ');
    text += std::to_string(d.callback_id);
    text += '\n';
    text += d.json;
    text += '\n';
  }
  if (text.empty()) return;
  // A string for the page is UTF-8 without NUL; valid JSON has no raw NUL either.
  std::replace(text.begin(), text.end(), '\0', ' ');
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  if (request_ != nullptr) {
    answer_callback_request(valid);
    g_free(valid);
    return;
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "b", g_variant_new_take_string(valid));
  GVariant* call_arguments = g_variant_ref_sink(g_variant_builder_end(&arguments));
  webkit_web_view_call_async_javascript_function(view_, "return __quarnWorld.deliver(b);", -1, call_arguments,
                                                 kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
  g_variant_unref(call_arguments);
}

}  // namespace quarn::shell
