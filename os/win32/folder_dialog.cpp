// The folder picker on Windows: IFileOpenDialog picking folders, on the main
// thread, with no title, start folder or filter of the program's own.
#include "os/folder_dialog.h"

#include "os/main_thread.h"
#include "os/win32/file_dialogs.h"

namespace quarn::os {

void show_folder_dialog(DialogAnswer answer) {
  post_to_main_thread([answer = std::move(answer)] {
    answer(win32::run_file_dialog(CLSID_FileOpenDialog, [](IFileDialog& dialog) {
      FILEOPENDIALOGOPTIONS options = 0;
      return SUCCEEDED(dialog.GetOptions(&options)) &&
             SUCCEEDED(dialog.SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM));
    }));
  });
}

}  // namespace quarn::os
