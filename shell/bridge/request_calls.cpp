// Requests to the bridge's reserved paths: large calls POSTed by the bridge's
// isolated world, and GETs of parked byte answers. Main thread only, except the
// answer sinks, which hand answers back to the main thread.
//
// Everything is decided from the method, path and headers before a body is
// touched: reading some bodies (a Blob) crashes WebKit, so only POSTs that carry
// the page token and one of our content types are ever read.
#include "shell/bridge/request_calls.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "shell/ipc/bridge_limits.h"
#include "shell/bridge/bridge_page.h"
#include "shell/ipc/bridge_refusals.h"
#include "shell/ipc/call_arguments.h"
#include "shell/bridge/command_bridge.h"
#include "shell/ipc/framed_arguments.h"
#include "shell/ipc/lone_surrogates.h"
#include "shell/ipc/main_thread_sink.h"

namespace quarn::shell {
namespace {

constexpr std::string_view kJsonType = "application/x-quarn-json";
constexpr std::string_view kBytesType = "application/x-quarn-bytes";
constexpr std::string_view kFramedType = "application/x-quarn-framed";

// Answers `request` with the bytes of `body`, which stay held (with what keeps
// them and their memory charge) until WebKit has read them. `answer_kind`,
// when given, goes in the "x-quarn-answer" header.
void respond(WebKitURISchemeRequest* request, guint status, const char* content_type, Answer body,
             const char* answer_kind = nullptr) {
  auto* held = new Answer(std::move(body));
  const auto data = held->bytes();
  GBytes* bytes = g_bytes_new_with_free_func(data.data(), data.size(),
                                             [](gpointer p) { delete static_cast<Answer*>(p); }, held);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (answer_kind != nullptr) soup_message_headers_append(headers, "x-quarn-answer", answer_kind);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void refuse(WebKitURISchemeRequest* request, guint status, std::string text) {
  respond(request, status, "text/plain; charset=utf-8", Answer{Answer::Kind::error, std::move(text)});
}

void answer_request(WebKitURISchemeRequest* request, Answer answer) {
  switch (answer.kind) {
    case Answer::Kind::json:
      replace_lone_surrogate_escapes(answer.payload);
      respond(request, 200, "application/json; charset=utf-8", std::move(answer));
      break;
    case Answer::Kind::bytes:
      respond(request, 200, "application/octet-stream", std::move(answer), "bytes");
      break;
    case Answer::Kind::text:  // well-formed UTF-8: the page's decoding keeps it exactly
      respond(request, 200, "text/plain; charset=utf-8", std::move(answer), "text");
      break;
    case Answer::Kind::error:
      refuse(request, 400, std::move(answer.payload));
      break;
  }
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
  page->call_started();
  return Reply(std::make_shared<MainThreadSink>([page, request](Answer answer) {
    page->call_finished();
    if (page->view() != nullptr) answer_request(request, std::move(answer));
    g_object_unref(request);
  }));
}

std::string header(SoupMessageHeaders* headers, const char* name) {
  const char* value = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  return value != nullptr ? value : "";
}

std::shared_ptr<BridgePage> page_of(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return view != nullptr ? bridge_page_of(view) : nullptr;
}

// Refuses the request unless it uses `method`.
bool uses_method(WebKitURISchemeRequest* request, const char* method) {
  const char* used = webkit_uri_scheme_request_get_http_method(request);
  if (used != nullptr && std::strcmp(used, method) == 0) return true;
  refuse(request, 405, "method not allowed");
  return false;
}

void take_call(WebKitURISchemeRequest* request) {
  if (!uses_method(request, "POST")) return;
  const std::shared_ptr<BridgePage> page = page_of(request);
  if (!page) {
    refuse(request, 403, std::string(kMalformedCall));
    return;
  }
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
    refuse(request, 400, std::string(kMalformedCall));
    return;
  }
  if (!page->admits(token)) {
    refuse(request, 403, refused_text(name));
    return;
  }
  if (!page->may_start_call()) {
    refuse(request, 429, too_many_text());
    return;
  }
  auto body = read_body(request, limits::kMaxCallPayloadBytes);
  if (!body) {
    refuse(request, 413, too_large_text(name));
    return;
  }
  CommandArguments arguments;
  if (framed) {
    auto parsed = parse_framed_body(name, *body);
    if (!parsed) {
      refuse(request, 400, parsed.error());
      return;
    }
    arguments = std::move(*parsed);
  } else if (json) {
    auto parsed = parse_call_arguments(name, std::move(*body));
    if (!parsed) {
      refuse(request, 400, parsed.error());
      return;
    }
    arguments = std::move(*parsed);
  } else {
    arguments = RawBytes(body->begin(), body->end());
  }
  CommandCall call{std::move(name), std::move(arguments), page->window(), request_reply(page, request),
                   page->link()};
  page->router().route(std::move(call));
}

// GET <answer path>?<ticket>: the parked bytes, once, to the view they were
// parked for.
void give_parked_answer(WebKitURISchemeRequest* request) {
  if (!uses_method(request, "GET")) return;
  const std::shared_ptr<BridgePage> page = page_of(request);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* query = uri != nullptr ? std::strchr(uri, '?') : nullptr;
  Answer bytes;
  if (!page || query == nullptr || !page->unpark(query + 1, bytes)) {
    refuse(request, 404, "not found");
    return;
  }
  respond(request, 200, "application/octet-stream", std::move(bytes), "bytes");
}

}  // namespace

void answer_reserved_request(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path != nullptr && kBridgeCallPath == path) {
    take_call(request);
  } else if (path != nullptr && kBridgeAnswerPath == path) {
    give_parked_answer(request);
  } else {
    refuse(request, 404, "not found");
  }
}

}  // namespace quarn::shell
