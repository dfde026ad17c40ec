// Answers the windows' requests to the app's own origin (quarn://app) from the
// embedded asset table, and hands the bridge's reserved paths to the bridge.
#pragma once

#include <memory>

#include "shell/app/shell.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace quarn::shell::gtk {

struct AppSchemeRoutes {
  const EmbeddedAssetTable* assets = nullptr;  // null: every asset request is 404
  WebViewHooks hooks;
};

// Registers the "quarn" scheme on `context` (secure, CORS-enabled) with `routes`,
// which the context keeps alive. Main thread only.
void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const AppSchemeRoutes> routes);

}  // namespace quarn::shell::gtk
