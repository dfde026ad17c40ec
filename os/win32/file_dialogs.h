// The common item dialogs (IFileSaveDialog, IFileOpenDialog picking folders),
// shown on the calling thread inside a single-threaded COM apartment.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <optional>
#include <string>

namespace quarn::os::win32 {

// Creates the dialog of class `dialog_class` with interface `T`, lets `set_up`
// prepare it, shows it without an owner window and answers the chosen item's
// file-system path; none when the user cancelled or anything failed.
std::optional<std::string> run_file_dialog(const CLSID& dialog_class,
                                           const std::function<bool(IFileDialog&)>& set_up);

}  // namespace quarn::os::win32
