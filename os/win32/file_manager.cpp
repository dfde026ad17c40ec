// Showing a file selected in Explorer: SHOpenFolderAndSelectItems, which needs
// no command line (explorer's own "/select," parsing breaks on commas in
// names). For a path the shell cannot find its folder is shown; when neither exists
// there is nothing to show and nothing is started.
#include "os/file_manager.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>

#include "os/io_error.h"
#include "os/path_text.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

struct ItemFree {
  void operator()(ITEMIDLIST* item) const { CoTaskMemFree(item); }
};
using OwnedItem = std::unique_ptr<ITEMIDLIST, ItemFree>;

OwnedItem shell_item(const std::wstring& path) {
  PIDLIST_ABSOLUTE item = nullptr;
  if (FAILED(SHParseDisplayName(path.c_str(), nullptr, &item, 0, nullptr))) return nullptr;
  return OwnedItem(item);
}

// The shell wants COM on the calling thread; joined for the call and left after.
class ComApartment {
 public:
  ComApartment() : joined_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComApartment() {
    if (joined_) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool joined_;
};

Status shown(HRESULT result) {
  if (SUCCEEDED(result)) return ok_status();
  const int code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<int>(result);
  return error(io_error_text(code));
}

}  // namespace

Status show_file_in_folder(const std::string& path) {
  const auto wide = win32::to_wide_path(path);
  if (!wide || wide->empty()) return ok_status();
  const ComApartment com;
  if (const OwnedItem item = shell_item(*wide)) {
    return shown(SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0));
  }
  const auto parent = path_parent(path, PathStyle::windows);
  if (!parent || parent->empty()) return ok_status();
  if (const OwnedItem folder = shell_item(win32::to_wide(*parent))) {
    return shown(SHOpenFolderAndSelectItems(folder.get(), 0, nullptr, 0));
  }
  return ok_status();
}

}  // namespace quarn::os
