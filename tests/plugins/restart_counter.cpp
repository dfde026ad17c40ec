// A small program on the real shell and process plug-in that counts its starts:
// each start appends a line to $QUARN_TEST_START_LOG (its number, process id,
// the inode of its executable, its arguments and $QUARN_TEST_MARK), then asks
// the process plug-in to restart, until the third start exits with code 30.
// With QUARN_TEST_REPLACE_SELF=1 the first start first replaces its own file
// with a fresh copy, as an installed update would.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/program_file.h"
#include "shell/app/shell.h"
#include "shell/plugins/process/process_plugin.h"

namespace {

int count_lines(const std::string& path) {
  std::ifstream in(path);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

void replace_own_file() {
  const auto program = quarn::os::running_program_file();
  if (!program) std::exit(2);
  const std::string fresh = *program + ".fresh";
  std::filesystem::copy_file("/proc/self/exe", fresh, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(fresh, std::filesystem::perms::owner_all);
  std::filesystem::rename(fresh, *program);
}

}  // namespace

int main(int argc, char** argv) {
  const char* log = std::getenv("QUARN_TEST_START_LOG");
  if (log == nullptr) return 2;
  const int start = count_lines(log) + 1;
  struct stat facts {};
  ::stat("/proc/self/exe", &facts);
  {
    std::ofstream out(log, std::ios::app);
    out << "start " << start << " pid " << ::getpid() << " inode " << facts.st_ino << " args";
    for (int i = 1; i < argc; ++i) out << " [" << argv[i] << "]";
    const char* mark = std::getenv("QUARN_TEST_MARK");
    out << " mark " << (mark != nullptr ? mark : "-") << "\n";
  }
  const char* replace = std::getenv("QUARN_TEST_REPLACE_SELF");
  if (start == 1 && replace != nullptr && std::string(replace) == "1") replace_own_file();

  quarn::shell::ShellBuilder builder;
  builder.plugin(quarn::shell::plugins::make_process_plugin());
  builder.setup([start](quarn::shell::App& app) {
    // No window: the plug-in alone ends the loop.
    quarn::shell::CommandCall call;
    if (start < 3) {
      call.name = "plugin:process|restart";
      app.find_plugin("process")->handle("restart", call);
    } else {
      call.name = "plugin:process|exit";
      rapidjson::Document arguments;
      arguments.Parse(R"({"code": 30})");
      call.arguments = std::move(arguments);
      app.find_plugin("process")->handle("exit", call);
    }
  });
  quarn::shell::AppContext context;
  context.configuration.identifier = "com.quarn.restart-counter";
  if (auto ran = quarn::shell::run(std::move(builder), std::move(context)); !ran) {
    std::fprintf(stderr, "%s\n", ran.error().c_str());
    return 3;
  }
  return 4;  // the plug-in should have ended the process
}
