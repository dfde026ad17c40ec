// Sizes and positions as pages send them: {width, height} or {x, y}, with
// "unit": "logical" (the default, CSS pixels) or "physical" (device pixels).
// Checked here: finite numbers, a size that is not empty, fits the screen and
// a window, a position not far off every screen.
#pragma once

#include <optional>
#include <string_view>

#include "base/result.h"
#include "shell/window/window_geometry.h"
#include "shell/ipc/argument_taker.h"

namespace quarn::shell {

// The largest position a page may ask for, either way from the origin.
inline constexpr std::int64_t kMaxPositionPixels = 1'000'000;

// The largest window side a page may ask for, in either unit: the window
// system keeps sizes in 16-bit fields, and a larger value cannot be given to
// it without being cut down to something else.
inline constexpr std::int64_t kMaxWindowSidePixels = 32'767;

// The size under `key` in physical pixels; `screen` bounds it when given.
Result<PhysicalSize> take_size(const ArgumentTaker& args, std::string_view key, double scale_factor,
                               std::optional<PhysicalSize> screen);
Result<PhysicalPosition> take_position(const ArgumentTaker& args, std::string_view key, double scale_factor);

// Writes {width, height} / {x, y} / a monitor record.
std::string size_json(PhysicalSize size);
std::string position_json(PhysicalPosition position);
std::string monitor_json(const std::optional<Monitor>& monitor);
std::string monitors_json(const std::vector<Monitor>& monitors);

}  // namespace quarn::shell
