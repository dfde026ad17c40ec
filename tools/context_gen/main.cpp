// context_gen: generates the application context's source from the readable
// configuration under host/ and the UI build folder. Runs at build time; any
// fault in its inputs fails the build with the file and the fault named.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "tools/context_gen/app_settings.h"
#include "tools/context_gen/asset_collection.h"
#include "tools/context_gen/context_source.h"
#include "tools/context_gen/generation_error.h"
#include "tools/context_gen/perfect_hash_layout.h"

namespace {

// Printed for any malformed command line, with exit code 2.
constexpr const char* kUsage =
    "usage: quarn_context_gen --source-root DIR --config FILE --package FILE\n"
    "                         --window-icon RGBA_FILE --window-icon-size N --out-dir DIR\n"
    "FILE paths are relative to the source root; the UI build folder is the\n"
    "configuration's build.frontendDist, relative to the configuration's folder.\n"
    "RGBA_FILE holds the N x N default window icon as raw RGBA bytes.\n";

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace quarn::context_gen;
  std::string root, config, package, out_dir, window_icon, window_icon_size;
  ContextSourceOptions options;
  // Arguments come in flag-value pairs. A flag that ends the line without its value, or an unknown
  // flag, prints the usage text; a repeated flag keeps its last value.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    const std::string value = argv[++i];
    if (arg == "--source-root") root = value;
    else if (arg == "--config") config = value;
    else if (arg == "--package") package = value;
    else if (arg == "--out-dir") out_dir = value;
    else if (arg == "--window-icon") window_icon = value;
    else if (arg == "--window-icon-size") window_icon_size = value;
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // Every option is required. The icon size may have at most four decimal digits, so stoul below
  // cannot overflow and the value, at most 9999, fits in uint32_t.
  if (root.empty() || config.empty() || package.empty() || out_dir.empty() || window_icon.empty() ||
      window_icon_size.empty() || window_icon_size.find_first_not_of("0123456789") != std::string::npos ||
      window_icon_size.size() > 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    // The configuration and package paths are joined to the source root for reading, while their
    // unjoined forms name them in errors.
    const AppSettings settings =
        read_app_settings((fs::path(root) / config).string(), config, (fs::path(root) / package).string(), package);
    // The UI folder is relative to the configuration's folder: config "host/app-config.json" with
    // frontendDist "../ui/dist" gives "ui/dist", which is then read below the source root.
    const fs::path dist_shown = (fs::path(config).parent_path() / settings.frontend_dist).lexically_normal();
    const AssetCollection assets = collect_assets(fs::path(root) / dist_shown, dist_shown.generic_string());
    std::vector<std::string> keys;
    for (const auto& a : assets.assets) keys.push_back(a.key);
    // The layout is built over the keys in the collection's sorted order, so its key indices refer
    // to that order.
    const PerfectHashLayout layout = layout_perfect_hash(keys);
    const WindowIconSource icon =
        read_window_icon(window_icon, static_cast<std::uint32_t>(std::stoul(window_icon_size)));
    options.out_dir = out_dir;
    write_context_source(settings, assets, layout, icon, options);
  } catch (const GenerationError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "context generation failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
