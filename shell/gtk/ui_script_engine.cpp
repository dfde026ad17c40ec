// See ui_script_engine.h.
#include "shell/gtk/ui_script_engine.h"

#include <jsc/jsc.h>

namespace quarn::shell::gtk {

// Sets the process-wide JSC_OPTIONS_USE_JIT option before any engine instance starts.
void run_ui_script_engine_without_jit() { jsc_options_set_boolean(JSC_OPTIONS_USE_JIT, FALSE); }

}  // namespace quarn::shell::gtk
