// See ico_file.h. Layout: a 6-byte header (reserved 0, type 1 = icon, count),
// one 16-byte directory entry per image, then the image data; little-endian,
// and a dimension of 256 is written as 0.
#include "tools/icon_render/ico_file.h"

namespace quarn::icon_render {
namespace {

void put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace

std::string build_ico(std::span<const IcoEntry> entries) {
  constexpr std::uint32_t kHeaderSize = 6, kEntrySize = 16;
  std::string out;
  put16(out, 0);
  put16(out, 1);
  put16(out, static_cast<std::uint32_t>(entries.size()));
  auto offset = static_cast<std::uint32_t>(kHeaderSize + kEntrySize * entries.size());
  for (const IcoEntry& e : entries) {
    out.push_back(static_cast<char>(e.width & 0xff));
    out.push_back(static_cast<char>(e.height & 0xff));
    out.push_back(0);  // no palette
    out.push_back(0);  // reserved
    put16(out, 1);     // colour planes
    put16(out, 32);    // bits per pixel
    put32(out, static_cast<std::uint32_t>(e.png.size()));
    put32(out, offset);
    offset += static_cast<std::uint32_t>(e.png.size());
  }
  for (const IcoEntry& e : entries) out += e.png;
  return out;
}

}  // namespace quarn::icon_render
