// Windows command lines: a program's arguments joined into the one text that
// CreateProcessW takes, quoted so the program's C runtime splits it back into
// exactly those arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::os::win32 {

// Appends `argument` to `line` as one argument: put in double quotes when empty
// or holding a blank or a tab; a double quote inside is preceded by a
// backslash, and backslashes that stand before a double quote (the closing one
// included) are doubled.
void append_argument(std::wstring& line, std::wstring_view argument);

// The program's name and each argument after a single blank.
std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& arguments);

}  // namespace quarn::os::win32
