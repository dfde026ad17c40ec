// See image_decoder.h. gdk-pixbuf decodes; we choose the loader ourselves and
// stop it from its "size-prepared" signal, which every loader we admit emits
// before it allocates the pixels (setting the size to 0x0 makes it give up):
// there the size is checked against the image limits and the decoding's
// memory charged to the budget for pages' data. Loaders that allocate first
// (XPM, XBM, ICNS...) and vector formats are not admitted.
#include "shell/groups/image/image_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "shell/groups/image/gif_first_frame.h"
#include "shell/groups/image/image_limits.h"
#include "shell/resources/memory_budget.h"

namespace quarn::shell {
namespace {

// gdk-pixbuf sniffs at most this many leading bytes to choose a loader.
constexpr std::size_t kSniffBytes = 4096;

constexpr std::array<std::string_view, 6> kAdmittedFormats = {"png", "jpeg", "gif", "bmp", "ico", "tiff"};

bool admitted(std::string_view format) {
  return std::find(kAdmittedFormats.begin(), kAdmittedFormats.end(), format) != kAdmittedFormats.end();
}

// The format whose MIME types include the sniffed content type of `bytes`.
GdkPixbufFormat* sniff_format(std::span<const std::uint8_t> bytes) {
  gchar* content_type = g_content_type_guess(nullptr, bytes.data(), std::min(bytes.size(), kSniffBytes), nullptr);
  GdkPixbufFormat* found = nullptr;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item != nullptr && found == nullptr; item = item->next) {
    auto* format = static_cast<GdkPixbufFormat*>(item->data);
    gchar** mime_types = gdk_pixbuf_format_get_mime_types(format);
    for (gchar** mime = mime_types; mime != nullptr && *mime != nullptr; ++mime) {
      if (g_content_type_equals(content_type, *mime)) {
        found = format;
        break;
      }
    }
    g_strfreev(mime_types);
  }
  g_slist_free(formats);
  g_free(content_type);
  return found;
}

struct SizeGuard {
  std::uint64_t bytes_per_pixel = image_limits::kDecodingBytesPerPixel;
  std::optional<Error> refused;
  MemoryCharge charge;  // what decoding holds, then what the image keeps
};

void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* guard = static_cast<SizeGuard*>(data);
  const auto w = static_cast<std::uint64_t>(std::max(width, 0));
  const auto h = static_cast<std::uint64_t>(std::max(height, 0));
  auto fits = check_image_size(w, h);
  if (fits) fits = guard->charge.grow_to(guard->bytes_per_pixel * w * h, image_size_text(w, h));
  if (!fits && !guard->refused) {
    guard->refused = std::move(fits).take_error();
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

// The loader's pixels as straight RGBA without padding, shared when they already
// are, converted otherwise; the image's pixels take their part of `decoding`.
Image to_rgba(GdkPixbuf* pixbuf, MemoryCharge& decoding) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const std::size_t row_bytes = std::size_t{4} * static_cast<std::size_t>(width);
  const std::size_t size = row_bytes * static_cast<std::size_t>(height);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  if (channels == 4 && static_cast<std::size_t>(stride) == row_bytes) {
    GBytes* shared = counted_bytes(pixels, size, g_object_unref, g_object_ref(pixbuf), decoding.split(size));
    return Image::adopt(shared, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  }
  auto* out = static_cast<guint8*>(g_malloc(size));
  for (int y = 0; y < height; ++y) {
    const guint8* from = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    guint8* to = out + static_cast<std::size_t>(y) * row_bytes;
    if (channels == 4) {
      std::memcpy(to, from, row_bytes);
      continue;
    }
    for (int x = 0; x < width; ++x, from += channels, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  return Image::adopt(counted_bytes(out, size, g_free, out, decoding.split(size)), static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(height));
}

}  // namespace

Result<Image> decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return error("image data is empty");
  if (bytes.size() > image_limits::kMaxEncodedBytes) {
    return error("image data of " + std::to_string(bytes.size()) + " bytes is too large: at most " +
                 std::to_string(image_limits::kMaxEncodedBytes) + " bytes");
  }
  GdkPixbufFormat* format = sniff_format(bytes);
  if (format == nullptr) return error("image format not recognised");
  gchar* name = gdk_pixbuf_format_get_name(format);
  const std::string format_name = name != nullptr ? name : "";
  g_free(name);
  if (!admitted(format_name)) return error("image format \"" + format_name + "\" is not supported");

  // What the loader reads: a GIF up to the end of its first frame, then its trailer.
  static constexpr std::uint8_t kGifTrailer[] = {0x3b};
  std::span<const std::uint8_t> input = bytes;
  std::span<const std::uint8_t> ending;
  if (format_name == "gif") {
    if (const auto frame = gif_first_frame(bytes)) {
      if (auto fits = check_image_size(frame->width, frame->height); !fits) return std::move(fits).take_error();
      input = bytes.first(frame->prefix_bytes);
      ending = kGifTrailer;
    }
  }

  GError* failure = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format_name.c_str(), &failure);
  if (loader == nullptr) {
    std::string text = "image format \"" + format_name + "\" cannot be decoded: " + failure->message;
    g_error_free(failure);
    return error(std::move(text));
  }
  SizeGuard guard;
  if (format_name == "jpeg") guard.bytes_per_pixel = image_limits::kJpegDecodingBytesPerPixel;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &guard);
  bool decoded = gdk_pixbuf_loader_write(loader, input.data(), input.size(), &failure) != FALSE;
  if (decoded && !ending.empty()) {
    decoded = gdk_pixbuf_loader_write(loader, ending.data(), ending.size(), &failure) != FALSE;
  }
  // Close in every case: a loader left open complains when it is finalised.
  decoded = gdk_pixbuf_loader_close(loader, decoded ? &failure : nullptr) != FALSE && decoded;
  GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;

  Result<Image> result = error("invalid image data");
  if (guard.refused) {
    result = std::move(*guard.refused);
  } else if (pixbuf != nullptr && gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 &&
             gdk_pixbuf_get_colorspace(pixbuf) == GDK_COLORSPACE_RGB) {
    // Every admitted loader reports its size first; this covers one that did not.
    const auto width = static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf));
    auto counted = guard.charge.grow_to(4 * width * height, image_size_text(width, height));
    result = counted ? Result<Image>(to_rgba(pixbuf, guard.charge)) : Result<Image>(std::move(counted).take_error());
  } else if (failure != nullptr) {
    result = error(std::string("invalid image data: ") + failure->message);
  }
  g_clear_error(&failure);
  g_object_unref(loader);
  return result;
}

}  // namespace quarn::shell
