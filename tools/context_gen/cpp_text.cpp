// Escaping for generated sources.
#include "tools/context_gen/cpp_text.h"

#include <charconv>
#include <cstdio>

namespace quarn::context_gen {

std::string cpp_literal(std::string_view bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out.push_back(ch);
    } else {
      char escape[5];
      // The escape always has three octal digits, so a following digit is not taken into it: byte
      // 0x0A followed by "1" gives \0121.
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

std::string cpp_string_view(std::string_view bytes) {
  return "std::string_view(" + cpp_literal(bytes) + ", " + std::to_string(bytes.size()) + ")";
}

std::string cpp_double(double value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // Integral values gain ".0" so the text reads as a double literal: 800 becomes "800.0".
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string cpp_u64(std::uint64_t value) {
  char buffer[32];
  // Always sixteen uppercase hex digits, so 255 becomes 0x00000000000000FFULL.
  std::snprintf(buffer, sizeof buffer, "0x%016llXULL", static_cast<unsigned long long>(value));
  return buffer;
}

std::string asm_quoted_path(std::string_view path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace quarn::context_gen
