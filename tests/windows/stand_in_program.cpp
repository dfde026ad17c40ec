// A stand-in for the programs the commands start (python, a browser): writes
// its working folder and its arguments, as the C runtime split them, to the
// file QUARN_STAND_IN_RECORD names, then waits QUARN_STAND_IN_WAIT_MS if set.
#include <windows.h>

#include <string>

#include "os/win32/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  using quarn::os::win32::from_wide;
  wchar_t record[MAX_PATH + 1];
  if (GetEnvironmentVariableW(L"QUARN_STAND_IN_RECORD", record, MAX_PATH + 1) == 0) return 2;
  wchar_t folder[MAX_PATH + 1];
  const DWORD folder_length = GetCurrentDirectoryW(MAX_PATH + 1, folder);
  std::string text = "cwd=" + from_wide(std::wstring_view(folder, folder_length)) + "\n";
  for (int i = 1; i < argc; ++i) text += "arg=" + from_wide(argv[i]) + "\n";
  text += "end\n";
  // Written beside, then moved into place: a reader never sees half of it.
  const std::wstring partial = std::wstring(record) + L".part";
  const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING);
  wchar_t wait[32];
  if (GetEnvironmentVariableW(L"QUARN_STAND_IN_WAIT_MS", wait, 32) > 0) Sleep(static_cast<DWORD>(_wtoi(wait)));
  return 0;
}
