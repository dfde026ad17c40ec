// Attaching the command bridge to a web view: its record, its message channel
// and the view's start scripts, and following the view's documents. Main
// thread only.
//
// The start scripts, in this order, each at the start of every document of the
// top-level frame (sub-frames get none): the bridge's own (its isolated world,
// then window.__quarn in the page's world with the labels), the plug-ins'
// scripts, the global API scripts when the context carries them; the window's
// creator adds its own after these (window_factory).
#include "shell/bridge/command_bridge.h"

#include <string>
#include <utility>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <webkit2/webkit2.h>

#include "shell/window/window_ref.h"
#include "shell/ipc/bridge_limits.h"
#include "shell/bridge/bridge_page.h"
#include "shell/bridge/message_calls.h"
#include "shell/bridge/request_calls.h"
#include "shell/js/page_scripts.h"

namespace quarn::shell {
namespace {

constexpr const char* kPageKey = "quarn-bridge-page";

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void key_string(Writer& w, const char* key, std::string_view value) {
  w.Key(key);
  w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

void key_number(Writer& w, const char* key, std::size_t value) {
  w.Key(key);
  w.Uint64(value);
}

// `script` (a function expression) called with the settings `write` produces.
template <typename Write>
std::string called_with(std::string_view script, Write write) {
  rapidjson::StringBuffer buffer;
  Writer w(buffer);
  w.StartObject();
  write(w);
  w.EndObject();
  std::string source(script);
  source += "(";
  source.append(buffer.GetString(), buffer.GetSize());
  source += ");\n";
  return source;
}

// The events the two worlds exchange on their private node: one list for both.
void key_port_events(Writer& w) {
  static constexpr std::pair<const char*, const char*> kEvents[] = {
      {"callValue", "quarn:call-value"}, {"call", "quarn:call"},
      {"answerValue", "quarn:answer-value"}, {"answer", "quarn:answer"},
      {"deliver", "quarn:deliver"}, {"hello", "quarn:hello"},
      {"worldReady", "quarn-bridge-world-ready"}, {"pageReady", "quarn-bridge-page-ready"},
  };
  w.Key("events");
  w.StartObject();
  for (const auto& [key, name] : kEvents) key_string(w, key, name);
  w.EndObject();
}

std::string world_script(const BridgePage& page) {
  return called_with(page_scripts::bridge_world(), [&](Writer& w) {
    key_string(w, "token", page.token());
    key_string(w, "callEndpoint", "quarn://app" + std::string(kBridgeCallPath));
    key_string(w, "answerEndpoint", "quarn://app" + std::string(kBridgeAnswerPath));
    key_string(w, "channel", kBridgeChannel);
    key_string(w, "callbackChannel", kBridgeCallbackChannel);
    key_port_events(w);
  });
}

std::string page_script(const BridgePage& page) {
  return called_with(page_scripts::bridge(), [&](Writer& w) {
    key_string(w, "windowLabel", page.window() ? page.window()->label() : std::string());
    key_string(w, "webviewLabel", page.window() ? page.window()->webview_label() : std::string());
    key_number(w, "largeString", limits::kLargeArgumentChars);
    key_number(w, "largeCall", limits::kLargeCallChars);
    key_number(w, "maxPayload", limits::kMaxCallPayloadBytes);
    key_port_events(w);
  });
}

// Top-level documents only, before any script of the document, at every load.
void add_start_script(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

using HeldPage = std::shared_ptr<BridgePage>;

void forget_held(gpointer p, GClosure*) { delete static_cast<HeldPage*>(p); }

void attach(const std::shared_ptr<const CommandRouter>& router, WebKitWebView* view,
            const std::shared_ptr<WindowRef>& window) {
  auto page = std::make_shared<BridgePage>(router, window, view);

  // The view's own data: found again by requests to the reserved paths.
  g_object_set_data_full(G_OBJECT(view), kPageKey, new HeldPage(page), [](gpointer p) {
    auto* held = static_cast<HeldPage*>(p);
    (*held)->view_gone();
    delete held;
  });
  g_signal_connect_data(view, "destroy",
                        G_CALLBACK(+[](GtkWidget*, gpointer p) { (*static_cast<HeldPage*>(p))->view_gone(); }),
                        new HeldPage(page), forget_held, G_CONNECT_DEFAULT);
  // A committed load is a new document: the old one's callbacks and answers go.
  g_signal_connect_data(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
                          if (event == WEBKIT_LOAD_COMMITTED) (*static_cast<HeldPage*>(p))->document_changed();
                        }),
                        new HeldPage(page), forget_held, G_CONNECT_DEFAULT);

  // Each view has a content manager of its own, so the channel knows its page.
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  connect_message_calls(manager, page);
  add_start_script(manager, world_script(*page), kBridgeWorld);
  add_start_script(manager, page_script(*page), nullptr);
}

void add_page_scripts(WebKitWebView* view, const std::vector<std::string>& scripts) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  for (const std::string& script : scripts) add_start_script(manager, script, nullptr);
}

}  // namespace

std::shared_ptr<BridgePage> bridge_page_of(WebKitWebView* view) {
  auto* held = static_cast<HeldPage*>(g_object_get_data(G_OBJECT(view), kPageKey));
  return held != nullptr ? *held : nullptr;
}

WebViewHooks make_router_bridge(CommandRouter router, StartScriptSource start_scripts) {
  auto shared = std::make_shared<const CommandRouter>(std::move(router));
  WebViewHooks hooks;
  hooks.on_created = [shared, start_scripts = std::move(start_scripts)](WebKitWebView* view,
                                                                        const std::shared_ptr<WindowRef>& window) {
    attach(shared, view, window);
    if (start_scripts) add_page_scripts(view, start_scripts());
  };
  hooks.reserved_prefix = std::string(kBridgeReservedPrefix);
  hooks.on_reserved_request = [](WebKitURISchemeRequest* request) { answer_reserved_request(request); };
  return hooks;
}

std::vector<std::string> app_start_scripts(const App& app) {
  std::vector<std::string> scripts;
  for (const auto& plugin : app.plugins())
    for (std::string_view script : plugin->page_scripts()) scripts.emplace_back(script);
  if (const auto& global_api = app.context().global_api_scripts)
    for (std::string_view script : *global_api) scripts.emplace_back(script);
  return scripts;
}

WebViewHooks make_command_bridge(App& app) {
  App* running = &app;
  // Read again for each view: a plug-in added at set-up reaches later windows.
  auto start_scripts = [running] { return app_start_scripts(*running); };
  return make_router_bridge(
      CommandRouter(app.command_handler(), [running](std::string_view name) { return running->command_target(name); },
                    CommandRouter::check_with(app.context().runtime_authority.get())),
      start_scripts);
}

}  // namespace quarn::shell
