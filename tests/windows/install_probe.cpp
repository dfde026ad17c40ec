// Runs an update installation as the updater does, in a process of its own
// (it ends that process): install_probe <package> <mode> <installer stand-in>.
// Exit code 3 and the error on standard error when the call returned.
#include <cstdio>

#include "os/update_install.h"
#include "os/win32/installer_stand_in.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  quarn::os::win32::testing::set_installer_program(argv[3]);
  quarn::os::UpdateInstall where;
  where.windows_install_mode = argv[2];
  const auto installed = quarn::os::install_update_package(argv[1], where);
  std::fprintf(stderr, "%s\n", installed ? "returned" : installed.error().c_str());
  return 3;
}
