// The shell's own page scripts, embedded from the .js files beside this header
// at build time.
#pragma once

#include <string_view>

namespace quarn::shell::page_scripts {

// A function expression taking the web view's settings object; the bridge
// appends the call.
std::string_view bridge();

// The shell plug-in's link opener: a complete script.
std::string_view link_opener();

}  // namespace quarn::shell::page_scripts
