// The window icon: the picture's fixed pixels as the application context holds
// them, and the build's PNGs and Windows icon file that they come from.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/context/app_context.h"

namespace quarn::shell {
namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// QUARN_ICON_PNG_LIST holds the PNG paths separated by '|', in the icon file's order.
std::vector<std::string> split_list(const std::string& list) {
  std::vector<std::string> items;
  std::istringstream in(list);
  for (std::string item; std::getline(in, item, '|');) items.push_back(item);
  return items;
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// Through gdk-pixbuf's own PNG loader, independent of how the build wrote it.
Decoded decode_png(const std::string& png) {
  Decoded out;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  // Without a loader the result stays empty, and the later size checks fail.
  if (!loader) return out;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
    // Only 8-bit images with alpha are copied; anything else leaves rgba empty.
    if (gdk_pixbuf_get_has_alpha(image) && gdk_pixbuf_get_bits_per_sample(image) == 8) {
      out.width = gdk_pixbuf_get_width(image);
      out.height = gdk_pixbuf_get_height(image);
      const guchar* pixels = gdk_pixbuf_read_pixels(image);
      for (int y = 0; y < out.height; ++y) {
        // Rows are copied one at a time because the rowstride may exceed 4 * width with padding.
        const guchar* row = pixels + static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(image);
        out.rgba.insert(out.rgba.end(), row, row + 4 * out.width);
      }
    }
  } else {
    // The loader is closed on a failed write too, before it is released.
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return out;
}

struct IcoImage {
  unsigned width = 0, height = 0, planes = 0, bits = 0;
  std::string png;
};

unsigned le16(const std::string& b, std::size_t at) {
  // Little-endian: the low byte comes first, e.g. bytes 0x20 0x00 give 32.
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
// le32 joins two little-endian halves, the second shifted by 16.
std::size_t le32(const std::string& b, std::size_t at) { return le16(b, at) | std::size_t{le16(b, at + 2)} << 16; }
std::size_t be32(const std::string& b, std::size_t at) {
  // PNG stores its numbers big-endian, high byte first.
  return std::size_t{static_cast<unsigned char>(b[at])} << 24 | std::size_t{static_cast<unsigned char>(b[at + 1])} << 16 |
         std::size_t{static_cast<unsigned char>(b[at + 2])} << 8 | static_cast<unsigned char>(b[at + 3]);
}

// The icon directory and its images; an entry that points outside the file fails the test.
std::vector<IcoImage> read_ico(const std::string& file) {
  std::vector<IcoImage> images;
  // The icon header is 6 bytes: reserved 0, type 1 for icons, then the image count at offset 4.
  if (file.size() < 6 || le16(file, 0) != 0 || le16(file, 2) != 1) {
    ADD_FAILURE() << "not an icon file";
    return images;
  }
  const unsigned count = le16(file, 4);
  for (unsigned i = 0; i < count; ++i) {
    // Directory entries are 16 bytes each and follow the 6-byte header.
    const std::size_t at = 6 + 16 * std::size_t{i};
    if (at + 16 > file.size()) {
      ADD_FAILURE() << "directory entry " << i << " past the end";
      break;
    }
    // Each entry holds the image size at +8 and its offset at +12.
    const std::size_t size = le32(file, at + 8), offset = le32(file, at + 12);
    // Comparing size with file.size() - offset, after checking offset, avoids adding offset and
    // size.
    if (offset > file.size() || size > file.size() - offset) {
      ADD_FAILURE() << "image " << i << " past the end";
      break;
    }
    // A width or height byte of 0 stands for 256.
    const auto dimension = [](unsigned char byte) { return byte == 0 ? 256u : unsigned{byte}; };
    images.push_back({dimension(static_cast<unsigned char>(file[at])), dimension(static_cast<unsigned char>(file[at + 1])),
                      le16(file, at + 4), le16(file, at + 6), file.substr(offset, size)});
  }
  return images;
}

TEST(WindowIcon, TheContextRefersToThe32By32PixelsInPlace) {
  AppContext a, b;
  build_app_context(&a);
  build_app_context(&b);
  ASSERT_TRUE(a.default_window_icon.has_value());
  // 32 x 32 pixels of 4 bytes each give the 4096 bytes.
  EXPECT_EQ(a.default_window_icon->width, 32u);
  EXPECT_EQ(a.default_window_icon->height, 32u);
  EXPECT_EQ(a.default_window_icon->rgba.size(), 4096u);
  // Equal pointers across two builds show the pixels are referenced in place.
  EXPECT_EQ(a.default_window_icon->rgba.data(), b.default_window_icon->rgba.data());
}

TEST(WindowIcon, CornersHoldTheirColoursAndEveryPixelIsOpaque) {
  AppContext c;
  build_app_context(&c);
  ASSERT_TRUE(c.default_window_icon.has_value());
  const auto rgba = c.default_window_icon->rgba;
  ASSERT_EQ(rgba.size(), 4096u);
  struct Corner {
    int x, y;
    std::uint8_t r, g, b;
  };
  for (const Corner& k : {Corner{0, 0, 246, 246, 246}, Corner{0, 31, 62, 105, 179}, Corner{31, 31, 55, 92, 157}}) {
    // Pixels are stored row by row, 4 bytes each: (0, 31) lies at 4 * (32 * 31 + 0) = 3968.
    const std::size_t at = 4 * (32 * static_cast<std::size_t>(k.y) + k.x);
    EXPECT_EQ((std::vector<int>{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]}),
              (std::vector<int>{k.r, k.g, k.b, 255}))
        << "pixel (" << k.x << ", " << k.y << ")";
  }
  // Alpha is every fourth byte, starting at index 3.
  for (std::size_t i = 3; i < rgba.size(); i += 4) ASSERT_EQ(rgba[i], 255) << "alpha of pixel " << i / 4;
}

TEST(WindowIcon, TheIconFileHoldsTheSixPngsInOrderAndItsFirstIsTheContextIcon) {
  // 32 comes first, the window icon size, followed by the remaining sizes.
  const std::vector<unsigned> sizes{32, 16, 24, 48, 64, 256};
  const std::vector<std::string> png_files = split_list(QUARN_ICON_PNG_LIST);
  ASSERT_EQ(png_files.size(), sizes.size());
  const std::vector<IcoImage> images = read_ico(read_file(QUARN_ICON_ICO));
  ASSERT_EQ(images.size(), sizes.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const IcoImage& image = images[i];
    SCOPED_TRACE("image " + std::to_string(i + 1) + ", " + std::to_string(sizes[i]) + " pixels");
    EXPECT_EQ(image.width, sizes[i]);
    EXPECT_EQ(image.height, sizes[i]);
    EXPECT_EQ(image.planes, 1u);
    EXPECT_EQ(image.bits, 32u);
    // The icon file embeds each rendered PNG byte for byte.
    EXPECT_EQ(image.png, read_file(png_files[i])) << png_files[i];
    // A PNG whose IHDR says this size, bit depth 8 and colour type 6 (RGBA).
    ASSERT_GE(image.png.size(), 26u);
    // The 8-byte signature, then the IHDR type at 12, width at 16, height at 20, bit depth at 24
    // and colour type at 25.
    EXPECT_EQ(image.png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(image.png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(image.png, 16), sizes[i]);
    EXPECT_EQ(be32(image.png, 20), sizes[i]);
    EXPECT_EQ(image.png[24], 8);
    EXPECT_EQ(image.png[25], 6);
    const Decoded decoded = decode_png(image.png);
    // Decoded size is 4 * n * n, e.g. 262144 bytes for 256.
    ASSERT_EQ(decoded.rgba.size(), std::size_t{4} * sizes[i] * sizes[i]);
    for (std::size_t a = 3; a < decoded.rgba.size(); a += 4) ASSERT_EQ(decoded.rgba[a], 255) << "pixel " << a / 4;
  }
  AppContext c;
  build_app_context(&c);
  ASSERT_TRUE(c.default_window_icon.has_value());
  const Decoded first = decode_png(images[0].png);
  const auto context_bytes = c.default_window_icon->rgba;
  // The context's pixels equal the decoded first image, the 32-pixel PNG.
  EXPECT_TRUE(first.rgba == std::vector<std::uint8_t>(context_bytes.begin(), context_bytes.end()));
}

}  // namespace
}  // namespace quarn::shell
