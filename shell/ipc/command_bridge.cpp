// WebKitGTK side of the command bridge. Main thread only, except the answer
// sinks, which hand answers back to the main thread.
#include "shell/ipc/command_bridge.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <libsoup/soup.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <webkit2/webkit2.h>

#include "shell/app/window_ref.h"
#include "shell/ipc/app_origin.h"
#include "shell/ipc/bridge_limits.h"
#include "shell/ipc/call_arguments.h"
#include "shell/ipc/call_message.h"
#include "shell/ipc/framed_arguments.h"
#include "shell/ipc/framed_body.h"
#include "shell/ipc/main_thread_sink.h"
#include "shell/ipc/string_answer.h"
#include "shell/js/page_scripts.h"

namespace quarn::shell {
namespace {

constexpr const char* kPageKey = "quarn-bridge-page";
constexpr std::string_view kJsonType = "application/x-quarn-json";
constexpr std::string_view kBytesType = "application/x-quarn-bytes";
constexpr std::string_view kFramedType = "application/x-quarn-framed";
constexpr std::string_view kMalformed = "malformed IPC message";
// A token longer than any we issue is no token; a call message holds at most
// the largest arguments and the fields around them.
constexpr std::size_t kMaxTokenBytes = 64;
constexpr std::size_t kMaxCallMessageBytes =
    limits::kMaxCallPayloadBytes + kMaxTokenBytes + limits::kMaxCommandNameBytes + 32;

std::string refused_text(std::string_view name) {
  return "Command " + std::string(name) +
         " refused: only the app's own top-level page (quarn://app) may call native commands";
}

std::string too_many_text() {
  return "too many calls in flight: a page may wait for at most " +
         std::to_string(limits::kMaxCallsInFlightPerPage) + " answers at once";
}

// What the bridge knows about one web view.
struct BridgePage {
  std::shared_ptr<const CommandRouter> router;
  std::shared_ptr<WindowRef> window;
  WebKitWebView* view = nullptr;  // not owned; null once the view is gone
  std::string token;
  unsigned in_flight = 0;
};

std::string new_token() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(digits[b >> 4]);
    token.push_back(digits[b & 15]);
  }
  return token;
}

bool same_token(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size() || expected.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i)
    diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

// The page token proves the call came from a document the start script ran in
// as the app's own page; the web view's current address proves it still shows one.
bool admitted(const BridgePage& page, std::string_view token) {
  if (page.view == nullptr || !same_token(token, page.token)) return false;
  const char* uri = webkit_web_view_get_uri(page.view);
  return uri != nullptr && is_app_origin(uri);
}

std::string start_script(const BridgePage& page) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("token");
  w.String(page.token);
  w.Key("endpoint");
  w.String("quarn://app" + std::string(kBridgeCallPath));
  w.Key("largeCall");
  w.Uint64(limits::kLargeCallBytes);
  w.Key("largeString");
  w.Uint64(limits::kLargeArgumentChars);
  w.Key("channel");
  w.String(kBridgeChannel.data(), static_cast<rapidjson::SizeType>(kBridgeChannel.size()));
  w.Key("windowLabel");
  w.String(page.window ? page.window->label() : std::string());
  w.Key("webviewLabel");
  w.String(page.window ? page.window->webview_label() : std::string());
  w.EndObject();
  std::string script(page_scripts::bridge());
  script += "(";
  script.append(buffer.GetString(), buffer.GetSize());
  script += ");\n";
  return script;
}

// The UTF-8 text of a string value; nullopt for any other value or a longer text.
std::optional<std::string> string_of(JSCValue* value, std::size_t max_bytes) {
  if (!jsc_value_is_string(value)) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  std::optional<std::string> out;
  if (size <= max_bytes) {
    out.emplace();
    if (data != nullptr) out->assign(static_cast<const char*>(data), size);
  }
  g_bytes_unref(bytes);
  return out;
}

// ---- answers through a script message reply --------------------------------

// The page receives one string: the answer's kind, then its text.
void reply_message(JSCContext* context, WebKitScriptMessageReply* reply, char kind, std::string text) {
  const std::string message = answer_message(kind, std::move(text));
  std::string_view out = message;
  // JSC makes an empty string of invalid UTF-8; the page gets U+FFFD instead.
  char* repaired = nullptr;
  if (!g_utf8_validate_len(out.data(), out.size(), nullptr)) {
    repaired = g_utf8_make_valid(out.data(), static_cast<gssize>(out.size()));
    out = repaired;
  }
  GBytes* bytes = g_bytes_new_static(out.data(), out.size());  // copied by the string below
  JSCValue* answer = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  g_free(repaired);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

// Hands the page its value by calling window.__quarn.take(token, id, value); the
// value is data in the call's arguments, never script text.
constexpr const char* kTakeScript = "return window.__quarn.take(k, i, s) === true;";

// One large string answer on its way: the message is answered once the value
// is in the page, or with the JSON text when the hand-over failed.
struct HandOver {
  std::shared_ptr<BridgePage> page;
  JSCContext* context;
  WebKitScriptMessageReply* reply;
  WebKitWebView* view;
  std::string json;

  ~HandOver() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
    g_object_unref(view);
  }
};

void on_handed_over(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<HandOver> hand_over(static_cast<HandOver*>(data));
  GError* failure = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure);
  const bool taken = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  if (value != nullptr) g_object_unref(value);
  g_clear_error(&failure);
  if (hand_over->page->view == nullptr) return;
  if (taken) {
    reply_message(hand_over->context, hand_over->reply, kAnswerHandedOver, {});
  } else {
    reply_message(hand_over->context, hand_over->reply, kAnswerJson, std::move(hand_over->json));
  }
}

// A large answer that is one JSON string: decoded here and handed to the page as
// a string, which costs a fraction of JSON text through the reply and JSON.parse
// there. False, leaving `json` as it was, when the answer is not such a string.
bool hand_over_string(const std::shared_ptr<BridgePage>& page, JSCContext* context, WebKitScriptMessageReply* reply,
                      std::uint64_t id, std::string& json) {
  if (json.size() < limits::kLargeAnswerBytes || page->view == nullptr) return false;
  auto* text = static_cast<char*>(g_malloc(json.size()));
  const auto size = decode_string_answer(json, text);
  if (!size) {
    g_free(text);
    return false;
  }
  text[*size] = '\0';  // the serialized form of a GVariant string ends with its NUL
  GBytes* bytes = g_bytes_new_take(text, *size + 1);
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "k", g_variant_new_string(page->token.c_str()));
  g_variant_builder_add(&arguments, "{sv}", "i", g_variant_new_double(static_cast<double>(id)));
  // Trusted: the decoder accepted only well-formed UTF-8 without a NUL.
  g_variant_builder_add(&arguments, "{sv}", "s", g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE));
  g_bytes_unref(bytes);
  GVariant* call_arguments = g_variant_ref_sink(g_variant_builder_end(&arguments));

  auto* hand_over = new HandOver{page, context, reply, page->view, std::move(json)};
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  g_object_ref(page->view);
  webkit_web_view_call_async_javascript_function(page->view, kTakeScript, -1, call_arguments, nullptr, nullptr,
                                                 nullptr, on_handed_over, hand_over);
  g_variant_unref(call_arguments);
  return true;
}

// `id`: the page's number for the call, 0 when it sent none.
Reply message_reply(const std::shared_ptr<BridgePage>& page, JSCContext* context,
                    WebKitScriptMessageReply* reply, std::uint64_t id) {
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  ++page->in_flight;
  return Reply(std::make_shared<MainThreadSink>([page, context, reply, id](bool ok, std::string payload) {
    --page->in_flight;
    // A closed page drops its answer; the reference is all that remains.
    if (page->view != nullptr && !(ok && id > 0 && hand_over_string(page, context, reply, id, payload)))
      reply_message(context, reply, ok ? kAnswerJson : kAnswerError, std::move(payload));
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }));
}

// The strings the page sent beside its JSON, read one at a time as they are put back.
Status restore_parts(std::string_view name, JSCValue* parts, rapidjson::Document& arguments) {
  if (!jsc_value_is_array(parts)) return error(std::string(kMalformed));
  const PartReader read = [parts](std::size_t index, const std::function<void(std::string_view)>& use) {
    JSCValue* part = jsc_value_object_get_property_at_index(parts, static_cast<guint>(index));
    const bool found = jsc_value_is_string(part);
    if (found) {
      GBytes* bytes = jsc_value_to_string_as_bytes(part);
      gsize size = 0;
      const void* data = g_bytes_get_data(bytes, &size);
      use(std::string_view(static_cast<const char*>(data), size));
      g_bytes_unref(bytes);
    }
    g_object_unref(part);
    return found;
  };
  return restore_framed_strings(name, arguments, read, kMalformed);
}

// A plain call is its message string; a framed one is [that string, parts].
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  const auto& page = *static_cast<std::shared_ptr<BridgePage>*>(data);
  JSCContext* context = jsc_value_get_context(message);
  auto refuse = [&](std::string text) { reply_message(context, reply, kAnswerError, std::move(text)); };
  const bool framed = jsc_value_is_array(message);
  std::optional<std::string> text;
  if (framed) {
    JSCValue* head = jsc_value_object_get_property_at_index(message, 0);
    text = string_of(head, kMaxCallMessageBytes);
    g_object_unref(head);
  } else {
    text = string_of(message, kMaxCallMessageBytes);
  }
  const std::optional<CallMessage> fields = text ? read_call_message(*text) : std::nullopt;
  if (!fields || fields->name.size() > limits::kMaxCommandNameBytes || fields->token.size() > kMaxTokenBytes) {
    refuse(std::string(kMalformed));
    return TRUE;
  }
  std::string name(fields->name);
  if (!admitted(*page, fields->token)) {
    refuse(refused_text(name));
    return TRUE;
  }
  if (page->in_flight >= limits::kMaxCallsInFlightPerPage) {
    refuse(too_many_text());
    return TRUE;
  }
  if (!fields->id || fields->arguments.size() > limits::kMaxCallPayloadBytes) {
    refuse(std::string(kMalformed));
    return TRUE;
  }
  std::string json;
  json.reserve(fields->arguments.size() + kJsonScanPadding);
  json.assign(fields->arguments);
  auto arguments = parse_call_arguments(name, std::move(json));
  if (!arguments) {
    refuse(arguments.error());
    return TRUE;
  }
  if (framed) {
    // Parts only come with framed JSON, whose marked strings they restore.
    JSCValue* parts = jsc_value_object_get_property_at_index(message, 1);
    const Status restored = restore_parts(name, parts, *arguments);
    g_object_unref(parts);
    if (!restored) {
      refuse(restored.error());
      return TRUE;
    }
  }
  CommandCall call{std::move(name), std::move(*arguments), page->window,
                   message_reply(page, context, reply, *fields->id)};
  page->router->route(std::move(call));
  return TRUE;
}

// ---- calls and answers through the reserved path ---------------------------

void finish_request(WebKitURISchemeRequest* request, bool ok, std::string payload) {
  auto* held = new std::string(std::move(payload));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, ok ? 200 : 400, ok ? "OK" : "Bad Request");
  const char* type = ok ? "application/json; charset=utf-8" : "text/plain; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void refuse_request(WebKitURISchemeRequest* request, int status, std::string text) {
  auto* held = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Reads the whole body, at most `limit` bytes; nullopt when larger or unreadable.
std::optional<std::string> read_body(WebKitURISchemeRequest* request, std::size_t limit) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  std::string out;
  if (body == nullptr) return out;
  bool fine = true;
  char chunk[64 * 1024];
  for (;;) {
    gsize got = 0;
    if (!g_input_stream_read_all(body, chunk, sizeof chunk, &got, nullptr, nullptr)) {
      fine = false;
      break;
    }
    if (out.size() + got > limit) {
      fine = false;
      break;
    }
    if (out.capacity() < out.size() + got + kJsonScanPadding)
      out.reserve(std::max(out.capacity() * 2, out.size() + got + kJsonScanPadding));
    out.append(chunk, got);
    if (got < sizeof chunk) break;
  }
  g_object_unref(body);
  if (!fine) return std::nullopt;
  return out;
}

Reply request_reply(const std::shared_ptr<BridgePage>& page, WebKitURISchemeRequest* request) {
  g_object_ref(request);
  ++page->in_flight;
  return Reply(std::make_shared<MainThreadSink>([page, request](bool ok, std::string payload) {
    --page->in_flight;
    if (page->view != nullptr) finish_request(request, ok, std::move(payload));
    g_object_unref(request);
  }));
}

std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  return value != nullptr ? value : "";
}

// A framed body's skeleton, parsed, with its parts put back in place.
Result<rapidjson::Document> parse_framed_body(std::string_view name, std::string_view body) {
  const auto split = split_framed_body(body, limits::kLargeArgumentChars);
  if (!split) return error(std::string(kMalformed));
  std::string json;
  json.reserve(split->skeleton.size() + kJsonScanPadding);
  json.assign(split->skeleton);
  auto arguments = parse_call_arguments(name, std::move(json));
  if (!arguments) return arguments;
  const auto& parts = split->parts;
  const PartReader read = [&parts](std::size_t index, const std::function<void(std::string_view)>& use) {
    if (index >= parts.size()) return false;
    use(parts[index]);
    return true;
  };
  const Status restored = restore_framed_strings(name, *arguments, read, kMalformed);
  if (!restored) return error(restored.error());
  return arguments;
}

void on_request(WebKitURISchemeRequest* request) {
  // Everything is decided from the method, path and headers before the body is
  // touched: reading some bodies (a Blob) crashes WebKit, so only our own POSTs
  // with the page token and our content types are ever read.
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path == nullptr || kBridgeCallPath != path) {
    refuse_request(request, 404, "not found");
    return;
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::strcmp(method, "POST") != 0) {
    refuse_request(request, 405, "method not allowed");
    return;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto* held = view != nullptr ? static_cast<std::shared_ptr<BridgePage>*>(
                                     g_object_get_data(G_OBJECT(view), kPageKey))
                               : nullptr;
  if (held == nullptr) {
    refuse_request(request, 403, std::string(kMalformed));
    return;
  }
  const std::shared_ptr<BridgePage>& page = *held;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const std::string token = header(headers, "x-quarn-token");
  const std::string type = header(headers, "content-type");
  const std::string encoded_name = header(headers, "x-quarn-command");
  char* decoded = g_uri_unescape_string(encoded_name.c_str(), nullptr);
  std::string name = decoded != nullptr ? decoded : "";
  g_free(decoded);
  const bool json = type == kJsonType;
  const bool framed = type == kFramedType;
  if (decoded == nullptr || name.empty() || name.size() > limits::kMaxCommandNameBytes ||
      (!json && !framed && type != kBytesType)) {
    refuse_request(request, 400, std::string(kMalformed));
    return;
  }
  if (!admitted(*page, token)) {
    refuse_request(request, 403, refused_text(name));
    return;
  }
  if (page->in_flight >= limits::kMaxCallsInFlightPerPage) {
    refuse_request(request, 429, too_many_text());
    return;
  }
  auto body = read_body(request, limits::kMaxCallPayloadBytes);
  if (!body) {
    refuse_request(request, 413, "invalid args for command `" + name + "`: the arguments are too large");
    return;
  }
  CommandArguments arguments;
  if (framed) {
    auto parsed = parse_framed_body(name, *body);
    if (!parsed) {
      refuse_request(request, 400, parsed.error());
      return;
    }
    arguments = std::move(*parsed);
  } else if (json) {
    auto parsed = parse_call_arguments(name, std::move(*body));
    if (!parsed) {
      refuse_request(request, 400, parsed.error());
      return;
    }
    arguments = std::move(*parsed);
  } else {
    arguments = RawBytes(body->begin(), body->end());
  }
  CommandCall call{std::move(name), std::move(arguments), page->window, request_reply(page, request)};
  page->router->route(std::move(call));
}

// ---- attaching web views ---------------------------------------------------

void forget_view(BridgePage& page) { page.view = nullptr; }

void attach(const std::shared_ptr<const CommandRouter>& router, WebKitWebView* view,
            const std::shared_ptr<WindowRef>& window) {
  auto page = std::make_shared<BridgePage>();
  page->router = router;
  page->window = window;
  page->view = view;
  page->token = new_token();

  // The view's own data: found again by requests to the reserved path.
  g_object_set_data_full(G_OBJECT(view), kPageKey, new std::shared_ptr<BridgePage>(page), [](gpointer p) {
    auto* held = static_cast<std::shared_ptr<BridgePage>*>(p);
    forget_view(**held);
    delete held;
  });
  g_signal_connect_data(view, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                          forget_view(**static_cast<std::shared_ptr<BridgePage>*>(p));
                        }),
                        new std::shared_ptr<BridgePage>(page),
                        [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<BridgePage>*>(p); },
                        G_CONNECT_DEFAULT);

  // Each view has a content manager of its own, so the channel knows its page.
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  const std::string channel(kBridgeChannel);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, channel.c_str(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), new std::shared_ptr<BridgePage>(page),
                        [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<BridgePage>*>(p); },
                        G_CONNECT_DEFAULT);

  const std::string source = start_script(*page);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

WebViewHooks make_router_bridge(CommandRouter router) {
  auto shared = std::make_shared<const CommandRouter>(std::move(router));
  WebViewHooks hooks;
  hooks.on_created = [shared](WebKitWebView* view, const std::shared_ptr<WindowRef>& window) {
    attach(shared, view, window);
  };
  hooks.reserved_prefix = std::string(kBridgeReservedPrefix);
  hooks.on_reserved_request = [](WebKitURISchemeRequest* request) { on_request(request); };
  return hooks;
}

WebViewHooks make_command_bridge(App& app) {
  App* running = &app;
  return make_router_bridge(CommandRouter(
      app.command_handler(), [running](std::string_view name) { return running->command_target(name); },
      CommandRouter::check_with(app.context().runtime_authority.get())));
}

}  // namespace quarn::shell
