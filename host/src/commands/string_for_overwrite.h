// A large answer written in place by several threads: std::string would first
// fill every character with zero, on one thread, which for a 200 MB answer
// costs as much as faulting the memory in where it is written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quarn::commands {

// A string of `capacity` characters whose contents `write` makes: it gets the
// characters, uninitialised, and answers how many of them (from the start)
// the string keeps. Memory that `write` never touches is never faulted in.
std::string string_for_overwrite(std::size_t capacity, const std::function<std::size_t(char* data)>& write);

}  // namespace quarn::commands
