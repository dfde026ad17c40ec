// PNG in and out through gdk-pixbuf: 8-bit RGBA (colour type 6) out, any PNG
// in, as RGBA.
#pragma once

#include <span>
#include <string>

#include "base/result.h"
#include "tools/icon_render/rgba_image.h"

namespace quarn::icon_render {

Result<std::string> encode_png(const RgbaImage& image);
Result<RgbaImage> decode_png(std::span<const std::uint8_t> png);

}  // namespace quarn::icon_render
