// The Windows icon file format (.ico) with PNG-compressed entries.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quarn::icon_render {

struct IcoEntry {
  std::uint32_t width = 0;   // 1 to 256
  std::uint32_t height = 0;  // 1 to 256
  std::string png;           // the entry's whole PNG file
};

// The icon directory followed by the PNGs, in the order given.
std::string build_ico(std::span<const IcoEntry> entries);

}  // namespace quarn::icon_render
