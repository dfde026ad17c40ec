// See gif_first_frame.h. Walks the GIF block structure: header, logical screen,
// colour tables, extensions, then the first image's descriptor and data blocks.
#include "shell/groups/image/gif_first_frame.h"

namespace quarn::shell {
namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kScreenBytes = 7;
constexpr std::size_t kDescriptorBytes = 9;
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImage = 0x2c;

std::size_t colour_table_bytes(std::uint8_t packed) {
  return (packed & 0x80) != 0 ? std::size_t{3} << ((packed & 7) + 1) : 0;
}

// Skips a run of data sub-blocks ending with an empty one; nullopt when cut short.
std::optional<std::size_t> skip_sub_blocks(std::span<const std::uint8_t> gif, std::size_t at) {
  while (at < gif.size()) {
    const std::size_t length = gif[at];
    ++at;
    if (length == 0) return at;
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<GifFrame> gif_first_frame(std::span<const std::uint8_t> gif) {
  std::size_t at = kHeaderBytes + kScreenBytes;
  if (gif.size() < at) return std::nullopt;
  at += colour_table_bytes(gif[kHeaderBytes + 4]);
  while (at < gif.size()) {
    const std::uint8_t introducer = gif[at];
    if (introducer == kExtension) {
      if (at + 2 > gif.size()) return std::nullopt;
      const auto end = skip_sub_blocks(gif, at + 2);
      if (!end) return std::nullopt;
      at = *end;
      continue;
    }
    if (introducer != kImage || at + 1 + kDescriptorBytes > gif.size()) return std::nullopt;
    const std::uint8_t* descriptor = gif.data() + at + 1;
    GifFrame frame;
    frame.width = static_cast<std::uint32_t>(descriptor[4] | descriptor[5] << 8);
    frame.height = static_cast<std::uint32_t>(descriptor[6] | descriptor[7] << 8);
    at += 1 + kDescriptorBytes + colour_table_bytes(descriptor[8]) + 1;  // + the LZW code size
    const auto end = skip_sub_blocks(gif, at);
    if (!end) return std::nullopt;
    frame.prefix_bytes = *end;
    return frame;
  }
  return std::nullopt;
}

}  // namespace quarn::shell
