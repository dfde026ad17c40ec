// Turns the bytes of an image file (PNG, JPEG, GIF, BMP, ICO, TIFF) into an
// Image. Hostile input ends in an error text before large allocations: the size
// a file declares is checked against the image limits before any pixel exists.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "shell/groups/image/image.h"

namespace quarn::shell {

// Any thread. Animated files give their first frame.
Result<Image> decode_image(std::span<const std::uint8_t> bytes);

}  // namespace quarn::shell
