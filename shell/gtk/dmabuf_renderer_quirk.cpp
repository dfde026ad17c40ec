// See dmabuf_renderer_quirk.h.
#include "shell/gtk/dmabuf_renderer_quirk.h"

#include <cstdlib>

namespace quarn::shell::gtk {

void disable_dmabuf_renderer_by_default() {
  // overwrite = 0: a value the user set, "0" included, wins.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
}

}  // namespace quarn::shell::gtk
