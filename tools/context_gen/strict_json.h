// Reading the readable configuration files strictly: every key checked for
// presence and type, unknown keys refused, each fault named by file and path
// ("host/app-config.json: missing key windows[0].width").
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quarn::context_gen {

using Json = nlohmann::ordered_json;

// One JSON value and where it sits: the file's display name and its key path.
class JsonNode {
 public:
  JsonNode(const Json& value, std::string file, std::string path)
      : value_(&value), file_(std::move(file)), path_(std::move(path)) {}

  // Parses a whole file; a missing or unreadable file or bad JSON is an error.
  static Json load(const std::string& disk_path, const std::string& display_name);

  [[noreturn]] void fail(std::string_view what) const;
  [[noreturn]] void fail_at(std::string_view what, const std::string& path) const;

  JsonNode key(std::string_view name) const;  // required key of an object
  // The object has exactly these keys (in any order).
  void expect_keys(std::initializer_list<std::string_view> keys) const;
  std::vector<JsonNode> items() const;  // elements of an array

  std::string text() const;
  std::optional<std::string> optional_text() const;  // null: absent
  bool flag() const;
  double number() const;
  std::optional<double> optional_number() const;
  bool is_null() const { return value_->is_null(); }
  const Json& raw() const { return *value_; }
  const std::string& path() const { return path_; }

 private:
  void expect_object() const;
  const Json* value_;
  std::string file_;
  std::string path_;
};

}  // namespace quarn::context_gen
