// The shell's own page scripts, embedded from the .js files beside this header
// at build time.
#pragma once

#include <string_view>

namespace quarn::shell::page_scripts {

// Function expressions taking the web view's settings object; the bridge
// appends the call. bridge_world() runs in the bridge's isolated world,
// bridge() in the page's own.
std::string_view bridge_world();
std::string_view bridge();

// The shell plug-in's link opener: a complete script.
std::string_view link_opener();

}  // namespace quarn::shell::page_scripts
