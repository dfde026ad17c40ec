// The I/O error text on Windows: FormatMessageW's text for a Win32 error code in
// the user's language, trailing white space removed, then " (os error N)".
#include "os/io_error.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

// The system's own text, else that of a system module that defines the code
// (WinHTTP's codes live in winhttp.dll); empty when none has one.
std::wstring system_message(DWORD code) {
  constexpr DWORD kFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(kFlags | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0,
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0) {
    if (HMODULE module = GetModuleHandleW(L"winhttp.dll")) {
      length = FormatMessageW(kFlags | FORMAT_MESSAGE_FROM_HMODULE, module, code, 0,
                              reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    }
  }
  std::wstring message = length == 0 ? std::wstring() : std::wstring(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  return message;
}

}  // namespace

std::string io_error_text(int code) {
  std::wstring message = system_message(static_cast<DWORD>(code));
  while (!message.empty() && (message.back() == L' ' || message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'\t')) {
    message.pop_back();
  }
  std::string text = message.empty() ? "Unknown error " + std::to_string(code) : win32::from_wide(message);
  return text + " (os error " + std::to_string(code) + ")";
}

std::string io_error_text(const std::error_code& code) {
  // The C++ library reports errno values, not Win32 codes, for what it does itself.
  if (code.category() == std::system_category()) return io_error_text(code.value());
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

std::string last_io_error_text() { return io_error_text(static_cast<int>(GetLastError())); }

std::string out_of_memory_error_text() { return io_error_text(ERROR_NOT_ENOUGH_MEMORY); }

std::string c_library_error_text(int errno_value) {
  return std::string(std::strerror(errno_value)) + " (errno " + std::to_string(errno_value) + ")";
}

}  // namespace quarn::os
