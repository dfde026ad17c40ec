// A desktop of the test's own for the launch commands: private XDG data and
// config folders holding a fake web browser and a fake folder opener (scripts
// that log their argument), set as the defaults before GIO first looks.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarn::testing {

class FakeDesktop {
 public:
  // One per process: GLib reads the XDG folders once, at first use.
  static FakeDesktop& instance() {
    static FakeDesktop desktop;
    return desktop;
  }

  std::string browser_log() const { return root_ + "/browser.log"; }
  std::string folder_opener_log() const { return root_ + "/folder-opener.log"; }

  // The lines a fake handler logged, once `count` are there or after `seconds`.
  static std::vector<std::string> wait_for_lines(const std::string& log, std::size_t count, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      std::vector<std::string> lines = read_lines(log);
      if (lines.size() >= count || std::chrono::steady_clock::now() > deadline) return lines;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  static void clear(const std::string& log) { std::remove(log.c_str()); }

 private:
  FakeDesktop() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quarn-desktop.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    const std::string data = root_ + "/data", config = root_ + "/config";
    ::mkdir(data.c_str(), 0700);
    ::mkdir((data + "/applications").c_str(), 0700);
    ::mkdir(config.c_str(), 0700);
    add_handler(data, "quarn-test-browser", browser_log(), "x-scheme-handler/https;x-scheme-handler/http;");
    add_handler(data, "quarn-test-folder-opener", folder_opener_log(), "inode/directory;");
    write(config + "/mimeapps.list",
          "[Default Applications]\n"
          "x-scheme-handler/https=quarn-test-browser.desktop\n"
          "x-scheme-handler/http=quarn-test-browser.desktop\n"
          "inode/directory=quarn-test-folder-opener.desktop\n");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  }
  ~FakeDesktop() {
    ::nftw(
        root_.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }

  void add_handler(const std::string& data, const std::string& id, const std::string& log,
                   const std::string& mime_types) {
    const std::string script = root_ + "/" + id + ".sh";
    write(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
    ::chmod(script.c_str(), 0755);
    write(data + "/applications/" + id + ".desktop",
          "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + script + " %u\nMimeType=" + mime_types +
              "\nNoDisplay=true\n");
  }

  static void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("write " + path);
  }

  static std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::string root_;
};

}  // namespace quarn::testing
