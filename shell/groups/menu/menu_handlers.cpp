// See menu_handlers.h.
#include "shell/groups/menu/menu_handlers.h"

#include "shell/ipc/json_answer.h"
#include "shell/groups/page_events.h"

namespace quarn::shell::menu {

// Builds the handlers for this application; each lambda keeps a reference to `app`, so the
// handlers must not outlive it.
std::shared_ptr<const MenuHandlers> menu_handlers(App& app) {
  auto handlers = std::make_shared<MenuHandlers>();
  // The chosen item's id goes out JSON-quoted as {"id": ...} to every page; the window the item
  // was chosen in is not used.
  handlers->chosen = [&app](const std::shared_ptr<Node>& item, const std::shared_ptr<WindowRef>&) {
    app.events().emit(std::string(kMenuEvent), "{\"id\":" + json_string(item->id()) + "}");
  };
  handlers->close_window = [&app](const std::shared_ptr<WindowRef>& window) { app.request_close(window); };
  handlers->quit = [&app] { app.end_process(0); };
  const AppContext& context = app.context();
  // A non-empty product name wins; otherwise the package name is used.
  handlers->app_name =
      context.configuration.product_name.empty() ? context.package_info.name : context.configuration.product_name;
  handlers->app_version = context.configuration.version;
  // The icon is set only when a default window icon exists and its RGBA data converts to an Image;
  // otherwise `app_icon` stays unset.
  if (const auto& icon = context.default_window_icon) {
    if (auto image = Image::from_rgba(icon->rgba, icon->width, icon->height)) handlers->app_icon = std::move(*image);
  }
  return handlers;
}

}  // namespace quarn::shell::menu
