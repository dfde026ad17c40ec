// The save dialog on Windows: IFileSaveDialog, on the main thread, with the one
// file type, its default extension and the suggested name; the system's title
// and start folder unless one is given, its own question before replacing a file.
#include "os/system_save_dialog.h"

#include "os/main_thread.h"
#include "os/win32/file_dialogs.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

bool set_up_save_dialog(IFileDialog& dialog, const SaveDialogSettings& settings) {
  const std::wstring filter_name = win32::to_wide(settings.filter_name);
  const std::wstring filter_pattern = win32::to_wide(settings.filter_pattern);
  const COMDLG_FILTERSPEC filter{filter_name.c_str(), filter_pattern.c_str()};
  if (FAILED(dialog.SetFileTypes(1, &filter))) return false;
  // The extension the dialog adds to a name typed without one: the pattern's.
  const std::size_t dot = filter_pattern.rfind(L'.');
  if (dot != std::wstring::npos && FAILED(dialog.SetDefaultExtension(filter_pattern.c_str() + dot + 1))) return false;
  if (FAILED(dialog.SetFileName(win32::to_wide(settings.suggested_name).c_str()))) return false;
  if (!settings.start_folder.empty()) {
    IShellItem* folder = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(win32::to_wide(settings.start_folder).c_str(), nullptr,
                                              IID_IShellItem, reinterpret_cast<void**>(&folder)))) {
      dialog.SetFolder(folder);
      folder->Release();
    }
  }
  return true;
}

}  // namespace

void show_system_save_dialog(SaveDialogSettings settings, DialogAnswer answer) {
  // Shown by the main thread from its loop, never inside this call; its modal
  // loop keeps the program's windows and queued work going meanwhile.
  post_to_main_thread([settings = std::move(settings), answer = std::move(answer)] {
    answer(win32::run_file_dialog(CLSID_FileSaveDialog,
                                  [&](IFileDialog& dialog) { return set_up_save_dialog(dialog, settings); }));
  });
}

}  // namespace quarn::os
