// Runs an update installation as the updater does, in a process of its own
// (it ends that process):
//   install_probe <package> <mode> <installer stand-in> <the verified content>
// The check accepts only the verified content, both as it was fed and as the
// staged file holds it when read back. Exit code 3 and the error on standard
// error when the call returned.
#include <cstdio>
#include <string>

#include "os/file_system.h"
#include "os/update_install.h"
#include "os/win32/installer_stand_in.h"

namespace {

std::string read_back(const std::string& path) {
  auto file = quarn::os::ReadableFile::open(path);
  if (!file) return "unreadable: " + file.error();
  std::string content;
  char chunk[4096];
  for (;;) {
    auto got = file->read(chunk, sizeof chunk);
    if (!got || *got == 0) return content;
    content.append(chunk, *got);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  quarn::os::win32::testing::set_installer_program(argv[3]);
  quarn::os::UpdateInstall where;
  where.windows_install_mode = argv[2];
  const std::string verified = argv[4];
  std::string fed;
  quarn::os::PackageCheck check;
  check.update = [&fed](std::span<const std::uint8_t> bytes) { fed.append(bytes.begin(), bytes.end()); };
  check.finish = [&](const std::string& staged) -> quarn::Status {
    if (fed != verified || read_back(staged) != verified) {
      return quarn::error("the package does not match its signature");
    }
    return quarn::ok_status();
  };
  const auto installed = quarn::os::install_update_package(argv[1], where, check);
  std::fprintf(stderr, "%s\n", installed ? "returned" : installed.error().c_str());
  return 3;
}
