// Fixtures of the Windows tests: a temporary folder removed afterwards, an
// environment variable changed for one test, a program run to its end with
// its standard error and exit code, and files read and written whole.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "os/win32/wide_text.h"

namespace quarn::testing {

using os::win32::from_wide;
using os::win32::to_wide;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, base);
    std::random_device seed;
    path_ = std::filesystem::path(base) / (L"quarn-test-" + std::to_wstring(seed()) + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's path text as the program uses it ("C:\...").
  std::string text() const { return from_wide(path_.native()); }
  // `relative` below it, with "\" joins ("a\b.txt").
  std::string text(const std::string& relative) const { return from_wide((path_ / to_wide(relative)).native()); }
  std::string folder(const std::string& relative) const {
    std::filesystem::create_directories(path_ / to_wide(relative));
    return text(relative);
  }
  std::string file(const std::string& relative, const std::string& content = "") const {
    const auto full = path_ / to_wide(relative);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream(full, std::ios::binary) << content;
    return text(relative);
  }

 private:
  std::filesystem::path path_;
};

inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(std::filesystem::path(to_wide(path)), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Sets (or, with none, removes) an environment variable until it goes.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
    wchar_t buffer[32767];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32767);
    if (length > 0 && length < 32767) saved_ = std::wstring(buffer, length);
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~ScopedVariable() { SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> saved_;
};

struct ProgramRun {
  DWORD exit_code = 0;
  std::string error_output;
  bool ended = false;  // false: still running at the limit, then ended by force
};

// Runs `command_line` with `environment` added to this process's, its
// standard error collected; ends it by force after `limit_ms`.
inline ProgramRun run_program(const std::wstring& command_line, const std::vector<std::wstring>& environment = {},
                              DWORD limit_ms = 30000) {
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
  for (const std::wstring& assignment : environment) {
    const std::size_t equals = assignment.find(L'=');
    const std::wstring name = assignment.substr(0, equals);
    wchar_t buffer[32767];
    const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer, 32767);
    saved.emplace_back(name, length > 0 ? std::optional<std::wstring>(std::wstring(buffer, length)) : std::nullopt);
    SetEnvironmentVariableW(name.c_str(), assignment.substr(equals + 1).c_str());
  }
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  CreatePipe(&read_end, &write_end, &inherit, 0);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = write_end;
  startup.hStdOutput = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  std::wstring line = command_line;
  ProgramRun run;
  const BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(write_end);
  for (const auto& [name, value] : saved) SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  if (!started) {
    CloseHandle(read_end);
    run.exit_code = GetLastError();
    return run;
  }
  std::string output;
  char buffer[4096];
  DWORD got = 0;
  const ULONGLONG deadline = GetTickCount64() + limit_ms;
  while (true) {
    DWORD available = 0;
    if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;  // writer gone
    if (available > 0 && ReadFile(read_end, buffer, sizeof buffer, &got, nullptr)) {
      output.append(buffer, got);
      continue;
    }
    if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0 && available == 0) {
      if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) || available == 0) break;
    }
    if (GetTickCount64() > deadline) break;
  }
  run.ended = WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
  if (!run.ended) TerminateProcess(process.hProcess, 1);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(read_end);
  run.error_output = std::move(output);
  return run;
}

// The folder of the running test program.
inline std::string program_folder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  return from_wide(std::filesystem::path(std::wstring(path, length)).parent_path().native());
}

}  // namespace quarn::testing
