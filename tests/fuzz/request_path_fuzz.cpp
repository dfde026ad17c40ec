// A window's request to the app's own origin: whatever path and query it asks
// for, the decoded path text is well-formed UTF-8, and the answer is an entry of
// the generated asset table with that entry's bytes and content type; a table
// lookup by any text finds that entry or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/assets/asset_table.h"
#include "shell/assets/content_type.h"
#include "shell/assets/request_path.h"
#include "shell/context/app_context.h"
#include "tests/fuzz/support/utf8_reference.h"

namespace {

using quarn::fuzz::well_formed_utf8;

const quarn::shell::EmbeddedAssetTable& table() {
  static const auto* context = [] {
    auto* built = new quarn::shell::AppContext;
    quarn::shell::build_app_context(built);
    return built;
  }();
  return *context->assets;
}

bool is_table_key(std::string_view key) {
  for (const auto& slot : table().entries()) {
    if (slot.key == key) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);

  const std::string decoded = quarn::shell::percent_decode_lossy(request);
  if (!well_formed_utf8(decoded)) std::abort();
  // Text without escapes that already is UTF-8 comes through unchanged.
  if (request.find('%') == std::string_view::npos && well_formed_utf8(request) && decoded != request) std::abort();

  // The table has a start page, so every request is answered.
  const auto resolved = quarn::shell::resolve_request(table(), request);
  if (!resolved || !is_table_key(resolved->key)) std::abort();
  const auto bytes = table().lookup(resolved->key);
  if (!bytes || *bytes != resolved->bytes) std::abort();
  if (resolved->content_type != quarn::shell::content_type_for_key(resolved->key)) std::abort();

  if (table().lookup(request).has_value() != is_table_key(request)) std::abort();
  return 0;
}
