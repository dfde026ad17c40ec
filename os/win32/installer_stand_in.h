// The tests' seam of os/update_install.h on Windows: the installer ends the
// process that runs it, so tests run it in a probe process with a stand-in.
#pragma once

#include <string>

namespace quarn::os::win32::testing {

#if QUARN_TEST_HOOKS
// The program started in Windows Installer's place (a stand-in that records
// its arguments); empty restores msiexec.
void set_installer_program(std::string program);
#endif

}  // namespace quarn::os::win32::testing
