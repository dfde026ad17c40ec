// Writing the application context's generated sources: the straight-line
// builder over constant tables (.cpp) and the compressed assets (.S, .incbin).
#pragma once

#include <filesystem>
#include <string>

#include "tools/context_gen/app_settings.h"
#include "tools/context_gen/asset_collection.h"
#include "tools/context_gen/perfect_hash_layout.h"

namespace quarn::context_gen {

struct ContextSourceOptions {
  std::filesystem::path out_dir;
};

void write_context_source(const AppSettings& settings, const AssetCollection& assets,
                          const PerfectHashLayout& layout, const ContextSourceOptions& options);

}  // namespace quarn::context_gen
