// A picture as straight (not premultiplied) RGBA bytes: rows top to bottom,
// pixels left to right, 4 bytes each, no gap between rows.
#pragma once

#include <cstdint>
#include <vector>

namespace quarn::icon_render {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

}  // namespace quarn::icon_render
