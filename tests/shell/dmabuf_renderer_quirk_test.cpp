// The DMA-BUF renderer is off by default, and a value the user set wins.
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/gtk/dmabuf_renderer_quirk.h"

namespace quarn::shell::gtk {
namespace {

TEST(DmabufRendererQuirk, SetsTheDefaultOnlyWhenUnset) {
  unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
  disable_dmabuf_renderer_by_default();
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");

  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
  disable_dmabuf_renderer_by_default();
  EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
}

}  // namespace
}  // namespace quarn::shell::gtk
