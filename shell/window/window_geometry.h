// Window geometry as the shell's groups speak it: physical (device) pixels, and
// the logical (device-independent) pixels a page may use instead, one logical
// pixel being `scale_factor` physical ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn::shell {

struct PhysicalSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct Monitor {
  std::optional<std::string> name;  // the model, where the system knows it
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_area_position;  // without panels and docks
  PhysicalSize work_area_size;
  double scale_factor = 1;
};

enum class PixelUnit { logical, physical };

// A page's value in `unit` as physical pixels (rounded to the nearest).
inline std::int64_t to_physical(double value, PixelUnit unit, double scale_factor) {
  return static_cast<std::int64_t>(std::llround(unit == PixelUnit::logical ? value * scale_factor : value));
}

}  // namespace quarn::shell
