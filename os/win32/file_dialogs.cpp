/*
 * Runs one common item dialog inside a COM apartment joined for the call. The dialog and the
 * chosen shell item are held in Released wrappers inside the inner block, so both are released
 * before CoUninitialize leaves the apartment.
 */
#include "os/win32/file_dialogs.h"

#include <objbase.h>

#include "os/win32/wide_text.h"

namespace quarn::os::win32 {
namespace {

template <typename T>
struct Released {
  T* object = nullptr;
  ~Released() {
    if (object != nullptr) object->Release();
  }
};

}  // namespace

std::optional<std::string> run_file_dialog(const CLSID& dialog_class,
                                           const std::function<bool(IFileDialog&)>& set_up) {
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // A failed join shows nothing and skips CoUninitialize, because only a successful
  // CoInitializeEx, S_FALSE included, may be balanced.
  if (FAILED(joined)) return std::nullopt;
  std::optional<std::string> chosen;
  {
    Released<IFileDialog> dialog;
    // The calls short-circuit: set_up answering false skips Show, and a cancelled Show skips
    // GetResult.
    if (SUCCEEDED(CoCreateInstance(dialog_class, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                   reinterpret_cast<void**>(&dialog.object))) &&
        set_up(*dialog.object) && SUCCEEDED(dialog.object->Show(nullptr))) {
      Released<IShellItem> item;
      wchar_t* path = nullptr;
      if (SUCCEEDED(dialog.object->GetResult(&item.object)) &&
          SUCCEEDED(item.object->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosen = from_wide(path);
        // GetDisplayName allocated the path with the COM allocator; it is freed only after being
        // copied into chosen.
        CoTaskMemFree(path);
      }
    }
  }
  CoUninitialize();
  return chosen;
}

}  // namespace quarn::os::win32
