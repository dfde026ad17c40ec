// The desktop's default handler for an address: the web browser for web links,
// the file manager for folders.
#pragma once

#include <string>

#include "base/result.h"

namespace quarn::os {

// Starts the handler the desktop associates with `uri`'s scheme (or, for a
// file URI, with the file's type) and returns without waiting for it. The
// address goes to the handler as one argument, never through a shell. The
// error is the launcher's own text.
Status open_with_default_handler(const std::string& uri);

// Starts the desktop's web browser (the default handler for "http" links) with
// `address` as its one argument (on Windows in the place the registered
// command gives it), whatever the address's own scheme, and returns without
// waiting: a "file:" address does not reach a file's own type handler this
// way. Fails when no browser is registered.
Status open_in_default_browser(const std::string& address);

}  // namespace quarn::os
