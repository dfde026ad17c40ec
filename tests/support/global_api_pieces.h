// Puts namespace pieces of the global API (shell/js/global_api/<name>.js) into
// a page over its bridge, the way the core script assembles them, with
// `core.listen` over the event group; the namespaces end up in window.api.
// The script answers the names installed, joined by blanks.
#pragma once

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace quarn::testing {

inline std::string install_global_api_pieces(const std::string& folder, std::initializer_list<const char*> names) {
  std::string script = R"(
    const core = {
      invoke: window.__quarn.invoke,
      windowLabel: window.__quarn.windowLabel,
      webviewLabel: window.__quarn.webviewLabel,
      async listen(event, handler) {
        const id = window.__quarn.callback((heard) => handler(heard));
        await window.__quarn.invoke('plugin:event|listen', { event, handler: id });
        return () => window.__quarn.invoke('plugin:event|unlisten', { event, eventId: id });
      },
      ns: {},
    };
  )";
  for (const char* name : names) {
    std::ifstream in(folder + "/" + name + ".js");
    std::stringstream text;
    text << in.rdbuf();
    script += "core.ns." + std::string(name) + " = (" + text.str() + ")(core);\n";
  }
  return script + "window.api = core.ns; return Object.keys(core.ns).join(' ');";
}

}  // namespace quarn::testing
