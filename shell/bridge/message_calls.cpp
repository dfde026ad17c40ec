// Calls that come as script messages from the bridge's isolated world, and
// their answers through the message's reply. Main thread only, except the
// answer sinks, which hand answers back to the main thread.
#include "shell/bridge/message_calls.h"

#include <glib.h>
#include <sodium.h>

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <webkit2/webkit2.h>

#include "shell/window/window_ref.h"
#include "shell/ipc/bridge_limits.h"
#include "shell/bridge/bridge_page.h"
#include "shell/ipc/bridge_refusals.h"
#include "shell/ipc/call_arguments.h"
#include "shell/ipc/call_message.h"
#include "shell/bridge/command_bridge.h"
#include "shell/ipc/framed_arguments.h"
#include "shell/ipc/lone_surrogates.h"
#include "shell/ipc/main_thread_sink.h"
#include "shell/ipc/string_answer.h"

namespace quarn::shell {
namespace {

// ---- reading the message --------------------------------------------------

// Owns one reference on a JSCValue.
struct Value {
  JSCValue* value;
  explicit Value(JSCValue* v) : value(v) {}
  ~Value() {
    if (value != nullptr) g_object_unref(value);
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
};

// The length the engine reports for a string: no conversion.
double engine_length(JSCValue* value) {
  const Value length(jsc_value_object_get_property(value, "length"));
  return jsc_value_is_number(length.value) ? jsc_value_to_double(length.value) : -1;
}

// The message as UTF-8 text, when it is a string of at most `max_units` UTF-16
// units (at most three times as many bytes). The length the engine reports is
// checked first, so an oversized string is never converted.
std::optional<std::string> message_text(JSCValue* message, std::size_t max_units, std::size_t padding) {
  if (!jsc_value_is_string(message)) return std::nullopt;
  const double units = engine_length(message);
  if (units < 0 || units > static_cast<double>(max_units)) return std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const void* data = g_bytes_get_data(bytes, &size);
  std::string text;
  text.reserve(size + padding);
  if (data != nullptr) text.assign(static_cast<const char*>(data), size);
  g_bytes_unref(bytes);
  return text;
}

// ---- answers through the reply ---------------------------------------------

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

// A text answer: the reply is an array holding the string, which tells it from
// the kinds that travel in one string without copying the text to mark it.
// The text is well-formed UTF-8 (Reply::resolve_text), a NUL included.
void reply_text(JSCContext* context, WebKitScriptMessageReply* reply, std::string_view text) {
  GBytes* bytes = g_bytes_new_static(text.data(), text.size());  // copied by the string below
  JSCValue* string = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
  g_ptr_array_add(items, string);
  JSCValue* answer = jsc_value_new_array_from_garray(context, items);
  g_ptr_array_unref(items);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

// One large string answer on its way: the message is answered once the value
// is in the page, or otherwise with the answer itself: the JSON text, or the
// text (`text`, with its NUL) of a text answer.
struct HandOver {
  std::shared_ptr<BridgePage> page;
  JSCContext* context;
  WebKitScriptMessageReply* reply;
  WebKitWebView* view;
  std::string json;
  MemoryCharge charge;  // the answer's, while it is on its way
  GBytes* text = nullptr;

  ~HandOver() {
    if (text != nullptr) g_bytes_unref(text);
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
  if (hand_over->page->view() == nullptr) return;
  if (taken) {
    reply_message(hand_over->context, hand_over->reply, kAnswerHandedOver, {});
  } else if (hand_over->text != nullptr) {
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(hand_over->text, &size));
    reply_text(hand_over->context, hand_over->reply, std::string_view(text, size - 1));
  } else {
    reply_message(hand_over->context, hand_over->reply, kAnswerJson, std::move(hand_over->json));
  }
}

// Hands `text` (well-formed UTF-8 without a NUL, followed by a NUL: the
// serialized form of a GVariant string) to the bridge's world as the string
// answer of call `id`. A function call into the world moves a large string
// faster than a reply does.
void start_hand_over(std::unique_ptr<HandOver> hand_over, std::uint64_t id, GBytes* text) {
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "i", g_variant_new_double(static_cast<double>(id)));
  g_variant_builder_add(&arguments, "{sv}", "s", g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, text, TRUE));
  GVariant* call_arguments = g_variant_ref_sink(g_variant_builder_end(&arguments));
  g_object_ref(hand_over->context);
  webkit_script_message_reply_ref(hand_over->reply);
  g_object_ref(hand_over->view);
  WebKitWebView* view = hand_over->view;
  webkit_web_view_call_async_javascript_function(view, "return __quarnWorld.take(i, s);", -1, call_arguments,
                                                 kBridgeWorld, nullptr, nullptr, on_handed_over,
                                                 hand_over.release());
  g_variant_unref(call_arguments);
}

// A large answer that is one JSON string: decoded here and handed to the
// bridge's world as a string, which costs a fraction of JSON text through the
// reply and JSON.parse there. False, leaving `json` as it was, when the answer
// is not such a string.
bool hand_over_string(const std::shared_ptr<BridgePage>& page, JSCContext* context, WebKitScriptMessageReply* reply,
                      std::uint64_t id, std::string& json, MemoryCharge& charge) {
  if (json.size() < limits::kLargeAnswerBytes || page->view() == nullptr) return false;
  auto* text = static_cast<char*>(g_malloc(json.size() + 1));
  const auto size = decode_string_answer(json, text);
  if (!size) {
    g_free(text);
    return false;
  }
  text[*size] = '\0';
  GBytes* bytes = g_bytes_new_take(text, *size + 1);
  start_hand_over(std::unique_ptr<HandOver>(
                      new HandOver{page, context, reply, page->view(), std::move(json), std::move(charge)}),
                  id, bytes);
  g_bytes_unref(bytes);
  return true;
}

// A large text answer without a NUL: handed over as it is, from the command's
// own buffer (a std::string ends with its NUL). False, leaving `text` as it
// was, for any other.
bool hand_over_text(const std::shared_ptr<BridgePage>& page, JSCContext* context, WebKitScriptMessageReply* reply,
                    std::uint64_t id, std::string& text, MemoryCharge& charge) {
  if (text.size() < limits::kLargeAnswerBytes || page->view() == nullptr) return false;
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return false;
  auto* held = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size() + 1,
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, held);
  auto hand_over =
      std::unique_ptr<HandOver>(new HandOver{page, context, reply, page->view(), {}, std::move(charge)});
  hand_over->text = g_bytes_ref(bytes);
  start_hand_over(std::move(hand_over), id, bytes);
  g_bytes_unref(bytes);
  return true;
}

// Bytes: small ones in the reply as base64, larger ones parked for the bridge's
// world to fetch in one request, which moves them several times faster.
void reply_bytes(BridgePage& page, JSCContext* context, WebKitScriptMessageReply* reply, Answer answer) {
  const auto bytes = answer.bytes();
  if (bytes.size() >= limits::kLargeAnswerBytes) {
    reply_message(context, reply, kAnswerParkedBytes, page.park(std::move(answer)));
    return;
  }
  std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.pop_back();  // the encoder's NUL
  reply_message(context, reply, kAnswerBytes, std::move(text));
}

Reply message_reply(const std::shared_ptr<BridgePage>& page, JSCContext* context, WebKitScriptMessageReply* reply,
                    std::uint64_t id) {
  g_object_ref(context);
  webkit_script_message_reply_ref(reply);
  page->call_started();
  return Reply(std::make_shared<MainThreadSink>([page, context, reply, id](Answer answer) {
    page->call_finished();
    // A closed page drops its answer; the reference is all that remains.
    if (page->view() != nullptr) {
      switch (answer.kind) {
        case Answer::Kind::json:
          // A large string is decoded whole, its lone surrogates with it.
          if (!hand_over_string(page, context, reply, id, answer.payload, answer.charge)) {
            replace_lone_surrogate_escapes(answer.payload);
            reply_message(context, reply, kAnswerJson, std::move(answer.payload));
          }
          break;
        case Answer::Kind::bytes:
          reply_bytes(*page, context, reply, std::move(answer));
          break;
        case Answer::Kind::text:
          if (!hand_over_text(page, context, reply, id, answer.payload, answer.charge)) reply_text(context, reply, answer.payload);
          break;
        case Answer::Kind::error:
          reply_message(context, reply, kAnswerError, std::move(answer.payload));
          break;
      }
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }));
}

// ---- one call ----------------------------------------------------------------

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  const auto& page = *static_cast<std::shared_ptr<BridgePage>*>(data);
  JSCContext* context = jsc_value_get_context(message);
  auto refuse = [&](std::string text) { reply_message(context, reply, kAnswerError, std::move(text)); };
  const auto text = message_text(message, kMaxCallMessageChars, kJsonScanPadding);
  const auto fields = text ? read_call_message(*text) : std::nullopt;
  if (!fields || fields->token.size() > limits::kMaxTokenBytes || fields->name.size() > limits::kMaxCommandNameBytes) {
    refuse(std::string(kMalformedCall));
    return TRUE;
  }
  std::string name(fields->name);
  if (!page->admits(fields->token)) {
    refuse(refused_text(name));
    return TRUE;
  }
  if (!page->may_start_call()) {
    refuse(too_many_text());
    return TRUE;
  }
  auto arguments = parse_message_arguments(name, fields->arguments, fields->marked);
  if (!arguments) {
    refuse(arguments.error());
    return TRUE;
  }
  Reply answer = message_reply(page, context, reply, fields->id);
  CommandCall call{std::move(name), std::move(*arguments), page->window(), std::move(answer), page->link()};
  page->router().route(std::move(call));
  return TRUE;
}

// The bridge world's standing request for callbacks: its message is the page
// token. A refused one is answered with null, and the page asks no more.
gboolean on_callback_request(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
  const auto& page = *static_cast<std::shared_ptr<BridgePage>*>(data);
  JSCContext* context = jsc_value_get_context(message);
  std::string token;
  if (jsc_value_is_string(message) && engine_length(message) <= limits::kMaxTokenBytes) {
    char* text = jsc_value_to_string(message);
    token = text != nullptr ? text : "";
    g_free(text);
  }
  if (!page->admits(token)) {
    JSCValue* none = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, none);
    g_object_unref(none);
    return TRUE;
  }
  page->hold_callback_request(context, reply);
  return TRUE;
}

void connect(WebKitUserContentManager* manager, std::string_view channel, GCallback handler,
             const std::shared_ptr<BridgePage>& page) {
  const std::string name(channel);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(), kBridgeWorld);
  const std::string signal = "script-message-with-reply-received::" + name;
  g_signal_connect_data(manager, signal.c_str(), handler, new std::shared_ptr<BridgePage>(page),
                        [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<BridgePage>*>(p); },
                        G_CONNECT_DEFAULT);
}

}  // namespace

void connect_message_calls(WebKitUserContentManager* manager, const std::shared_ptr<BridgePage>& page) {
  connect(manager, kBridgeChannel, G_CALLBACK(on_message), page);
  connect(manager, kBridgeCallbackChannel, G_CALLBACK(on_callback_request), page);
}

}  // namespace quarn::shell
