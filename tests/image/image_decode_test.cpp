// Decoding image files into RGBA: the formats the shell admits, broken and
// hostile files, and images made from raw pixels.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shell/groups/image/image_decoder.h"

namespace quarn::shell {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 4x3 picture whose every pixel differs, alpha included.
Bytes sample_rgba(bool with_alpha) {
  // Row by row, 4 bytes per pixel in R, G, B, A order; without alpha the fourth byte is 255, so
  // the same list is the expected output for opaque formats.
  Bytes rgba;
  for (std::uint8_t y = 0; y < 3; ++y) {
    for (std::uint8_t x = 0; x < 4; ++x) {
      rgba.insert(rgba.end(), {static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(80 * y),
                               static_cast<std::uint8_t>(200 - 10 * x), with_alpha ? static_cast<std::uint8_t>(60 + 50 * y) : std::uint8_t{255}});
    }
  }
  return rgba;
}

Bytes encode(const Bytes& rgba, int width, int height, bool with_alpha, const char* type) {
  // Copies the 4-byte source pixels into the pixbuf's rows, keeping only 3 channels when there is
  // no alpha and stepping each row by the pixbuf's own rowstride, then saves the pixbuf in the
  // named format.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, with_alpha, 8, width, height);
  const int channels = with_alpha ? 4 : 3;
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) pixels[y * stride + x * channels + c] = rgba[(y * width + x) * 4 + c];
    }
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  // A failed save is reported here with the format name; the returned bytes are then empty.
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr)) << type;
  Bytes out(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

Bytes flat_rgba(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Bytes rgba;
  for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
  return rgba;
}

// A GIF of 2x2 frames, one colour each (palette red, green, blue, white),
// written with 3-bit codes and a clear code after every two.
Bytes gif_of_frames(const std::vector<std::uint8_t>& colours, std::uint16_t screen = 2, std::uint16_t frame = 2) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', static_cast<std::uint8_t>(screen), static_cast<std::uint8_t>(screen >> 8),
               static_cast<std::uint8_t>(screen), static_cast<std::uint8_t>(screen >> 8), 0xf1, 0, 0,
               255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  for (std::uint8_t colour : colours) {
    gif.insert(gif.end(), {0x2c, 0, 0, 0, 0, static_cast<std::uint8_t>(frame), static_cast<std::uint8_t>(frame >> 8),
                           static_cast<std::uint8_t>(frame), static_cast<std::uint8_t>(frame >> 8), 0, 2});
    // Each frame's LZW stream is 4, c, c, 4, c, c, 4, 5: four pixel codes, split into pairs by
    // clear codes, then an end code. 8 codes of 3 bits give 24 bits, so (24+7)/8 = 3 bytes.
    std::vector<int> codes = {4};
    for (int i = 0; i < 4; i += 2) codes.insert(codes.end(), {colour, colour, 4});
    codes.push_back(5);
    Bytes data((codes.size() * 3 + 7) / 8, 0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
      for (int bit = 0; bit < 3; ++bit) {
        // Codes are packed low bit first, with each bit going into byte (i*3+bit)/8 at position
        // (i*3+bit)%8; for example code 1 (bits 3 to 5) begins at bit 3 of byte 0.
        if ((codes[i] >> bit) & 1) data[(i * 3 + bit) / 8] |= static_cast<std::uint8_t>(1 << ((i * 3 + bit) % 8));
      }
    }
    // The data is written as one sub-block, a length byte followed by the bytes, and closed by a
    // zero-length block.
    gif.push_back(static_cast<std::uint8_t>(data.size()));
    gif.insert(gif.end(), data.begin(), data.end());
    gif.push_back(0);
  }
  gif.push_back(0x3b);
  return gif;
}

// The bitwise CRC-32 that PNG uses: reflected polynomial, starting from all ones and inverted at
// the end.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only after a 1 is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void put_be32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void put_le32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Files whose headers declare a size far beyond the limits, over valid bodies.
Bytes png_declaring(std::uint32_t width, std::uint32_t height) {
  // Overwrites the width and height in the IHDR chunk (bytes 16 and 20, big-endian), then
  // recomputes the chunk's CRC over its type and 13 data bytes (offset 12, length 17), so the file
  // passes the CRC check and fails only on size.
  Bytes png = encode(sample_rgba(true), 4, 3, true, "png");
  put_be32(png, 16, width);
  put_be32(png, 20, height);
  put_be32(png, 29, crc32(png.data() + 12, 17));
  return png;
}

Bytes jpeg_declaring(std::uint16_t width, std::uint16_t height) {
  Bytes jpeg = encode(flat_rgba(8, 8, 10, 20, 30), 8, 8, false, "jpeg");
  // Finds the first baseline or progressive frame header (FF C0 or FF C2), whose height and width
  // are big-endian 16-bit values at offsets 5 and 7 from the marker.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && (jpeg[i + 1] == 0xc0 || jpeg[i + 1] == 0xc2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

Bytes bmp_declaring(std::uint32_t width, std::uint32_t height) {
  Bytes bmp = encode(sample_rgba(false), 4, 3, false, "bmp");
  // In BMP the width and height are little-endian 32-bit values at offsets 18 and 22.
  put_le32(bmp, 18, width);
  put_le32(bmp, 22, height);
  return bmp;
}

// A TIFF whose ImageWidth and ImageLength tags say `side`, over a 4x3 body.
Bytes tiff_declaring(std::uint16_t side) {
  Bytes tiff = encode(sample_rgba(false), 4, 3, false, "tiff");
  // The first byte tells the byte order ('I' little-endian, otherwise big), and every read and
  // write below follows it.
  const bool little = tiff[0] == 'I';
  const auto read16 = [&](std::size_t at) {
    return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
  };
  const auto read32 = [&](std::size_t at) {
    return little ? static_cast<std::size_t>(read16(at) | read16(at + 2) << 16)
                  : static_cast<std::size_t>(read16(at) << 16 | read16(at + 2));
  };
  // The offset of the first IFD sits at byte 4; it starts with a 16-bit entry count, followed by
  // 12-byte entries.
  const std::size_t ifd = read32(4);
  for (int entry = 0; entry < read16(ifd); ++entry) {
    const std::size_t at = ifd + 2 + 12 * static_cast<std::size_t>(entry);
    const int tag = read16(at);
    if (tag != 256 && tag != 257) continue;
    // A SHORT or a LONG, in the file's byte order.
    const bool is_short = read16(at + 2) == 3;
    const std::uint32_t value = side;
    if (little) {
      tiff[at + 8] = static_cast<std::uint8_t>(value);
      tiff[at + 9] = static_cast<std::uint8_t>(value >> 8);
      // In little-endian order a LONG keeps its low bytes first, so its upper two bytes are
      // cleared; a big-endian SHORT sits in the first two bytes of the value field.
      if (!is_short) tiff[at + 10] = tiff[at + 11] = 0;
    } else if (is_short) {
      tiff[at + 8] = static_cast<std::uint8_t>(value >> 8);
      tiff[at + 9] = static_cast<std::uint8_t>(value);
    } else {
      put_be32(tiff, at + 8, value);
    }
  }
  return tiff;
}

struct DecodeCase {
  const char* name;
  Bytes file;
  std::uint32_t width, height;
  // Empty marks a lossy case: each pixel is then checked against 200, 100, 50 within 4, and alpha
  // must be exactly 255.
  Bytes rgba;  // empty: compared with the tolerance of a lossy format to `flat`
};

TEST(ImageDecode, AdmittedFormatsGiveTheirPixelsAsRgba) {
  const Bytes with_alpha = sample_rgba(true);
  const Bytes opaque = sample_rgba(false);
  const std::vector<DecodeCase> cases = {
      {"png with alpha", encode(with_alpha, 4, 3, true, "png"), 4, 3, with_alpha},
      {"png without alpha", encode(opaque, 4, 3, false, "png"), 4, 3, opaque},
      {"ico", encode(with_alpha, 4, 3, true, "ico"), 4, 3, with_alpha},
      {"bmp", encode(opaque, 4, 3, false, "bmp"), 4, 3, opaque},
      // gdk-pixbuf writes TIFF with premultiplied alpha: an opaque one round-trips.
      {"tiff", encode(opaque, 4, 3, false, "tiff"), 4, 3, opaque},
      {"gif, first frame of two", gif_of_frames({0, 2}), 2, 2, flat_rgba(2, 2, 255, 0, 0)},
      {"jpeg", encode(flat_rgba(16, 8, 200, 100, 50), 16, 8, false, "jpeg"), 16, 8, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_image(c.file);
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width(), c.width);
    EXPECT_EQ(image->height(), c.height);
    const auto pixels = image->rgba();
    // Output is always tightly packed RGBA, 4 bytes per pixel, whatever channels the file had.
    ASSERT_EQ(pixels.size(), std::size_t{4} * c.width * c.height);
    if (!c.rgba.empty()) {
      EXPECT_EQ(Bytes(pixels.begin(), pixels.end()), c.rgba);
    } else {
      for (std::size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_NEAR(pixels[i], 200, 4);
        EXPECT_NEAR(pixels[i + 1], 100, 4);
        EXPECT_NEAR(pixels[i + 2], 50, 4);
        EXPECT_EQ(pixels[i + 3], 255);
      }
    }
  }
}

TEST(ImageDecode, BrokenHostileAndForeignFilesEndInAnErrorText) {
  const Bytes png = encode(sample_rgba(true), 4, 3, true, "png");
  const std::string xpm = "/* XPM */\nstatic char *x[] = {\"60000 60000 1 1\", \"a c #ff0000\"};\n";
  struct Refusal {
    const char* name;
    Bytes file;
    std::string starts_with;
  };
  // Only the start of each error is compared; for example a truncated PNG must begin with "invalid
  // image data: " followed by the decoder's own text.
  const std::vector<Refusal> cases = {
      {"empty", {}, "image data is empty"},
      {"truncated png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)), "invalid image data: "},
      {"png declaring 100000x100000", png_declaring(100000, 100000), "image size 100000x100000 is too large"},
      {"png declaring 20000x1", png_declaring(20000, 1), "image size 20000x1 is too large"},
      {"jpeg declaring 60000x60000", jpeg_declaring(60000, 60000), "image size 60000x60000 is too large"},
      {"bmp declaring 100000x100000", bmp_declaring(100000, 100000), "image size 100000x100000 is too large"},
      {"tiff declaring 20000x20000", tiff_declaring(20000), "image size 20000x20000 is too large"},
      {"gif screen of 65535x65535", gif_of_frames({1}, 65535, 2), "image size 65535x65535 is too large"},
      {"gif frame of 65535x65535", gif_of_frames({1}, 2, 65535), "image size 65535x65535 is too large"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "image format not recognised"},
      {"xpm, whose loader allocates before it checks", Bytes(xpm.begin(), xpm.end()),
       "image format \"xpm\" is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = decode_image(c.file);
    ASSERT_FALSE(image);
    // On a mismatch, the full error text is printed.
    EXPECT_EQ(image.error().substr(0, c.starts_with.size()), c.starts_with) << image.error();
  }
}

TEST(ImageDecode, GifGivesItsFirstFrameAlone) {
  // The frames after the first are never read, however many there are.
  std::vector<std::uint8_t> colours(400, 1);
  auto image = decode_image(gif_of_frames(colours));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(Bytes(image->rgba().begin(), image->rgba().end()), flat_rgba(2, 2, 0, 255, 0));
}

TEST(ImageFromRgba, ChecksLengthAndSize) {
  const Bytes rgba = sample_rgba(true);
  auto image = Image::from_rgba(rgba, 4, 3);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(Bytes(image->rgba().begin(), image->rgba().end()), rgba);

  // 4x3 pixels need 48 bytes; one byte short is refused, with both lengths in the message.
  auto short_data = Image::from_rgba(std::span(rgba).first(47), 4, 3);
  ASSERT_FALSE(short_data);
  EXPECT_EQ(short_data.error(), "RGBA data of 47 bytes does not match an image of 4x3 pixels (48 bytes)");
  // A zero width is refused as empty before any length is compared.
  auto empty = Image::from_rgba({}, 0, 3);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "image size 0x3 is empty");
  // The size is checked before the length: 4 * w * h would overflow 32 bits.
  auto huge = Image::from_rgba(rgba, 65536, 65536);
  ASSERT_FALSE(huge);
  // Only the first 34 characters are compared, so whatever follows "too larg" is left open.
  EXPECT_EQ(huge.error().substr(0, 34), "image size 65536x65536 is too larg");
}

}  // namespace
}  // namespace quarn::shell
