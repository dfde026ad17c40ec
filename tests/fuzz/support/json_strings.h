// Walks over the strings of a parsed call's value, for the fuzz targets' checks.
#pragma once

#include <string_view>

#include <rapidjson/document.h>

#include "tests/fuzz/support/utf8_reference.h"

namespace quarn::fuzz {

// True when `holds` is true of every string in `value`, member names included.
template <typename Predicate>
bool every_string(const rapidjson::Value& value, const Predicate& holds) {
  if (value.IsString()) return holds(std::string_view(value.GetString(), value.GetStringLength()));
  if (value.IsObject()) {
    for (const auto& member : value.GetObject()) {
      if (!every_string(member.name, holds) || !every_string(member.value, holds)) return false;
    }
  } else if (value.IsArray()) {
    for (const auto& item : value.GetArray()) {
      if (!every_string(item, holds)) return false;
    }
  }
  return true;
}

inline bool strings_well_formed(const rapidjson::Value& value) {
  return every_string(value, [](std::string_view text) { return well_formed_utf8(text); });
}

}  // namespace quarn::fuzz
