// Renders an SVG file into a square RGBA image with librsvg and cairo.
#pragma once

#include <string>

#include "base/result.h"
#include "tools/icon_render/rgba_image.h"

namespace quarn::icon_render {

// The whole document scaled into size × size pixels.
Result<RgbaImage> render_svg(const std::string& svg_path, std::uint32_t size);

}  // namespace quarn::icon_render
