// A small absolute-URL parser: enough to hold and check the configuration's
// development URL, strict about what it does not understand.
#include "shell/context/parsed_url.h"

#include <charconv>

namespace quarn::shell {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only these schemes have a default port; for any other scheme an explicit port is always kept,
// since an empty optional never equals a value.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// Brackets and colons are not among these, so a bracketed IPv6 host is refused, either here or as
// an invalid port.
bool valid_host_char(char c) {
  return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view text) {
  // Leading and trailing C0 controls and spaces are not part of a URL.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);

  std::size_t i = 0;
  // The scheme must start with a letter and end at a ':'; "localhost:5173" passes this as scheme
  // "localhost" and then fails because "5173" does not start with "//".
  if (text.empty() || !is_alpha(text[0])) return error("relative URL without a base");
  while (i < text.size() && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.'))
    ++i;
  if (i == text.size() || text[i] != ':') return error("relative URL without a base");
  ParsedUrl url;
  for (char c : text.substr(0, i)) url.scheme.push_back(lower(c));
  std::string_view rest = text.substr(i + 1);
  if (!rest.starts_with("//")) return error("URL without an authority is not supported");
  rest.remove_prefix(2);

  // The authority runs to the first '/', '?' or '#'; whatever follows stays in `rest` with its
  // delimiter, or `rest` is empty when there is none.
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos)
    return error("URL with credentials is not supported");

  std::string_view host = authority;
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    if (!port.empty()) {
      unsigned value = 0;
      const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (ec != std::errc() || end != port.data() + port.size() || value > 65535)
        return error("invalid port number");
      if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
    }
  }
  if (host.empty()) return error("empty host");
  for (char c : host) {
    if (!valid_host_char(c)) return error("invalid domain character");
    url.host.push_back(lower(c));
  }

  const std::string_view path = rest.substr(0, rest.find_first_of("?#"));
  url.path = path.empty() ? "/" : std::string(path);
  for (char c : url.path)
    if (static_cast<unsigned char>(c) <= 0x20 || c == '\\')
      return error("invalid character in path");
  return url;
}

}  // namespace quarn::shell
