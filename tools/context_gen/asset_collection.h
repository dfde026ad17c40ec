// The UI build folder as table entries: key, compressed stream, script hash.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn::context_gen {

// The brotli settings of every stored stream: the window is fixed by the
// table's format; quality 9 is the best of the fast levels (10 and 11 take
// minutes on a multi-megabyte source map for a few per cent).
inline constexpr int kBrotliWindowBits = 22;
inline constexpr int kBrotliQuality = 9;

struct CollectedAsset {
  std::string key;  // "/" + path relative to the folder, "/" between folders
  std::uintmax_t size = 0;
  std::vector<std::uint8_t> stored;  // brotli stream
};

struct AssetCollection {
  std::vector<CollectedAsset> assets;      // sorted by key bytes
  std::vector<std::string> script_hashes;  // "'sha256-<base64>'" of each ".js", by key
};

// Reads every regular file below `folder` (named `display_name` in errors).
AssetCollection collect_assets(const std::filesystem::path& folder, const std::string& display_name);

}  // namespace quarn::context_gen
