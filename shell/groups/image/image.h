// An image the shell holds for pages, menus and tray icons: straight RGBA pixels,
// 8 bits per channel, rows top to bottom with no padding. Immutable; copies share
// the pixels and may be used from any thread. The pixels count against the
// memory budget for pages' data for as long as anything holds them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/result.h"

typedef struct _GBytes GBytes;
typedef struct _GdkPixbuf GdkPixbuf;

namespace quarn::shell {

class MemoryCharge;

class Image {
 public:
  // Takes over one reference on `rgba`, which holds exactly 4 * width * height bytes.
  static Image adopt(GBytes* rgba, std::uint32_t width, std::uint32_t height);
  // Checks the length (4 * width * height), the image limits and the memory
  // budget, then copies.
  static Result<Image> from_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::span<const std::uint8_t> rgba() const;
  // The pixels as a GLib byte buffer, borrowed: ref it to keep it.
  GBytes* bytes() const { return pixels_.get(); }
  // A new pixbuf over the same pixels (no copy); the caller owns the reference.
  GdkPixbuf* to_pixbuf() const;

 private:
  Image(std::shared_ptr<GBytes> pixels, std::uint32_t width, std::uint32_t height)
      : pixels_(std::move(pixels)), width_(width), height_(height) {}

  std::shared_ptr<GBytes> pixels_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// Fails with the text the page sees when a width and height are not those of an
// image the shell accepts: zero, or beyond the image limits.
Status check_image_size(std::uint64_t width, std::uint64_t height);

// "an image of 16384x4096 pixels", for the memory budget's refusals.
std::string image_size_text(std::uint64_t width, std::uint64_t height);

// `size` bytes at `data`, which `release(owner)` frees, as a GLib byte buffer
// that also holds `charge`, their count against the memory budget, until the
// last reference to it goes.
GBytes* counted_bytes(const void* data, std::size_t size, void (*release)(void*), void* owner, MemoryCharge charge);

}  // namespace quarn::shell
