// run(): the GTK event loop of the shell. Windows are created from an idle
// callback, i.e. once the loop is running, then the set-up hook runs once; the
// loop ends when the last window has closed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

#include "os/descriptor_limit.h"
#include "shell/app/fatal_stop.h"
#include "shell/app/shell.h"
#include "shell/groups/builtin_groups.h"
#include "shell/gtk/app_scheme.h"
#include "shell/gtk/dmabuf_renderer_quirk.h"
#include "shell/gtk/ui_script_engine.h"
#include "shell/gtk/web_context.h"
#include "shell/gtk/window_factory.h"

namespace quarn::shell {

namespace {

struct Startup {
  App* app;
  gtk::WindowServices services;
  SetupHook setup;
};

void quit_loop() {
  if (gtk_main_level() > 0) gtk_main_quit();
}

gboolean on_loop_ready(gpointer data) {
  auto& startup = *static_cast<Startup*>(data);
  for (const WindowDefinition& definition : startup.app->context().configuration.windows) {
    if (!definition.create) continue;
    if (auto created = gtk::create_window(definition, startup.services); !created) {
      fatal_stop("Failed to setup app: " + created.error());
    }
  }
  if (startup.setup) startup.setup(*startup.app);
  return G_SOURCE_REMOVE;
}

}  // namespace

Status run(ShellBuilder builder, AppContext context) {
  // Room for what pages open (files, windows), within the caps each window has.
  os::raise_descriptor_limit();
  gtk::disable_dmabuf_renderer_by_default();
  gtk::run_ui_script_engine_without_jit();
  if (!gtk_init_check(nullptr, nullptr)) return error("cannot open a display: GTK failed to initialise");

  App app(std::move(context), std::move(builder.handler_));
  if (auto groups = register_builtin_groups(app); !groups) return groups;
  for (auto& plugin : builder.plugins_) {
    if (auto added = app.add_plugin(std::move(plugin)); !added) return added;
  }
  builder.plugins_.clear();

  QUARN_TRY(web_context, gtk::create_web_context(app.context().configuration.identifier));
  auto routes = std::make_shared<gtk::AppSchemeRoutes>();
  routes->assets = app.context().assets.get();
  if (builder.bridge_) routes->hooks = builder.bridge_(app);
  gtk::register_app_scheme(web_context, routes);

  app.set_loop_ender(quit_loop);
  Startup startup{&app, {&app, web_context, &routes->hooks, quit_loop}, std::move(builder.setup_)};
  app.set_window_factory([services = &startup.services](const WindowDefinition& definition) {
    return gtk::create_window(definition, *services);
  });
  g_idle_add(on_loop_ready, &startup);
  gtk_main();

  // The loop may also end with windows still open (an exit request): close them
  // while the application they report to still exists.
  for (const auto& window : app.windows()) {
    if (GtkWindow* native = window->gtk_window()) gtk_widget_destroy(GTK_WIDGET(native));
  }
  g_object_unref(web_context);
  if (const auto& request = app.end_request()) {
    if (request->then) request->then();
    std::exit(request->code);
  }
  return ok_status();
}

}  // namespace quarn::shell
