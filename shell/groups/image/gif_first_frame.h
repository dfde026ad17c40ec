// GIF files are decoded by their first frame only: gdk-pixbuf's GIF loader
// spends time that grows faster than the number of frames (ten 2000x2000 frames
// take a minute), so a many-frame file would hold the decoder for hours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quarn::shell {

struct GifFrame {
  std::size_t prefix_bytes = 0;  // header, tables and blocks up to the end of the first image
  std::uint32_t width = 0;       // of the first image itself, which may exceed the screen it declares
  std::uint32_t height = 0;
};

// The first frame of `gif`; nullopt when the block structure ends or breaks
// before that frame is complete (the decoder then reports the file as it is).
std::optional<GifFrame> gif_first_frame(std::span<const std::uint8_t> gif);

}  // namespace quarn::shell
