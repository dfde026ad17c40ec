/*
 * Converts text between the program's UTF-8 or WTF-8 strings and the UTF-16 of Windows. decode_one
 * is the shared decoder: to_wide feeds its code points to append_utf16, and wtf8_to_text calls it
 * only to step over the bytes that valid_utf8_prefix stops at. from_wide pairs surrogates itself
 * and writes any unpaired one in three-byte form, which decode_one reads back unchanged, so
 * to_wide(from_wide(x)) gives x again. to_system_path builds on to_wide_path.
 */
#include "os/win32/wide_text.h"

#include <windows.h>

#include <cstdint>

#include "os/utf8_lossy.h"

namespace quarn::os::win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes one sequence at `text[i]`, advancing `i`. Surrogates in three-byte
// form are taken as they are; anything else ill-formed is one U+FFFD per
// maximal subpart.
char32_t decode_one(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int trailing = 0;
  char32_t value = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only start overlong forms; they fall to the else branch, as do F5 to FF and
  // stray trailing bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    value = lead & 0x0F;
    // Requiring A0 or more after E0 rejects overlong three-byte forms. ED has no such limit, which
    // is what lets WTF-8 surrogates through.
    if (lead == 0xE0) low = 0xA0;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    value = lead & 0x07;
    // F0 needs 90 or more (no overlong four-byte forms), and F4 allows at most 8F, capping values
    // at U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  std::size_t k = i + 1;
  for (int n = 0; n < trailing; ++n, ++k) {
    const unsigned char lower_bound = n == 0 ? low : 0x80;
    const unsigned char upper_bound = n == 0 ? high : 0xBF;
    if (k >= text.size() || byte(k) < lower_bound || byte(k) > upper_bound) {
      // i moves to k, the first byte not accepted. E2 82 41 gives one U+FFFD for E2 82, and the
      // next call then reads 41 as 'A'.
      i = k == i + 1 ? i + 1 : k;
      return kReplacement;
    }
    value = (value << 6) | (byte(k) & 0x3F);
  }
  i = k;
  return value;
}

void append_utf16(std::wstring& out, char32_t c) {
  // U+1F600: 0xF600 >> 10 is 0x3D, giving 0xD83D; 0xF600 & 0x3FF is 0x200, giving 0xDE00.
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(c));
  }
}

// Surrogate values are below 0x10000, so they come out as three bytes, which is the WTF-8 form.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::wstring to_wide(std::string_view text) {
  std::wstring wide;
  // Each sequence of n bytes yields at most n UTF-16 units, so this reservation is always enough.
  wide.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) append_utf16(wide, decode_one(text, i));
  return wide;
}

std::optional<std::wstring> to_wide_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return to_wide(path);
}

std::optional<std::wstring> to_system_path(std::string_view path) {
  auto wide = to_wide_path(path);
  // Folders are created only below 248 characters; below that no form is needed.
  constexpr std::size_t kShortEnough = 248;
  // A null result, a short path or one already in verbatim form is returned as it is.
  if (!wide || wide->size() < kShortEnough || wide->starts_with(L"\\\\?\\")) return wide;
  const DWORD needed = GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  // Wherever GetFullPathNameW fails or its result does not fit, the path is returned unconverted.
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide->c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  // "\\server\share\x" becomes "\\?\UNC\server\share\x".
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  // "C:\x" becomes "\\?\C:\x". Any other absolute form is left unconverted.
  if (full.size() >= 3 && full[1] == L':') return L"\\\\?\\" + full;
  return wide;
}

std::string from_wide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Casting through char16_t keeps each value within 0..0xFFFF.
    char32_t c = static_cast<char16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const char32_t next = static_cast<char16_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // D83D DE00: (0x3D << 10) + 0x200 + 0x10000 gives 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    append_utf8(out, c);
  }
  return out;
}

bool is_valid_utf16(std::wstring_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = static_cast<char16_t>(text[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
      const char16_t next = static_cast<char16_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        ++i;
        continue;
      }
    }
    // A high surrogate at the end, or one that is not followed by a low surrogate, fails here, and
    // so does a lone low surrogate.
    if (is_surrogate(c)) return false;
  }
  return true;
}

std::string wtf8_to_text(std::string_view wtf8) {
  std::string text;
  text.reserve(wtf8.size());
  std::size_t i = 0;
  while (i < wtf8.size()) {
    // Even when `good` is 0, decode_one below consumes at least one byte, so the loop always
    // advances.
    const std::size_t good = valid_utf8_prefix(wtf8.substr(i));
    text.append(wtf8.substr(i, good));
    i += good;
    if (i == wtf8.size()) break;
    const std::size_t start = i;
    const char32_t c = decode_one(wtf8, i);
    // A WTF-8 surrogate decodes to D800..DFFF, and its three bytes become exactly one U+FFFD.
    if (is_surrogate(c)) {
      text.append("\xEF\xBF\xBD");
    } else {
      append_utf8_lossy(text, wtf8.substr(start, i - start));
    }
  }
  return text;
}

}  // namespace quarn::os::win32
