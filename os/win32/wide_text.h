// Text between the program (UTF-8) and the Windows API (UTF-16). Paths use
// UTF-8 that keeps unpaired surrogates in their own three-byte form (WTF-8), so
// a name the system lists converts back to the same UTF-16 and can be opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::os::win32 {

// UTF-8 (or WTF-8) to UTF-16; ill-formed bytes become U+FFFD.
std::wstring to_wide(std::string_view text);
// The same for a path or name passed to the system: none when it holds a NUL,
// which the system would take as its end.
std::optional<std::wstring> to_wide_path(std::string_view path);
// A path for the file system's calls: as to_wide_path, and a long one (from
// about MAX_PATH on) made absolute in its verbatim form ("\\?\C:\...",
// "\\?\UNC\server\..."), the only form in which the system takes it.
std::optional<std::wstring> to_system_path(std::string_view path);
// UTF-16 to WTF-8: unpaired surrogates keep their three-byte form.
std::string from_wide(std::wstring_view text);
// Whether UTF-16 text is valid Unicode (no unpaired surrogate).
bool is_valid_utf16(std::wstring_view text);
// WTF-8 to text: each unpaired surrogate becomes one U+FFFD, as do ill-formed bytes.
std::string wtf8_to_text(std::string_view wtf8);

}  // namespace quarn::os::win32
