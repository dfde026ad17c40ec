// Writes the C++ source of make_runtime_authority from the expanded catalogue
// and the resolved window permission sets.
#pragma once

#include <string>

#include "base/result.h"
#include "tools/permissions_gen/permission_model.h"

namespace quarn::permissions_gen {

Result<std::string> emit_authority_source(const Catalogue& catalogue, const Resolution& resolution);

// `text` as a C++ string literal; bytes outside printable ASCII become octal escapes.
std::string cpp_literal(std::string_view text);

}  // namespace quarn::permissions_gen
