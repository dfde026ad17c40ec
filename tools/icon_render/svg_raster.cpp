// See svg_raster.h. cairo draws premultiplied ARGB in native byte order; the
// image is converted to straight RGBA.
#include "tools/icon_render/svg_raster.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <optional>

namespace quarn::icon_render {
namespace {

// Divides with rounding to nearest by adding alpha / 2: channel 64 at alpha 128 gives (16320 + 64)
// / 128 = 128. A fully transparent pixel gets colour 0.
std::uint8_t unpremultiply(std::uint32_t channel, std::uint32_t alpha) {
  return alpha == 0 ? 0 : static_cast<std::uint8_t>((channel * 255 + alpha / 2) / alpha);
}

// The flush makes pending drawing visible in the data. Each pixel is read as one native uint32, so
// the shifts pick A, R, G, B whatever the byte order. Rows are addressed by stride, which may
// exceed 4 × size.
RgbaImage straight_rgba(cairo_surface_t* surface, std::uint32_t size) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  RgbaImage image{size, size, std::vector<std::uint8_t>(std::size_t{4} * size * size)};
  for (std::uint32_t y = 0; y < size; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(stride) * y);
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint32_t argb = row[x];
      const std::uint32_t a = argb >> 24;
      std::uint8_t* out = &image.pixels[std::size_t{4} * (std::size_t{size} * y + x)];
      out[0] = unpremultiply((argb >> 16) & 0xff, a);
      out[1] = unpremultiply((argb >> 8) & 0xff, a);
      out[2] = unpremultiply(argb & 0xff, a);
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return image;
}

}  // namespace

// Renders into a size × size ARGB32 surface, with the viewport covering the whole surface. Every
// exit after the handle is created releases the handle, the surface and any GError.
Result<RgbaImage> render_svg(const std::string& svg_path, std::uint32_t size) {
  GError* failure = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(svg_path.c_str(), &failure);
  if (!handle) {
    std::string text = svg_path + ": " + (failure ? failure->message : "cannot be read");
    g_clear_error(&failure);
    return error(std::move(text));
  }
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size), static_cast<int>(size));
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
  const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &failure);
  // Either failure is reported: rsvg's GError when it set one, else the surface's cairo status
  // text.
  cairo_destroy(cr);
  std::optional<std::string> fault;
  if (!drawn || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    // The message is copied into a std::string here, before g_clear_error below frees the GError
    // it came from.
    fault = svg_path + ": cannot be drawn at " + std::to_string(size) + " pixels: " +
            (failure ? failure->message : cairo_status_to_string(cairo_surface_status(surface)));
  }
  RgbaImage image;
  // Conversion runs only on a successful draw. The cleanup below then runs on both paths before
  // returning.
  if (!fault) image = straight_rgba(surface, size);
  g_clear_error(&failure);
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  if (fault) return error(std::move(*fault));
  return image;
}

}  // namespace quarn::icon_render
