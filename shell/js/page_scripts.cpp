// Views onto the script bytes the generated assembly places in read-only data.
#include "shell/js/page_scripts.h"

#include <array>

// Declares the two symbols around one embedded script. Its bytes run from prefix##name##_begin up
// to, but not including, prefix##name##_end.
#define QUARN_SCRIPT_SYMBOLS(prefix, name) \
  extern const char prefix##name##_begin[]; \
  extern const char prefix##name##_end[];

extern "C" {
// C linkage leaves the names unmangled, so they match the symbols the assembly defines.
QUARN_SCRIPT_SYMBOLS(quarn_js_, bridge)
QUARN_SCRIPT_SYMBOLS(quarn_js_, bridge_world)
QUARN_SCRIPT_SYMBOLS(quarn_js_, link_opener)
QUARN_SCRIPT_SYMBOLS(quarn_global_api_, core)
QUARN_SCRIPT_SYMBOLS(quarn_global_api_, fs)
QUARN_SCRIPT_SYMBOLS(quarn_global_api_, process)
QUARN_SCRIPT_SYMBOLS(quarn_global_api_, shell)
QUARN_SCRIPT_SYMBOLS(quarn_global_api_, updater)
}

namespace quarn::shell::page_scripts {
namespace {

// The size is the pointer difference, so the view holds exactly the script's bytes and assumes no
// terminating NUL.
std::string_view between(const char* begin, const char* end) {
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::string_view bridge_world() { return between(quarn_js_bridge_world_begin, quarn_js_bridge_world_end); }

std::string_view bridge() { return between(quarn_js_bridge_begin, quarn_js_bridge_end); }

std::string_view link_opener() { return between(quarn_js_link_opener_begin, quarn_js_link_opener_end); }

std::span<const std::string_view> global_api_scripts() {
  // The array is built once, on the first call, by thread-safe static initialisation and lives for
  // the rest of the program, so the span returned never dangles.
  static const std::array<std::string_view, 5> scripts = {
      between(quarn_global_api_core_begin, quarn_global_api_core_end),
      between(quarn_global_api_fs_begin, quarn_global_api_fs_end),
      between(quarn_global_api_process_begin, quarn_global_api_process_end),
      between(quarn_global_api_shell_begin, quarn_global_api_shell_end),
      between(quarn_global_api_updater_begin, quarn_global_api_updater_end),
  };
  return scripts;
}

}  // namespace quarn::shell::page_scripts
