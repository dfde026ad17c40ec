// Taking single arguments of a command call by key, with the exact error text
// the page receives for a missing key or a value of the wrong kind. Shared by
// the program's commands, the shell's command groups and the plug-ins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "base/result.h"
#include "shell/ipc/command_call.h"

namespace quarn::shell {

// Errors read "invalid args `<key>` for command `<command>`: <detail>".
class ArgumentTaker {
 public:
  ArgumentTaker(std::string_view command, const CommandArguments& arguments)
      : command_(command), arguments_(arguments) {}

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<std::uint32_t> u32(std::string_view key) const;
  Result<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  // Any finite number, integral or not.
  Result<double> number(std::string_view key) const;
  Result<std::optional<double>> optional_number(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::vector<std::string>> string_list(std::string_view key) const;
  // The value under `key` as it came, null when absent: for shapes a command reads itself.
  Result<const rapidjson::Value*> value(std::string_view key) const { return find(key); }

  // An error about `key` in this command's wording.
  Error invalid(std::string_view key, std::string detail) const;
  Error missing(std::string_view key) const;
  std::string_view command() const { return command_; }

 private:
  // The value under `key`; null when absent. Errors for a bytes payload.
  Result<const rapidjson::Value*> find(std::string_view key) const;

  std::string_view command_;
  const CommandArguments& arguments_;
};

// How the JSON reader names a value it did not expect: "integer `-1`",
// "floating point `1.0`", "string \"x\"", "boolean `true`", "null", "sequence", "map".
std::string describe_unexpected(const rapidjson::Value& value);

// "invalid type: <what was found>, expected <expected>".
std::string invalid_type(const rapidjson::Value& found, std::string_view expected);

}  // namespace quarn::shell
