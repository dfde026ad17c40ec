// Text at the Windows boundary: the I/O error text against FormatMessageW of
// the same code, names with unpaired surrogates, and command-line quoting.
#include <gtest/gtest.h>

#include "os/io_error.h"
#include "os/path_text.h"
#include "os/win32/command_line.h"
#include "tests/windows/win_support.h"

namespace quarn::testing {
namespace {

// What the system itself says for `code`, trailing white space removed.
std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && std::wstring_view(L" \t\r\n").find(text.back()) != std::wstring_view::npos) {
    text.pop_back();
  }
  return from_wide(text);
}

TEST(IoErrorText, IsTheSystemsMessageThenTheCode) {
  for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_NOT_FOUND}) {
    const std::string text = os::io_error_text(static_cast<int>(code));
    EXPECT_EQ(text, system_text(code) + " (os error " + std::to_string(code) + ")");
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
  EXPECT_EQ(os::out_of_memory_error_text(), system_text(ERROR_NOT_ENOUGH_MEMORY) + " (os error 8)");
  SetLastError(ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(os::last_io_error_text(), system_text(ERROR_PATH_NOT_FOUND) + " (os error 3)");
  // A code no message table knows still says which it is.
  const std::string unknown = os::io_error_text(0x3FFFFFF0);
  EXPECT_TRUE(unknown.ends_with(" (os error " + std::to_string(0x3FFFFFF0) + ")")) << unknown;
}

TEST(WideText, NamesKeepUnpairedSurrogatesAndShowThemAsOneReplacement) {
  const std::wstring lone = L"a\xD800" L"b";
  const std::string held = from_wide(lone);
  EXPECT_EQ(held, "a\xED\xA0\x80" "b");
  EXPECT_EQ(to_wide(held), lone);  // the same name reaches the system again
  EXPECT_EQ(os::path_to_text(held), "a\xEF\xBF\xBD" "b");
  EXPECT_FALSE(os::win32::is_valid_utf16(lone));

  const std::wstring pair = L"\xD834\xDD1E卷";  // U+1D11E, then a CJK character
  EXPECT_EQ(from_wide(pair), "\xF0\x9D\x84\x9E卷");
  EXPECT_EQ(to_wide(from_wide(pair)), pair);
  EXPECT_TRUE(os::win32::is_valid_utf16(pair));
  // Ill-formed bytes from elsewhere: one U+FFFD each, never a lost name.
  EXPECT_EQ(to_wide("x\xFFy"), L"x\xFFFDy");
  EXPECT_FALSE(os::win32::to_wide_path(std::string("a\0b", 3)).has_value());
}

TEST(WideText, LongPathsReachTheSystemInTheirVerbatimForm) {
  EXPECT_EQ(os::win32::to_system_path("C:\\short/name.txt"), std::optional<std::wstring>(L"C:\\short/name.txt"));
  const std::string folder = "C:\\" + std::string(250, 'a');
  EXPECT_EQ(os::win32::to_system_path(folder + "/b/../c.txt"),
            std::optional<std::wstring>(L"\\\\?\\" + to_wide(folder) + L"\\c.txt"));
  const std::string share = "\\\\server\\share\\" + std::string(250, 'b');
  EXPECT_EQ(os::win32::to_system_path(share), std::optional<std::wstring>(L"\\\\?\\UNC\\server\\share\\" +
                                                                          std::wstring(250, L'b')));
  const std::wstring verbatim = L"\\\\?\\C:\\" + std::wstring(260, L'c');
  EXPECT_EQ(os::win32::to_system_path(from_wide(verbatim)), std::optional<std::wstring>(verbatim));
}

TEST(CommandLine, QuotesOnlyWhatNeedsItAndEscapesQuotesAndTheirBackslashes) {
  struct Case {
    const wchar_t* argument;
    const wchar_t* written;
  } cases[] = {
      {L"backend/main.py", L"backend/main.py"},
      {L"", L"\"\""},
      {L"two words", L"\"two words\""},
      {L"tab\there", L"\"tab\there\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
      {L"no\"space", L"no\\\"space"},
      {L"C:\\dir\\", L"C:\\dir\\"},                 // unquoted: backslashes stay single
      {L"C:\\my dir\\", L"\"C:\\my dir\\\\\""},     // before the closing quote: doubled
      {L"a\\\\\"b", L"a\\\\\\\\\\\"b"},             // two backslashes before a quote: four, then \"
      {L"卷 一", L"\"卷 一\""},
  };
  for (const Case& c : cases) {
    std::wstring line;
    os::win32::append_argument(line, c.argument);
    EXPECT_EQ(line, c.written) << from_wide(c.argument);
  }
  EXPECT_EQ(os::win32::command_line(L"C:\\Program Files\\python.exe", {L"/select,", L"C:\\a b.html"}),
            L"\"C:\\Program Files\\python.exe\" /select, \"C:\\a b.html\"");
}

}  // namespace
}  // namespace quarn::testing
