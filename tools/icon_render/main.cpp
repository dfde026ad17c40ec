// icon_render: draws the application's icon from its SVG source at build time:
// one PNG per size (NxN.png), a Windows icon file holding them in the order
// given (icon.ico), and the window icon's raw RGBA bytes (window-icon.rgba),
// decoded from the very PNG that the icon file holds for that size.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "tools/icon_render/ico_file.h"
#include "tools/icon_render/png_codec.h"
#include "tools/icon_render/svg_raster.h"

namespace {

namespace fs = std::filesystem;
using namespace quarn;
using namespace quarn::icon_render;

// Printed on stderr with exit code 2 whenever the arguments cannot be used.
constexpr const char* kUsage =
    "usage: quarn_icon_render --svg FILE --out-dir DIR --sizes N,N,... --window-icon-size N\n"
    "Writes DIR/NxN.png for each size, DIR/icon.ico (the PNGs in the order given)\n"
    "and DIR/window-icon.rgba (the window icon size, one of the sizes).\n";

// Each comma-separated item must be used up entirely by stoul and lie from 1 to 256. "16x" stops
// after 2 of 3 characters, so it is rejected. An exception sets used to 0, so the same test
// rejects that item too. An empty item such as the middle of "16,,32" gives used 0 and value 0,
// and fails the range check.
Result<std::vector<std::uint32_t>> parse_sizes(std::string_view text) {
  std::vector<std::uint32_t> sizes;
  std::istringstream in{std::string(text)};
  std::string item;
  while (std::getline(in, item, ',')) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
      value = std::stoul(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != item.size() || value < 1 || value > 256) return error("not an icon size from 1 to 256: " + item);
    sizes.push_back(static_cast<std::uint32_t>(value));
  }
  // Reached when the text yields no items at all.
  if (sizes.empty()) return error("no icon sizes");
  return sizes;
}

// Build outputs are rewritten only when they change, so what depends on them
// is not rebuilt for nothing.
Status write_if_changed(const fs::path& path, std::string_view bytes) {
  {
    // A missing file, a failed read or different contents all fall through to the rewrite. Only
    // identical bytes leave the file untouched.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    if (in && (old << in.rdbuf()) && old.str() == bytes) return ok_status();
  }
  // Truncates and rewrites the whole file; a failed flush is reported as a write error.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) return error(path.string() + ": cannot be written");
  return ok_status();
}

// The icon fills its square: a transparent pixel at any size is a fault of the drawing.
Status check_opaque(const RgbaImage& image, const std::string& svg) {
  // Visits only the alpha byte of each 4-byte pixel, so i = 4p + 3. In a 10-wide image, i = 87
  // gives pixel 21, reported as (1, 2).
  for (std::size_t i = 3; i < image.pixels.size(); i += 4) {
    if (image.pixels[i] != 255) {
      const std::size_t pixel = i / 4;
      return error(svg + ": not opaque at " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                   ", pixel (" + std::to_string(pixel % image.width) + ", " + std::to_string(pixel / image.width) +
                   ")");
    }
  }
  return ok_status();
}

// The directory is created and the window size checked before anything is drawn. Each size is then
// rendered, checked for opacity, encoded and written as NxN.png, and its PNG bytes are kept for
// the icon file. The window icon and icon.ico are produced last, from those kept PNGs.
Status render_all(const std::string& svg, const fs::path& out_dir, const std::vector<std::uint32_t>& sizes,
                  std::uint32_t window_icon_size) {
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  if (ec) return error(out_dir.string() + ": cannot be created: " + ec.message());
  // The window icon size must be one of the listed sizes. Otherwise the find_if below would have
  // no entry to return.
  if (std::find(sizes.begin(), sizes.end(), window_icon_size) == sizes.end())
    return error("the window icon size " + std::to_string(window_icon_size) + " is not among the sizes");
  std::vector<IcoEntry> entries;
  for (const std::uint32_t size : sizes) {
    QUARN_TRY(image, render_svg(svg, size));
    if (auto opaque = check_opaque(image, svg); !opaque) return opaque;
    QUARN_TRY(png, encode_png(image));
    const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
    if (auto written = write_if_changed(out_dir / name, png); !written) return written;
    entries.push_back(IcoEntry{size, size, std::move(png)});
  }
  // Cannot reach end(): the check above guarantees the size is listed, and every listed size
  // produced an entry whose width equals it.
  const auto& png = std::find_if(entries.begin(), entries.end(), [&](const IcoEntry& e) {
                      return e.width == window_icon_size;
                    })->png;
  // Decodes the stored PNG instead of reusing the rendered image, so the raw bytes are exactly
  // what icon.ico holds for that size.
  QUARN_TRY(decoded, decode_png({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}));
  // Writes the pixels with no header: 4 × size × size bytes, for example 4096 bytes for size 32.
  if (auto written = write_if_changed(out_dir / "window-icon.rgba",
                                      {reinterpret_cast<const char*>(decoded.pixels.data()), decoded.pixels.size()});
      !written)
    return written;
  // icon.ico keeps the entries in the order the sizes were given.
  return write_if_changed(out_dir / "icon.ico", build_ico(entries));
}

}  // namespace

// Arguments come in flag/value pairs, read two at a time. An unknown flag, or a flag with no value
// after it, prints the usage. A repeated flag keeps its last value.
int main(int argc, char** argv) {
  std::string svg, out_dir, sizes_text, window_icon_text;
  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    std::string* slot = arg == "--svg"                ? &svg
                        : arg == "--out-dir"          ? &out_dir
                        : arg == "--sizes"            ? &sizes_text
                        : arg == "--window-icon-size" ? &window_icon_text
                                                      : nullptr;
    if (!slot || i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    *slot = argv[i + 1];
  }
  // All four options are required, and none may be empty.
  if (svg.empty() || out_dir.empty() || sizes_text.empty() || window_icon_text.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const auto sizes = parse_sizes(sizes_text);
  // The window size goes through the same parser, so it must also lie from 1 to 256. A list such
  // as "16,32" parses but is refused for not holding exactly one value.
  const auto window_icon = parse_sizes(window_icon_text);
  if (!sizes || !window_icon || window_icon->size() != 1) {
    // Once the sizes have parsed, the fault can only be in the window size, so that message is
    // shown instead of a parser error.
    std::fprintf(stderr, "%s\n%s", sizes ? "one window icon size" : sizes.error().c_str(), kUsage);
    return 2;
  }
  // Exit codes: 2 for bad arguments, 1 for a rendering or writing fault, 0 for success.
  if (const Status done = render_all(svg, out_dir, *sizes, window_icon->front()); !done) {
    std::fprintf(stderr, "icon rendering failed: %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
