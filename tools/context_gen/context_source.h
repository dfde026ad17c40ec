// Writing the application context's generated sources: the straight-line
// builder over constant tables (.cpp) and the compressed assets (.S, .incbin).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/context_gen/app_settings.h"
#include "tools/context_gen/asset_collection.h"
#include "tools/context_gen/perfect_hash_layout.h"

namespace quarn::context_gen {

struct ContextSourceOptions {
  std::filesystem::path out_dir;
};

// The default window icon: square RGBA pixels in a file of the build, embedded
// where they lie (.incbin); `pixels` is read only to check and fingerprint it.
struct WindowIconSource {
  std::filesystem::path file;
  std::uint32_t size = 0;  // width and height
  std::vector<std::uint8_t> pixels;
};

// Reads `file` and checks that it holds size × size RGBA pixels.
WindowIconSource read_window_icon(const std::filesystem::path& file, std::uint32_t size);

void write_context_source(const AppSettings& settings, const AssetCollection& assets,
                          const PerfectHashLayout& layout, const WindowIconSource& window_icon,
                          const ContextSourceOptions& options);

}  // namespace quarn::context_gen
