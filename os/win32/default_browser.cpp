// The default web browser on Windows: the open command the system associates
// with "http" links (AssocQueryStringW), started with the address as one
// argument of its own; other addresses through the shell's association.
#include "os/default_browser.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <memory>

#include "os/child_process.h"
#include "os/io_error.h"
#include "os/win32/wide_text.h"

namespace quarn::os {
namespace {

struct LocalFreeArgs {
  void operator()(wchar_t** args) const { LocalFree(args); }
};

// The registered command text, e.g. "C:\...\browser.exe" -osint -url "%1".
std::optional<std::wstring> http_open_command() {
  DWORD length = 0;
  if (AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, L"http", L"open", nullptr, &length) != S_FALSE ||
      length == 0) {
    return std::nullopt;
  }
  std::wstring command(length, L'\0');
  if (FAILED(AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, L"http", L"open", command.data(), &length))) {
    return std::nullopt;
  }
  command.resize(wcsnlen(command.c_str(), command.size()));
  return command;
}

// Splits the registered command into its program and arguments, puts the
// address where the command has its placeholder ("%1" or "%L", or after the
// last argument when it has none) and drops the placeholders of other files.
Result<std::vector<std::string>> browser_arguments(const std::wstring& command, const std::string& address) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreeArgs> split(CommandLineToArgvW(command.c_str(), &count));
  if (!split || count < 1) return error("the registered web browser command cannot be read");
  std::vector<std::string> arguments;
  bool placed = false;
  for (int i = 0; i < count; ++i) {
    std::string argument = win32::from_wide(split.get()[i]);
    for (const std::string_view placeholder : {"%1", "%l", "%L"}) {
      if (const std::size_t at = argument.find(placeholder); at != std::string::npos && !placed) {
        argument.replace(at, placeholder.size(), address);
        placed = true;
      }
    }
    if (argument == "%*" || (argument.size() == 2 && argument[0] == '%' && argument[1] >= '2' && argument[1] <= '9')) {
      continue;
    }
    arguments.push_back(std::move(argument));
  }
  if (!placed) arguments.push_back(address);
  return arguments;
}

}  // namespace

Status open_in_default_browser(const std::string& address) {
  const auto command = http_open_command();
  if (!command) return error("no default web browser is set for http links");
  QUARN_TRY(arguments, browser_arguments(*command, address));
  const std::string program = arguments.front();
  arguments.erase(arguments.begin());
  QUARN_TRY(started, start_released(program, arguments));
  (void)started;
  return ok_status();
}

Status open_with_default_handler(const std::string& uri) {
  const auto wide = win32::to_wide_path(uri);
  if (!wide) return error(io_error_text(ERROR_INVALID_NAME));
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = L"open";
  execute.lpFile = wide->c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&execute)) return error(last_io_error_text());
  return ok_status();
}

}  // namespace quarn::os
