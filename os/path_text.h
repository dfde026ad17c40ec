// Path text: final name, parent, extension and joining, worked out from the
// text alone, in the Windows flavour and the POSIX flavour this build runs on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::os {

enum class PathStyle { posix, windows };

#if defined(_WIN32)
inline constexpr PathStyle kNativePathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::posix;
#endif

// The separator a join puts between a folder and a name.
constexpr char path_separator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }
// Every character that separates components: "/", and "\" too on Windows.
constexpr std::string_view path_separators(PathStyle style = kNativePathStyle) {
  return style == PathStyle::windows ? "\\/" : "/";
}

// The last component when it is a name: trailing separators and "." components
// are ignored; a root, a drive prefix, ".." or a lone "." has none.
std::optional<std::string_view> path_final_name(std::string_view path, PathStyle style = kNativePathStyle);

// The path with its last component removed, as a slice of the text (separators
// kept as written); none when only a root or prefix is left; "" for ".".
std::optional<std::string_view> path_parent(std::string_view path, PathStyle style = kNativePathStyle);

// The text after the name's last dot when something comes before that dot:
// "a.tar.gz" gives "gz", "name." gives "", ".txt" and "README" give none.
std::optional<std::string_view> name_extension(std::string_view name);

// Folder and name with one separator between them; none is added when the
// folder already ends with a separator (either kind on Windows) or is a bare
// drive prefix ("C:" + "a" is "C:a").
std::string path_join(std::string_view folder, std::string_view name, PathStyle style = kNativePathStyle);

// A platform path as text: what is not valid Unicode becomes U+FFFD (each
// maximal ill-formed byte sequence here, each unpaired surrogate on Windows).
std::string path_to_text(std::string_view path);

// The final name as text, only when it exists and is valid Unicode.
std::optional<std::string> path_final_name_text(std::string_view path, PathStyle style = kNativePathStyle);

// Windows drive roots: "C:\" and its display name "C 盘".
std::string windows_drive_root(char letter);
std::string windows_drive_display_name(char letter);

}  // namespace quarn::os
