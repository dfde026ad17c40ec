// The folder picker on Windows: IFileOpenDialog picking folders, with no
// title, start folder or filter of the program's own.
#include "os/folder_dialog.h"

#include "os/win32/file_dialogs.h"

namespace quarn::os {

std::optional<std::string> pick_folder() {
  return win32::run_file_dialog(CLSID_FileOpenDialog, [](IFileDialog& dialog) {
    FILEOPENDIALOGOPTIONS options = 0;
    return SUCCEEDED(dialog.GetOptions(&options)) &&
           SUCCEEDED(dialog.SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM));
  });
}

}  // namespace quarn::os
