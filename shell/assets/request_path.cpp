// Percent-decoding and lossy UTF-8 reading of request paths.
#include "shell/assets/request_path.h"

#include "os/utf8_lossy.h"

namespace quarn::shell {
namespace {

// Returns -1 for any non-hex character, which makes the caller keep the "%" literally.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // At least two characters must follow the "%": "%41" becomes "A", while a trailing "%4" or
    // "%zz" is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // Bytes are collected raw first, so "%C3%A9" forms the single character "é" when
        // utf8_lossy reads the result.
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(text[i]);
  }
  return os::utf8_lossy(raw);
}

}  // namespace quarn::shell
