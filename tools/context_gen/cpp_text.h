// Writing values as C++ and assembler source text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::context_gen {

// A string literal that holds exactly `bytes` (octal escapes for anything but
// plain printable ASCII, so no escape can swallow the next character).
std::string cpp_literal(std::string_view bytes);
// `std::string_view("...", n)`: exact length, embedded NULs kept.
std::string cpp_string_view(std::string_view bytes);
// The shortest text that reads back as the same double, always with a "." or exponent.
std::string cpp_double(double value);
std::string cpp_u64(std::uint64_t value);
// A path for the assembler's .incbin directive.
std::string asm_quoted_path(std::string_view path);

}  // namespace quarn::context_gen
