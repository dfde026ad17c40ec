// The one web context of the shell: its website data and caches live in the
// program's own folders, named after the identifier, never in a shared default.
#pragma once

#include <string_view>

#include "base/result.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace quarn::shell::gtk {

// $XDG_DATA_HOME/<identifier> and $XDG_CACHE_HOME/<identifier>. The caller owns
// the returned reference.
Result<WebKitWebContext*> create_web_context(std::string_view identifier);

}  // namespace quarn::shell::gtk
