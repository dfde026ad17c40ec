// See image.h.
#include "shell/groups/image/image.h"

#include <cstring>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/groups/image/image_limits.h"
#include "shell/resources/memory_budget.h"

namespace quarn::shell {

Status check_image_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) {
    return error("image size " + std::to_string(width) + "x" + std::to_string(height) + " is empty");
  }
  // The side checks come first in the ||, so the product is only computed once both sides are
  // within kMaxSide.
  if (width > image_limits::kMaxSide || height > image_limits::kMaxSide ||
      width * height > image_limits::kMaxPixels) {
    return error("image size " + std::to_string(width) + "x" + std::to_string(height) +
                 " is too large: at most " + std::to_string(image_limits::kMaxSide) + " pixels a side and " +
                 std::to_string(image_limits::kMaxPixels) + " pixels in all");
  }
  return ok_status();
}

std::string image_size_text(std::uint64_t width, std::uint64_t height) {
  return "an image of " + std::to_string(width) + "x" + std::to_string(height) + " pixels";
}

// GLib calls the free function when the last reference goes: it runs release(owner), if any, then
// deletes Held, which ends the charge against the budget.
GBytes* counted_bytes(const void* data, std::size_t size, void (*release)(void*), void* owner, MemoryCharge charge) {
  struct Held {
    void (*release)(void*);
    void* owner;
    MemoryCharge charge;
  };
  auto* held = new Held{release, owner, std::move(charge)};
  return g_bytes_new_with_free_func(data, size,
                                    [](gpointer p) {
                                      auto* gone = static_cast<Held*>(p);
                                      if (gone->release != nullptr) gone->release(gone->owner);
                                      delete gone;
                                    },
                                    held);
}

Image Image::adopt(GBytes* rgba, std::uint32_t width, std::uint32_t height) {
  return Image(std::shared_ptr<GBytes>(rgba, g_bytes_unref), width, height);
}

Result<Image> Image::from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (auto fits = check_image_size(width, height); !fits) return std::move(fits).take_error();
  // 64-bit arithmetic: for 50000x50000 the 10,000,000,000 bytes would overflow 32 bits.
  const std::uint64_t expected = std::uint64_t{4} * width * height;
  if (rgba.size() != expected) {
    return error("RGBA data of " + std::to_string(rgba.size()) + " bytes does not match an image of " +
                 std::to_string(width) + "x" + std::to_string(height) + " pixels (" + std::to_string(expected) +
                 " bytes)");
  }
  // The budget is charged before allocating, so a refusal allocates nothing.
  QUARN_TRY(charge, page_memory_budget().charge(expected, image_size_text(width, height)));
  void* pixels = g_malloc(rgba.size());
  std::memcpy(pixels, rgba.data(), rgba.size());
  // The copy is its own owner and g_free releases it once the last reference drops.
  return adopt(counted_bytes(pixels, rgba.size(), g_free, pixels, std::move(charge)), width, height);
}

std::span<const std::uint8_t> Image::rgba() const {
  gsize size = 0;
  const void* data = g_bytes_get_data(pixels_.get(), &size);
  return {static_cast<const std::uint8_t*>(data), size};
}

GdkPixbuf* Image::to_pixbuf() const {
  // The row stride of width * 4 bytes matches the unpadded RGBA layout; the pixbuf refers to the
  // same GBytes.
  return gdk_pixbuf_new_from_bytes(pixels_.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width_),
                                   static_cast<int>(height_), static_cast<int>(width_ * 4));
}

}  // namespace quarn::shell
