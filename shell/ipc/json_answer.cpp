// See json_answer.h.
#include "shell/ipc/json_answer.h"

#include <charconv>

namespace quarn::shell {

std::string json_string(std::string_view text) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  write_string(w, text);
  // The written JSON is copied out of the buffer by its size.
  return {buffer.GetString(), buffer.GetSize()};
}

std::string json_optional_string(const std::optional<std::string>& text) {
  // An absent text becomes the JSON literal null, not a string.
  return text ? json_string(*text) : std::string("null");
}

std::string json_bool(bool value) { return value ? "true" : "false"; }

std::string json_number(double value) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.Double(value);
  return {buffer.GetString(), buffer.GetSize()};
}

std::string number_text(double value) {
  char buffer[64];
  // std::to_chars writes the shortest form that reads back as the same double, not JSON, and 64
  // bytes hold any such form.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

std::string json_string_list(const std::vector<std::string>& texts) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  // Each text is escaped as in json_string; an empty vector gives "[]".
  w.StartArray();
  for (const auto& text : texts) write_string(w, text);
  w.EndArray();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace quarn::shell
