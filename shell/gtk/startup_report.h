// With QUARN_REPORT_STARTUP=1 in the environment the shell writes one line to
// standard error when a window is created and when its page finished loading,
// so scripts and benchmarks know when the page is there. Silent otherwise.
#pragma once

#include <string_view>

namespace quarn::shell::gtk {

bool startup_report_enabled();
// "<event>: <label>" or "<event>: <label>: <detail>".
void report_startup(std::string_view event, std::string_view label, std::string_view detail = {});

}  // namespace quarn::shell::gtk
