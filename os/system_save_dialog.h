// The system's own save dialog behind show_save_dialog (os/save_dialog.h),
// one per platform: GTK's native chooser here, IFileSaveDialog on Windows.
#pragma once

#include "os/save_dialog.h"

namespace quarn::os {

// As show_save_dialog, always with the real dialog.
void show_system_save_dialog(SaveDialogSettings settings, DialogAnswer answer);

}  // namespace quarn::os
