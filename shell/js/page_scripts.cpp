// Views onto the script bytes the generated assembly places in read-only data.
#include "shell/js/page_scripts.h"

extern "C" {
extern const char quarn_js_bridge_begin[];
extern const char quarn_js_bridge_end[];
extern const char quarn_js_bridge_world_begin[];
extern const char quarn_js_bridge_world_end[];
extern const char quarn_js_link_opener_begin[];
extern const char quarn_js_link_opener_end[];
}

namespace quarn::shell::page_scripts {

std::string_view bridge_world() {
  return {quarn_js_bridge_world_begin,
          static_cast<std::size_t>(quarn_js_bridge_world_end - quarn_js_bridge_world_begin)};
}

std::string_view bridge() {
  return {quarn_js_bridge_begin, static_cast<std::size_t>(quarn_js_bridge_end - quarn_js_bridge_begin)};
}

std::string_view link_opener() {
  return {quarn_js_link_opener_begin,
          static_cast<std::size_t>(quarn_js_link_opener_end - quarn_js_link_opener_begin)};
}

}  // namespace quarn::shell::page_scripts
