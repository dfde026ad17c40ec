// The shell's own page scripts, embedded from the .js files beside this header
// at build time.
#pragma once

#include <span>
#include <string_view>

namespace quarn::shell::page_scripts {

// Function expressions taking the web view's settings object; the bridge
// appends the call. bridge_world() runs in the bridge's isolated world,
// bridge() in the page's own.
std::string_view bridge_world();
std::string_view bridge();

// The shell plug-in's link opener: a complete script.
std::string_view link_opener();

// The five global API scripts, in order: core, fs, process, shell, updater.
// Back to back in read-only data, each ending with one line feed.
std::span<const std::string_view> global_api_scripts();

}  // namespace quarn::shell::page_scripts
