// The save dialog's entry, the same on every platform: the tests' stand-in
// when one is set, else the system's own dialog (posix/ or win32/).
#include "os/save_dialog.h"

#include "os/main_thread.h"
#include "os/system_save_dialog.h"

#if QUARN_TEST_HOOKS
#include <mutex>
#endif

namespace quarn::os {
namespace {

#if QUARN_TEST_HOOKS
std::mutex stand_in_lock;
testing::SaveDialogStandIn save_dialog_stand_in;
#endif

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
  show_system_save_dialog(std::move(settings), std::move(answer));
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
