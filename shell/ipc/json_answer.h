// Answers of the built-in groups as JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace quarn::shell {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// "\"text\"" with JSON escaping; `text` is UTF-8.
std::string json_string(std::string_view text);
std::string json_optional_string(const std::optional<std::string>& text);  // null when absent
std::string json_bool(bool value);
std::string json_number(double value);
// A number for a message: 1200 as "1200", 0.5 as "0.5".
std::string number_text(double value);
std::string json_string_list(const std::vector<std::string>& texts);

inline void write_string(JsonWriter& w, std::string_view text) {
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

}  // namespace quarn::shell
