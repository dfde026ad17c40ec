// Puts namespace pieces of the global API into a page over its bridge, the way
// the core script assembles them, with `core.listen` over the event group; the
// namespaces end up in window.api. Pieces are given as "name=path" entries
// joined by "|" (the test's CMake writes them from the pieces' properties).
// The script answers the names installed, joined by blanks.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace quarn::testing {

inline std::string install_global_api_pieces(const std::string& pieces) {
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
  std::stringstream entries(pieces);
  std::string entry;
  while (std::getline(entries, entry, '|')) {
    const auto equals = entry.find('=');
    std::ifstream in(entry.substr(equals + 1));
    std::stringstream text;
    text << in.rdbuf();
    script += "core.ns." + entry.substr(0, equals) + " = (" + text.str() + ")(core);\n";
  }
  return script + "window.api = core.ns; return Object.keys(core.ns).join(' ');";
}

}  // namespace quarn::testing
