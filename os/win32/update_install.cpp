// Installing an update on Windows: the verified package is a Windows Installer
// package, run by msiexec in the configured mode with AUTOLAUNCHAPP=True, the
// property this program's installer reads to start the program again at its
// end. The process then ends at once, releasing its files to the installer.
#include "os/update_install.h"

#include <cstdlib>

#include "os/child_process.h"
#include "os/win32/installer_stand_in.h"

#if QUARN_TEST_HOOKS
#include <mutex>
#endif

namespace quarn::os {
namespace {

constexpr std::string_view kCannot = "cannot install the update: ";

#if QUARN_TEST_HOOKS
std::mutex installer_lock;
std::string installer_stand_in;
#endif

Result<std::string> installer_program() {
#if QUARN_TEST_HOOKS
  {
    std::lock_guard lock(installer_lock);
    if (!installer_stand_in.empty()) return installer_stand_in;
  }
#endif
  return find_program("msiexec");
}

// Windows Installer's switch for each mode of the configuration.
std::optional<std::string> mode_switch(const std::string& mode) {
  if (mode == "passive") return "/passive";
  if (mode == "quiet") return "/quiet";
  if (mode == "basicUi") return "/qb";
  return std::nullopt;
}

}  // namespace

Status install_update_package(const std::string& package, const UpdateInstall& where) {
  const auto mode = mode_switch(where.windows_install_mode);
  if (!mode) return error(std::string(kCannot) + "unknown install mode \"" + where.windows_install_mode + "\"");
  auto program = installer_program();
  if (!program) return error(std::string(kCannot) + "Windows Installer (msiexec) " + program.error());
  auto started = start_released(*program, {"/i", package, *mode, "AUTOLAUNCHAPP=True"});
  if (!started) return error(std::string(kCannot) + started.error());
  // Nothing of the program may run on while the installer replaces it.
  std::_Exit(0);
}

#if QUARN_TEST_HOOKS
namespace win32::testing {
void set_installer_program(std::string program) {
  std::lock_guard lock(installer_lock);
  installer_stand_in = std::move(program);
}
}  // namespace win32::testing
#endif

}  // namespace quarn::os
