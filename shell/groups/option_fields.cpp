// See option_fields.h.
#include "shell/groups/option_fields.h"

namespace quarn::shell {

// A null record, an absent field and a field set to JSON null all give nullptr, so null always
// reads as "not given".
const rapidjson::Value* OptionFields::find(const char* field) const {
  if (record_ == nullptr) return nullptr;
  const auto member = record_->FindMember(field);
  if (member == record_->MemberEnd() || member->value.IsNull()) return nullptr;
  return &member->value;
}

// The error names the argument under `key` and the field, followed by the type found and the type
// expected.
Error OptionFields::wrong(const char* field, const rapidjson::Value& found, std::string_view expected) const {
  return args_.invalid(key_, std::string("field `") + field + "`: " + invalid_type(found, expected));
}

// An absent field is an empty optional, not an error; only a present value of another type fails.
Result<std::optional<std::string>> OptionFields::text(const char* field) const {
  const rapidjson::Value* found = find(field);
  if (found == nullptr) return std::optional<std::string>();
  if (!found->IsString()) return wrong(field, *found, "a string");
  return std::optional<std::string>(std::string(found->GetString(), found->GetStringLength()));
}

Result<std::optional<bool>> OptionFields::flag(const char* field) const {
  const rapidjson::Value* found = find(field);
  if (found == nullptr) return std::optional<bool>();
  if (!found->IsBool()) return wrong(field, *found, "a boolean");
  return std::optional<bool>(found->GetBool());
}

// Only JSON numbers that fit an unsigned 32-bit integer pass, so negative, fractional or larger
// numbers are refused.
Result<std::optional<ResourceId>> OptionFields::handle(const char* field) const {
  const rapidjson::Value* found = find(field);
  if (found == nullptr) return std::optional<ResourceId>();
  if (!found->IsUint()) return wrong(field, *found, "u32");
  return std::optional<ResourceId>(found->GetUint());
}

// An absent field gives an empty list; any non-string element fails the whole list, with that
// element's type in the error.
Result<std::vector<std::string>> OptionFields::texts(const char* field) const {
  std::vector<std::string> out;
  const rapidjson::Value* found = find(field);
  if (found == nullptr) return out;
  if (!found->IsArray()) return wrong(field, *found, "a sequence");
  for (const auto& element : found->GetArray()) {
    if (!element.IsString()) return wrong(field, element, "a string");
    out.emplace_back(element.GetString(), element.GetStringLength());
  }
  return out;
}

}  // namespace quarn::shell
