/*
 * Splits path text by POSIX or Windows rules, working on the text alone and never asking the file
 * system. parse_head measures the head (a Windows prefix, a root separator, a leading ".") into a
 * PathHead. last_component walks backwards over the body that follows, skipping empty and "."
 * components, and path_final_name and path_parent are built on that pair. The views they return
 * point into the caller's text, so that text must outlive them.
 */
#include "os/path_text.h"

#include "os/utf8.h"

namespace quarn::os {
namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Where the prefix, root and a leading "." end, and how separators are told.
struct PathHead {
  std::size_t prefix = 0;       // Windows prefix: "C:", "\\server\share", "\\?\..."
  std::size_t before_body = 0;  // prefix + physical root separator + leading "."
  bool verbatim = false;        // "\\?\" paths: only '\' separates, "." is a component
  bool disk_only = false;       // the whole path is a drive prefix such as "C:"
  bool leading_cur_dir = false;
  PathStyle style = PathStyle::posix;

  // Verbatim "\\?\" paths take '/' as an ordinary character, so only '\' splits them; other
  // Windows paths accept either.
  bool is_sep(char c) const {
    if (style == PathStyle::posix) return c == '/';
    return verbatim ? c == '\\' : (c == '\\' || c == '/');
  }
};

// End of the component that starts at `from` (the next separator or the end).
std::size_t component_end(std::string_view path, std::size_t from, const PathHead& head) {
  while (from < path.size() && !head.is_sep(path[from])) ++from;
  return from;
}

// Answers the prefix's length and sets implicit_root for any path opening with two separators,
// since such a prefix is rooted without a separator after it: "\\server\share\x" gives 14, the end
// of "share".
std::size_t windows_prefix(std::string_view path, PathHead& head, bool& implicit_root) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && sep(path[0]) && sep(path[1])) {
    implicit_root = true;
    if (path.substr(0, 4) == "\\\\?\\") {
      head.verbatim = true;
      std::string_view rest = path.substr(4);
      // "\\?\UNC\" is eight bytes, so the server name starts at index 8.
      if (rest.substr(0, 4) == "UNC\\") {  // \\?\UNC\server\share
        std::size_t server_end = component_end(path, 8, head);
        if (server_end >= path.size()) return server_end;
        return component_end(path, server_end + 1, head);
      }
      if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') return 6;  // \\?\C:
      return component_end(path, 4, head);                                            // \\?\name
    }
    if (path.size() >= 4 && path[2] == '.' && sep(path[3])) {  // \\.\device
      return component_end(path, 4, head);
    }
    std::size_t server_end = component_end(path, 2, head);  // \\server\share
    if (server_end >= path.size()) return server_end;
    return component_end(path, server_end + 1, head);
  }
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
  return 0;
}

PathHead parse_head(std::string_view path, PathStyle style) {
  PathHead head;
  head.style = style;
  bool implicit_root = false;
  if (style == PathStyle::windows) head.prefix = windows_prefix(path, head, implicit_root);
  std::size_t at = head.prefix;
  bool root = implicit_root;
  // A separator right after the prefix marks a root and is counted into before_body, so "/a" and
  // "C:\a" both have the body "a".
  if (at < path.size() && head.is_sep(path[at])) {
    root = true;
    ++at;
  }
  // A leading "." counts only on a relative path and only as a whole component: "./a" and "."
  // qualify, ".a" and "/./a" do not.
  if (!root && at < path.size() && path[at] == '.' && (at + 1 == path.size() || head.is_sep(path[at + 1]))) {
    head.leading_cur_dir = true;
    ++at;
  }
  head.before_body = at;
  // Only a bare drive such as "C:" is disk_only; path_join relies on this to write "C:name" with
  // no separator.
  head.disk_only = style == PathStyle::windows && !implicit_root && head.prefix == 2 && path.size() == 2;
  return head;
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

// The last component of path[before_body, end) that is not skipped (empty, or
// "." outside verbatim paths); none when the body has nothing left.
std::optional<Span> last_component(std::string_view path, std::size_t end, const PathHead& head) {
  // Trailing separators are dropped first, so "a/b//" still yields "b"; the walk stops at
  // before_body, so the head is never read as a component.
  while (end > head.before_body) {
    while (end > head.before_body && head.is_sep(path[end - 1])) --end;
    if (end == head.before_body) break;
    std::size_t begin = end;
    while (begin > head.before_body && !head.is_sep(path[begin - 1])) --begin;
    std::string_view component = path.substr(begin, end - begin);
    if (component == "." && !head.verbatim) {
      end = begin;
      continue;
    }
    return Span{begin, end};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> path_final_name(std::string_view path, PathStyle style) {
  const PathHead head = parse_head(path, style);
  const auto last = last_component(path, path.size(), head);
  if (!last) return std::nullopt;
  std::string_view name = path.substr(last->begin, last->end - last->begin);
  // A final ".." (or a verbatim ".") is a step rather than a name, so there is no final name.
  if (name == ".." || name == ".") return std::nullopt;
  return name;
}

std::optional<std::string_view> path_parent(std::string_view path, PathStyle style) {
  const PathHead head = parse_head(path, style);
  const auto last = last_component(path, path.size(), head);
  if (!last) {
    // A lone "." (after any prefix) is a component of its own; its parent is what precedes it.
    if (head.leading_cur_dir) return path.substr(0, head.before_body - 1);
    return std::nullopt;
  }
  const auto previous = last_component(path, last->begin, head);
  // The parent ends where the previous kept component ends: "a/./b" gives "a", "/b" gives "/", and
  // a lone "b" gives "".
  return path.substr(0, previous ? previous->end : head.before_body);
}

std::optional<std::string_view> name_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  // A dot in first place marks a hidden name, not an extension: ".bashrc" gives none, "a.tar.gz"
  // gives "gz", "a." gives an empty extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string path_join(std::string_view folder, std::string_view name, PathStyle style) {
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined.append(folder);
  if (!folder.empty()) {
    const char last = folder.back();
    // An empty folder gives the name alone; Windows style also takes a trailing '\' as already
    // separating.
    const bool ends_with_sep = last == '/' || (style == PathStyle::windows && last == '\\');
    const PathHead head = parse_head(folder, style);
    if (!ends_with_sep && !head.disk_only) joined.push_back(path_separator(style));
  }
  joined.append(name);
  return joined;
}

std::optional<std::string> path_final_name_text(std::string_view path, PathStyle style) {
  const auto name = path_final_name(path, style);
  // Also none when the name is not valid UTF-8, since it is copied out as text.
  if (!name || !is_valid_utf8(*name)) return std::nullopt;
  return std::string(*name);
}

std::string windows_drive_root(char letter) { return std::string(1, letter) + ":\\"; }

std::string windows_drive_display_name(char letter) { return std::string(1, letter) + " 盘"; }

}  // namespace quarn::os
