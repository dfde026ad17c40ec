// The bridge's reserved paths on the app's own origin: large calls come as
// POSTs, and large byte answers are fetched with a GET.
#pragma once

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace quarn::shell {

// Answers a request whose path lies under the bridge's reserved prefix.
void answer_reserved_request(WebKitURISchemeRequest* request);

}  // namespace quarn::shell
