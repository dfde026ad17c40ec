// The program's file on Linux: /proc/self/exe (or $APPIMAGE), /proc/self/cmdline
// and execve, so a restart keeps the process id, its arguments and environment.
#include "os/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "os/io_error.h"

extern char** environ;

namespace quarn::os {
namespace {

constexpr std::string_view kDeleted = " (deleted)";

bool is_regular_file(const std::string& path) {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

}  // namespace

Result<std::string> running_program_file() {
  // An AppImage runs from a mount that ends with the program; the file the
  // user started, and the one to update, is the AppImage itself.
  if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && *appimage == '/' &&
                                                     is_regular_file(appimage)) {
    return std::string(appimage);
  }
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length < 0) return error("cannot find the program's file: " + last_io_error_text());
  path.resize(static_cast<std::size_t>(length));
  // Once the file was replaced the kernel's record names the old, unlinked
  // one; the path now holds the new file.
  if (!is_regular_file(path) && std::string_view(path).ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  if (!is_regular_file(path)) return error("cannot find the program's file: " + path + " is gone");
  return path;
}

Result<RestartPlan> plan_restart() {
  RestartPlan plan;
  QUARN_TRY(program, running_program_file());
  if (::access(program.c_str(), X_OK) != 0) return error("cannot restart " + program + ": " + last_io_error_text());
  plan.program = std::move(program);
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  if (!cmdline.eof() && cmdline.fail()) return error("cannot read the program's arguments");
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    plan.arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (plan.arguments.empty()) plan.arguments.push_back(plan.program);
  return plan;
}

Error restart_now(const RestartPlan& plan) {
  std::vector<char*> argv;
  argv.reserve(plan.arguments.size() + 1);
  for (const std::string& argument : plan.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execve(plan.program.c_str(), argv.data(), environ);
  return error("cannot restart " + plan.program + ": " + last_io_error_text());
}

}  // namespace quarn::os
