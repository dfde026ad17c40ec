// WebKitGTK's DMA-BUF renderer shows blank windows in many virtual machines and
// costs first-load time and memory; the shell turns it off unless the user chose.
#pragma once

namespace quarn::shell::gtk {

// Sets WEBKIT_DISABLE_DMABUF_RENDERER=1 when the variable is unset. Call before
// the first web view exists, while the process has one thread.
void disable_dmabuf_renderer_by_default();

}  // namespace quarn::shell::gtk
