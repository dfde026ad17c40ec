/*
 * Builds the command line by passing the program and then each argument through append_argument.
 * That function counts a run of backslashes and only writes them once it sees what follows: a
 * double quote, another character, or the end of the argument.
 */
#include "os/win32/command_line.h"

namespace quarn::os::win32 {

void append_argument(std::wstring& line, std::wstring_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(L" \t") != std::wstring_view::npos;
  if (quoted) line.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // A backslash run before a double quote is doubled, and one more backslash escapes the
      // quote: x\" becomes x\\\".
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  line.append(quoted ? backslashes * 2 : backslashes, L'\\');
  if (quoted) line.push_back(L'"');
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments) {
  std::wstring line;
  append_argument(line, program);
  for (const std::wstring& argument : arguments) {
    line.push_back(L' ');
    append_argument(line, argument);
  }
  return line;
}

}  // namespace quarn::os::win32
