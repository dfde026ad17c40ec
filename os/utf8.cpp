#include "os/utf8.h"

#include <utility>

#include <simdjson.h>

namespace quarn::os {

bool is_valid_utf8(std::string_view bytes) {
  // Whole files are checked here: the vectorised validator is many times faster
  // on text that is not ASCII; short texts are not worth its set-up.
  if (bytes.size() >= 64) return simdjson::validate_utf8(bytes.data(), bytes.size());
  return valid_utf8_prefix(bytes) == bytes.size();
}

void make_valid_utf8(std::string& text) {
  if (is_valid_utf8(text)) return;
  const std::size_t good = valid_utf8_prefix(text);
  std::string repaired;
  repaired.reserve(text.size() + text.size() / 2);
  repaired.append(text, 0, good);
  append_utf8_lossy(repaired, std::string_view(text).substr(good));
  text = std::move(repaired);
}

}  // namespace quarn::os
