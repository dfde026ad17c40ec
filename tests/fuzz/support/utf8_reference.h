// Plain, slow readings of UTF-8 that the fuzz targets hold the project's fast
// decoders against.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarn::fuzz {

// Length of the well-formed UTF-8 sequence starting `text` (the Unicode
// Standard's table of well-formed byte sequences); none when it is ill-formed.
inline std::optional<std::size_t> utf8_sequence_length(std::string_view text) {
  const auto c = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[k]);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) return std::nullopt;
  }
  return length;
}

inline bool well_formed_utf8(std::string_view text) {
  while (!text.empty()) {
    const auto length = utf8_sequence_length(text);
    if (!length) return false;
    text.remove_prefix(*length);
  }
  return true;
}

// UTF-16 units of well-formed UTF-8 text.
inline std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) {
    const std::size_t length = *utf8_sequence_length(text);
    units += length == 4 ? 2 : 1;
    text.remove_prefix(length);
  }
  return units;
}

}  // namespace quarn::fuzz
