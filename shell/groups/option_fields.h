// The fields of an options record inside a command's arguments ({kind,
// options}, {options}), each optional: null and absent are the same. Errors
// name the argument and the field: "invalid args `options` for command
// `new`: field `text`: invalid type: integer `5`, expected a string".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "base/result.h"
#include "shell/ipc/argument_taker.h"
#include "shell/resources/resource_table.h"

namespace quarn::shell {

class OptionFields {
 public:
  // `record` may be null (no options); `key` names the argument in errors.
  OptionFields(const ArgumentTaker& args, std::string_view key, const rapidjson::Value* record)
      : args_(args), key_(key), record_(record) {}

  // The field's value; null when absent or null.
  const rapidjson::Value* find(const char* field) const;
  Result<std::optional<std::string>> text(const char* field) const;
  Result<std::optional<bool>> flag(const char* field) const;
  Result<std::optional<ResourceId>> handle(const char* field) const;
  Result<std::vector<std::string>> texts(const char* field) const;

  Error wrong(const char* field, const rapidjson::Value& found, std::string_view expected) const;
  Error invalid(std::string detail) const { return args_.invalid(key_, std::move(detail)); }
  // The fields of a record inside this one, named under the same argument.
  OptionFields nested(const rapidjson::Value* record) const { return OptionFields(args_, key_, record); }

 private:
  const ArgumentTaker& args_;
  std::string_view key_;
  const rapidjson::Value* record_;
};

}  // namespace quarn::shell
