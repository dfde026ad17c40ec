// The command bridge: gives every top-level page window.__quarn, takes its calls
// through the bridge's isolated script world (script messages for ordinary
// calls, POSTs to the reserved path for large ones), admits only the app's own
// top-level page and answers each call once, as data.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app/shell.h"
#include "shell/bridge/command_router.h"

namespace quarn::shell {

inline constexpr std::string_view kBridgeReservedPrefix = "/__quarn/";
inline constexpr std::string_view kBridgeCallPath = "/__quarn/call";
inline constexpr std::string_view kBridgeAnswerPath = "/__quarn/answer";
inline constexpr std::string_view kBridgeChannel = "quarnIpc";
inline constexpr std::string_view kBridgeCallbackChannel = "quarnCallbacks";

// The hooks of a running application's bridge: its command handler, its
// built-in command groups and plug-ins, and its runtime authority (null: no
// check). Install with `ShellBuilder::bridge(make_command_bridge)`.
WebViewHooks make_command_bridge(App& app);

// The page scripts a new web view gets after the bridge's own (plug-ins',
// global API), asked for each view.
using StartScriptSource = std::function<std::vector<std::string>()>;

// The scripts `app` gives a new web view now: its plug-ins', then the global API.
std::vector<std::string> app_start_scripts(const App& app);

// The same over a router made by the caller (test shells, benchmarks).
WebViewHooks make_router_bridge(CommandRouter router, StartScriptSource start_scripts = {});

}  // namespace quarn::shell
