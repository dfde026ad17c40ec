// Program search, released starts and forced ends on Windows: the search order
// of the program's folder, the system folders and PATH (never the working
// folder), CreateProcessW with a quoted command line and no console window,
// TerminateProcess behind an id guard.
#include "os/child_process.h"

#include <windows.h>

#include <cstdint>
#include <limits>

#include "os/file_system.h"
#include "os/io_error.h"
#include "os/path_text.h"
#include "os/win32/command_line.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

// A folder the system names through a call that fills a buffer.
template <typename Fill>
std::string system_folder(Fill fill) {
  wchar_t buffer[MAX_PATH + 1];
  const UINT length = fill(buffer, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  return win32::from_wide(std::wstring_view(buffer, length));
}

bool is_absolute_folder(std::string_view folder) {
  // "C:\..." or "\\server\share\...": anything else is relative to the working folder.
  return (folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) ||
         (folder.size() >= 2 && (folder[0] == '\\' || folder[0] == '/') && (folder[1] == '\\' || folder[1] == '/'));
}

std::optional<std::string> found_in(std::string_view folder, std::string_view file_name) {
  if (!is_absolute_folder(folder)) return std::nullopt;
  std::string candidate = path_join(folder, file_name, PathStyle::windows);
  if (file_kind(candidate) != FileKind::regular) return std::nullopt;
  return candidate;
}

// The process's std handles that can be handed on (a GUI program may have none).
std::vector<HANDLE> inheritable_std_handles() {
  std::vector<HANDLE> handles;
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) continue;
    bool listed = false;
    for (const HANDLE seen : handles) listed = listed || seen == handle;
    if (listed) continue;
    // Only an inheritable handle can be listed for inheritance.
    if (!SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) continue;
    handles.push_back(handle);
  }
  return handles;
}

}  // namespace

std::string host_folder() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::string text = win32::from_wide(path);
  const auto parent = path_parent(text, PathStyle::windows);
  return parent ? std::string(*parent) : std::string();
}

Result<std::string> find_program_in(std::string_view name, const std::string& host_dir,
                                    std::string_view path_value) {
  if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return error(kProgramNotFound);
  std::string file_name(name);
  if (!name_extension(name)) file_name += ".exe";

  if (auto found = found_in(host_dir, file_name)) return std::move(*found);
  const std::string system = system_folder([](wchar_t* b, UINT n) { return GetSystemDirectoryW(b, n); });
  if (auto found = found_in(system, file_name)) return std::move(*found);
  const std::string windows = system_folder([](wchar_t* b, UINT n) { return GetWindowsDirectoryW(b, n); });
  if (auto found = found_in(windows, file_name)) return std::move(*found);
  while (true) {
    const std::size_t semicolon = path_value.find(';');
    std::string_view folder = path_value.substr(0, semicolon);
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') folder = folder.substr(1, folder.size() - 2);
    // Empty and relative entries would mean the working folder: skipped.
    if (auto found = found_in(folder, file_name)) return std::move(*found);
    if (semicolon == std::string_view::npos) break;
    path_value.remove_prefix(semicolon + 1);
  }
  return error(kProgramNotFound);
}

Result<std::string> find_program(std::string_view name) {
  std::string path;
  const DWORD needed = GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (needed > 1) {
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"PATH", value.data(), needed);
    if (length > 0 && length < needed) path = win32::from_wide(std::wstring_view(value.data(), length));
  }
  return find_program_in(name, host_folder(), path);
}

Result<pid_t> start_released(const std::string& program, const std::vector<std::string>& args) {
  const auto wide_program = win32::to_wide_path(program);
  if (!wide_program) return error(io_error_text(ERROR_INVALID_NAME));
  std::vector<std::wstring> wide_args;
  wide_args.reserve(args.size());
  for (const std::string& arg : args) {
    auto wide = win32::to_wide_path(arg);
    if (!wide) return error(io_error_text(ERROR_INVALID_PARAMETER));
    wide_args.push_back(std::move(*wide));
  }
  std::wstring line = win32::command_line(*wide_program, wide_args);

  // Only the standard streams are handed on: the program outlives the host and
  // must not keep any other handle of it open.
  std::vector<HANDLE> handles = inheritable_std_handles();
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  std::vector<char> attribute_storage;
  if (!handles.empty()) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attribute_storage.resize(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_storage.data());
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return error(last_io_error_text());
    }
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  // No console window of its own for a console program such as python.
  const DWORD flags = CREATE_NO_WINDOW | (handles.empty() ? 0 : EXTENDED_STARTUPINFO_PRESENT);
  const BOOL started = CreateProcessW(wide_program->c_str(), line.data(), nullptr, nullptr, !handles.empty(), flags,
                                      nullptr, nullptr, &startup.StartupInfo, &process);
  const DWORD failure = started ? ERROR_SUCCESS : GetLastError();
  if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!started) return error(io_error_text(static_cast<int>(failure)));
  // Released: nothing is kept, nothing waits for it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<pid_t>(process.dwProcessId);
}

std::optional<pid_t> endable_process_id(std::uint32_t id) {
  // The same bound as on Linux: what reads as a negative 32-bit id is no process.
  if (id == 0 || id > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  if (id == GetCurrentProcessId()) return std::nullopt;
  return static_cast<pid_t>(id);
}

void force_end_process(std::uint32_t id) {
  const std::optional<pid_t> pid = endable_process_id(id);
  if (!pid) return;
  const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(*pid));
  if (process == nullptr) return;
  // The exit code a forced end by taskkill /F leaves.
  (void)TerminateProcess(process, 1);
  CloseHandle(process);
}

}  // namespace quarn::os
