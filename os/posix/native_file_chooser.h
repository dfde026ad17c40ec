// The desktop's native file chooser for commands that run on worker threads:
// built and shown on the GTK main thread while the calling thread waits.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace quarn::os {

// `make_chooser` runs on the main thread and builds the chooser, not yet shown;
// it is shown there and the calling thread blocks until it closes while the
// program's windows stay usable. Answers the accepted file's local path, or
// none when the user cancelled, the choice has no local path, or no chooser
// could be shown.
std::optional<std::string> run_native_file_chooser(std::function<GtkFileChooserNative*()> make_chooser);

}  // namespace quarn::os
