// A stand-in "python" for the backend start tests: a shell script in a temp
// folder that writes, per run, its pid, working folder and arguments to a file
// named after its pid in a report folder, optionally after a delay, and
// whether a given descriptor number was open in it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quarn::testing {

// Sets an environment variable for the scope, restoring the old value.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarn-backend.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& text, mode_t mode) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// What one run of the fake reported.
struct FakeRun {
  pid_t pid = 0;
  std::string working_folder;
  std::string checked_fd;  // "open", "closed", or "-" when QUARN_FAKE_CHECK_FD is unset
  std::vector<std::string> argv;  // $0 then each argument
};

class FakePython {
 public:
  FakePython() {
    write_file(bin() / "python",
               "#!/bin/sh\n"
               "[ -n \"$QUARN_FAKE_DELAY\" ] && sleep \"$QUARN_FAKE_DELAY\"\n"
               "out=\"$QUARN_FAKE_REPORTS/$$\"\n"
               "fd=-; [ -n \"$QUARN_FAKE_CHECK_FD\" ] && { fd=closed; [ -e \"/proc/$$/fd/$QUARN_FAKE_CHECK_FD\" ] && fd=open; }\n"
               "{ echo \"$$\"; pwd; echo \"$fd\"; printf '%s\\n' \"$0\" \"$@\"; } > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n",
               0755);
    std::filesystem::create_directories(reports());
  }

  std::filesystem::path bin() const { return root_.path() / "bin"; }
  std::filesystem::path reports() const { return root_.path() / "reports"; }

  // Waits until `count` runs have reported (or the timeout) and answers them.
  std::vector<FakeRun> wait_for_runs(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(10)) const {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
      std::vector<FakeRun> runs = read_runs();
      if (runs.size() >= count || std::chrono::steady_clock::now() > until) return runs;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  std::vector<FakeRun> read_runs() const {
    std::vector<FakeRun> runs;
    for (const auto& entry : std::filesystem::directory_iterator(reports())) {
      if (entry.path().extension() == ".tmp") continue;
      std::ifstream in(entry.path());
      FakeRun run;
      std::string line;
      if (!std::getline(in, line)) continue;
      run.pid = static_cast<pid_t>(std::stol(line));
      std::getline(in, run.working_folder);
      std::getline(in, run.checked_fd);
      while (std::getline(in, line)) run.argv.push_back(line);
      runs.push_back(std::move(run));
    }
    return runs;
  }

  TempFolder root_;
};

}  // namespace quarn::testing
