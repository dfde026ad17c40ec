// The path rules of the page's path namespace: POSIX path text, worked out from
// the text alone, as the web's usual path module does it ("." and ".." resolved,
// "/" the only separator).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::shell::page_path {

bool is_absolute(std::string_view path);
// "." and ".." resolved, repeated and trailing "/" dropped; "." for nothing.
std::string normalize(std::string_view path);
// The non-empty parts joined with "/", normalised; "." for nothing.
std::string join(const std::vector<std::string>& parts);
// From right to left until a part is absolute, against `working_folder` when
// none is; always absolute and normalised.
std::string resolve(const std::vector<std::string>& parts, std::string_view working_folder);
// Everything before the last part: "." when there is no folder, "/" at the root.
std::string dirname(std::string_view path);
// The last part, without `suffix` when it ends with it (and is more than it).
std::string basename(std::string_view path, std::string_view suffix = {});
// The last part's extension with its dot ("a.tar.gz": ".gz"; "name.": "."),
// "" when it has none (".profile", "README").
std::string extname(std::string_view path);

}  // namespace quarn::shell::page_path
