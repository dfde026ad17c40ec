// Main-thread hand-over through the default GLib main context.
#include "shell/ipc/main_thread.h"

#include <glib.h>

namespace quarn::shell {

void run_on_main_thread(std::function<void()> fn) {
  GMainContext* main_context = g_main_context_default();
  if (g_main_context_is_owner(main_context)) {
    fn();
    return;
  }
  // Never g_main_context_invoke from a worker: with the loop not running, the
  // worker would acquire the context and run `fn` itself.
  auto* boxed = new std::function<void()>(std::move(fn));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, main_context);
  g_source_unref(source);
}

}  // namespace quarn::shell
