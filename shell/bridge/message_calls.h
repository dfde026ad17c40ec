// The bridge's script message channel: registered in its isolated world only,
// so neither the page's own scripts nor any sub-frame can post to it.
#pragma once

#include <memory>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace quarn::shell {

class BridgePage;

// Registers the channel on the view's own content manager and takes its calls.
void connect_message_calls(WebKitUserContentManager* manager, const std::shared_ptr<BridgePage>& page);

}  // namespace quarn::shell
