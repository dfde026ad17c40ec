// The limits that guard image decoding against hostile input, each with its
// reason. They are checked against what a file declares, before the pixels are
// allocated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn::shell::image_limits {

// Encoded bytes of one image: several times the largest 8K photograph or PNG a
// page hands over; a larger input is not an icon or picture the shell shows.
inline constexpr std::size_t kMaxEncodedBytes = std::size_t{256} << 20;

// Width and height each: larger than any screen, texture or icon.
inline constexpr std::uint32_t kMaxSide = 16384;

// Pixels of one image: 64 Mi pixels are 256 MiB of RGBA, room for an 8K picture
// with margin; a declared size beyond it is a decompression bomb or a lie.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

// What decoding holds per pixel, charged against the memory budget before the
// loader allocates: its own pixels (up to 4 bytes) and our RGBA copy of them
// (4 bytes). A JPEG decoder also keeps up to 6 bytes of coefficients per pixel
// for a progressive file.
inline constexpr std::uint64_t kDecodingBytesPerPixel = 8;
inline constexpr std::uint64_t kJpegDecodingBytesPerPixel = 16;

}  // namespace quarn::shell::image_limits
