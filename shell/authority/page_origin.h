// Where a calling page came from, as the runtime authority sees it.
#pragma once

#include <cstdint>

namespace quarn::shell {

// local: served by the program from its embedded assets; remote: any other address.
enum class PageOrigin : std::uint8_t { local, remote };

}  // namespace quarn::shell
