// Installing an update on Windows: the package is a Windows Installer
// package, staged and checked beside itself, and the staged copy is run by
// msiexec in the configured mode with AUTOLAUNCHAPP=True, the property this
// program's installer reads to start the program again at its end. The process
// then ends at once, releasing its files to the installer.
#include "os/update_install.h"

#include <windows.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "os/child_process.h"
#include "os/io_error.h"
#include "os/path_text.h"
#include "os/win32/installer_stand_in.h"
#include "os/win32/wide_text.h"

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

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() { close(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // 0, or the error of closing.
  DWORD close() {
    DWORD failed = 0;
    if (valid() && !CloseHandle(handle_)) failed = GetLastError();
    handle_ = INVALID_HANDLE_VALUE;
    return failed;
  }

 private:
  HANDLE handle_;
};

std::string system_text(DWORD code) { return io_error_text(static_cast<int>(code)); }

// A new file beside `package` under a name nobody uses, shared with no writer:
// until it is closed only this process may change or delete it.
Result<HANDLE> create_staged_file(const std::string& package, std::string& name_out) {
  constexpr int kNameAttempts = 64;
  const std::string folder(path_parent(package, PathStyle::windows).value_or(""));
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = ".update-";
    std::uint64_t bits = random();
    for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 0xF];
    name += ".msi";
    std::string path = folder.empty() ? name : path_join(folder, name, PathStyle::windows);
    const auto wide = win32::to_system_path(path);
    if (!wide) return error(system_text(ERROR_INVALID_NAME));
    const HANDLE file =
        CreateFileW(wide->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      name_out = std::move(path);
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return error(system_text(GetLastError()));
  }
  return error(system_text(ERROR_FILE_EXISTS));
}

// Copies the package into `staged`, each chunk fed to `check` as it is written.
Status copy_checked(HANDLE staged, const std::string& package, const PackageCheck& check) {
  const auto cannot = [&package](DWORD code) {
    return error("cannot copy the package " + package + ": " + system_text(code));
  };
  const auto wide = win32::to_system_path(package);
  if (!wide) return cannot(ERROR_INVALID_NAME);
  // No one may write the package while it is copied.
  OwnedHandle in(CreateFileW(wide->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in.valid()) return cannot(GetLastError());
  if (GetFileType(in.get()) != FILE_TYPE_DISK) {
    return error("cannot copy the package " + package + ": it is not a file");
  }
  std::vector<std::uint8_t> chunk(1 << 20);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr)) {
      return cannot(GetLastError());
    }
    if (got == 0) return ok_status();
    if (check.update) check.update(std::span<const std::uint8_t>(chunk.data(), got));
    for (DWORD at = 0; at < got;) {
      DWORD wrote = 0;
      if (!WriteFile(staged, chunk.data() + at, got - at, &wrote, nullptr)) return error(system_text(GetLastError()));
      at += wrote;
    }
  }
}

// The staged, checked copy of the package; nothing is left of it on failure.
Result<std::string> stage_checked(const std::string& package, const PackageCheck& check) {
  std::string staged;
  QUARN_TRY(created, create_staged_file(package, staged));
  OwnedHandle file(created);
  const auto give_up = [&](const std::string& why) {
    file.close();
    if (const auto wide = win32::to_system_path(staged)) DeleteFileW(wide->c_str());
    return error(why);
  };
  if (Status copied = copy_checked(file.get(), package, check); !copied) return give_up(copied.error());
  if (!FlushFileBuffers(file.get())) return give_up(system_text(GetLastError()));
  // Checked while no one else may write it.
  if (check.finish) {
    if (Status verdict = check.finish(staged); !verdict) return give_up(verdict.error());
  }
  if (const DWORD failed = file.close(); failed != 0) return give_up(system_text(failed));
  return staged;
}

}  // namespace

Status install_update_package(const std::string& package, const UpdateInstall& where, const PackageCheck& check) {
  const auto mode = mode_switch(where.windows_install_mode);
  if (!mode) return error(std::string(kCannot) + "unknown install mode \"" + where.windows_install_mode + "\"");
  auto program = installer_program();
  if (!program) return error(std::string(kCannot) + "Windows Installer (msiexec) " + program.error());
  auto staged = stage_checked(package, check);
  if (!staged) return error(std::string(kCannot) + staged.error());
  auto started = start_released(*program, {"/i", *staged, *mode, "AUTOLAUNCHAPP=True"});
  if (!started) {
    if (const auto wide = win32::to_system_path(*staged)) DeleteFileW(wide->c_str());
    return error(std::string(kCannot) + started.error());
  }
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
