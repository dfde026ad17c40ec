// See png_codec.h.
#include "tools/icon_render/png_codec.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>

namespace quarn::icon_render {
namespace {

// Adds the GError message, when there is one, to the description. It then clears the error through
// the reference, leaving the caller's pointer null.
Error pixbuf_error(const char* what, GError*& failure) {
  Error e{std::string(what) + (failure ? std::string(": ") + failure->message : std::string())};
  g_clear_error(&failure);
  return e;
}

}  // namespace

// The pixbuf wraps the image's own bytes without copying, with a row stride of width × 4 to match
// RgbaImage. It has no destroy function, so the pixels stay owned by image, which outlives the
// pixbuf because it is unreferenced just below.
Result<std::string> encode_png(const RgbaImage& image) {
  // A pixbuf with alpha is saved as colour type 6 even when every pixel is
  // opaque (cairo's own writer would drop the alpha channel then).
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(image.width), static_cast<int>(image.height),
                                               static_cast<int>(image.width * 4), nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* failure = nullptr;
  const gboolean saved =
      gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", &failure, "compression", "9", nullptr);
  g_object_unref(pixbuf);
  if (!saved) return pixbuf_error("cannot encode a PNG", failure);
  // Copies the glib-allocated buffer into a std::string, then frees it with g_free.
  std::string png(buffer, length);
  g_free(buffer);
  return png;
}

Result<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  GError* failure = nullptr;
  // A loader fixed to the PNG type, so other formats are not sniffed.
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &failure);
  if (!loader) return pixbuf_error("no PNG decoder", failure);
  // Closing the loader finishes the decode. The && skips the close when the write already failed,
  // and either failure fills failure.
  const bool read = gdk_pixbuf_loader_write(loader, png.data(), png.size(), &failure) &&
                    gdk_pixbuf_loader_close(loader, &failure);
  if (!read) {
    g_object_unref(loader);
    return pixbuf_error("cannot decode a PNG", failure);
  }
  GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
  // A PNG without alpha gets an added channel; with substitution off, every pixel becomes fully
  // opaque. Both branches leave rgba as an owned reference, released below.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(decoded) ? GDK_PIXBUF(g_object_ref(decoded))
                                                      : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  image.pixels.resize(std::size_t{4} * image.width * image.height);
  const guchar* data = gdk_pixbuf_read_pixels(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  // Copies row by row because the pixbuf's row stride may be wider than 4 × width, while RgbaImage
  // rows have no gaps.
  for (std::uint32_t y = 0; y < image.height; ++y)
    std::memcpy(&image.pixels[std::size_t{4} * image.width * y], data + static_cast<std::size_t>(stride) * y,
                std::size_t{4} * image.width);
  g_object_unref(rgba);
  g_object_unref(loader);
  return image;
}

}  // namespace quarn::icon_render
