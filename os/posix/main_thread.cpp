// The main thread on Linux: the owner of GLib's default main context (the
// GTK loop), reached through idle sources.
#include "os/main_thread.h"

#include <glib.h>

namespace quarn::os {

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != FALSE; }

void post_to_main_thread(std::function<void()> work) {
  // An idle source rather than g_main_context_invoke: invoke runs the work on
  // the calling thread when no loop holds the context, and GTK must not run there.
  auto* heap_work = new std::function<void()>(std::move(work));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap_work, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

}  // namespace quarn::os
