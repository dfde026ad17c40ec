// The save dialog on Windows: IFileSaveDialog, on the main thread, with the one
// file type, its default extension and the suggested name; the system's title
// and start folder unless one is given, its own question before replacing a file.
#include "os/save_dialog.h"

#include "os/main_thread.h"
#include "os/win32/file_dialogs.h"
#include "os/win32/wide_text.h"

#if QUARN_TEST_HOOKS
#include <mutex>
#endif

namespace quarn::os {
namespace {

#if QUARN_TEST_HOOKS
std::mutex stand_in_lock;
testing::SaveDialogStandIn save_dialog_stand_in;
#endif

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

void show_save_dialog(SaveDialogSettings settings, DialogAnswer answer) {
#if QUARN_TEST_HOOKS
  {
    std::unique_lock lock(stand_in_lock);
    if (save_dialog_stand_in) {
      post_to_main_thread([stand_in = save_dialog_stand_in, settings = std::move(settings),
                           answer = std::move(answer)] { answer(stand_in(settings)); });
      return;
    }
  }
#endif
  // Shown by the main thread from its loop, never inside this call; its modal
  // loop keeps the program's windows and queued work going meanwhile.
  post_to_main_thread([settings = std::move(settings), answer = std::move(answer)] {
    answer(win32::run_file_dialog(CLSID_FileSaveDialog,
                                  [&](IFileDialog& dialog) { return set_up_save_dialog(dialog, settings); }));
  });
}

#if QUARN_TEST_HOOKS
namespace testing {
void set_save_dialog_stand_in(SaveDialogStandIn stand_in) {
  std::lock_guard lock(stand_in_lock);
  save_dialog_stand_in = std::move(stand_in);
}
}  // namespace testing
#endif

}  // namespace quarn::os
