// The page probe of the start-up tests on Windows: there is no web view for a
// page to load in, so there is nothing to probe.
#include "host/src/main/test_overrides.h"

namespace quarn::host::test_overrides {

void attach_page_probe(const shell::App& /*app*/, const char* /*script*/) {}

}  // namespace quarn::host::test_overrides
