// Argument taking with the JSON reader's wording for wrong values.
#include "shell/ipc/argument_taker.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quarn::shell {
namespace {

constexpr std::string_view kU32 = "u32";
constexpr std::string_view kF64 = "f64";
constexpr std::string_view kBool = "a boolean";
constexpr std::string_view kString = "a string";
constexpr std::string_view kSequence = "a sequence";

// The debug form of a string: quoted, with quote, backslash and control
// characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// The shortest text that reads back as `d`, always with a decimal point.
std::string float_text(double d) {
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buf, end) : std::to_string(d);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The reader keeps an integer beyond 64 bits as a double. Pages write their
// arguments with JSON.stringify, which writes an integral number below 1e21 in
// plain digits and every larger one with an exponent: such a double was
// written as an integer.
bool integer_beyond_64_bits(const rapidjson::Value& value) {
  if (!value.IsDouble()) return false;
  const double d = value.GetDouble();
  return std::trunc(d) == d && (d >= 0x1p64 || d <= -0x1p63) && std::fabs(d) < 1e21;
}

// Such an integer as JSON.stringify writes it: the shortest digits that read
// back, then zeros ("18446744073709552000", not 2^64's exact digits).
std::string integer_text(double d) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  if (ec != std::errc()) return std::to_string(d);
  const std::string_view text(buf, static_cast<std::size_t>(end - buf));  // "-1.8446744073709552e+19"
  const std::size_t e = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::from_chars(text.data() + e + 2, end, exponent);  // past "e+": the value is at least 2^63
  const std::size_t wanted = static_cast<std::size_t>(exponent) + 1 + (digits[0] == '-' ? 1 : 0);
  if (digits.size() < wanted) digits.append(wanted - digits.size(), '0');
  return digits;
}

}  // namespace

std::string describe_unexpected(const rapidjson::Value& value) {
  if (value.IsNull()) return "null";
  if (value.IsBool()) return value.GetBool() ? "boolean `true`" : "boolean `false`";
  if (value.IsUint64()) return "integer `" + std::to_string(value.GetUint64()) + "`";
  if (value.IsInt64()) return "integer `" + std::to_string(value.GetInt64()) + "`";
  if (integer_beyond_64_bits(value)) return "integer `" + integer_text(value.GetDouble()) + "`";
  if (value.IsNumber()) return "floating point `" + float_text(value.GetDouble()) + "`";
  if (value.IsString()) return "string " + quoted({value.GetString(), value.GetStringLength()});
  if (value.IsArray()) return "sequence";
  return "map";
}

std::string invalid_type(const rapidjson::Value& found, std::string_view expected) {
  return "invalid type: " + describe_unexpected(found) + ", expected " + std::string(expected);
}

Error ArgumentTaker::invalid(std::string_view key, std::string detail) const {
  return error("invalid args `" + std::string(key) + "` for command `" + std::string(command_) + "`: " +
               std::move(detail));
}

Error ArgumentTaker::missing(std::string_view key) const {
  return invalid(key, "command " + std::string(command_) + " missing required key " + std::string(key));
}

Result<const rapidjson::Value*> ArgumentTaker::find(std::string_view key) const {
  const auto* document = std::get_if<rapidjson::Document>(&arguments_);
  if (document == nullptr) {
    return invalid(key, "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                            " but the IPC call used a bytes payload");
  }
  if (!document->IsObject()) return static_cast<const rapidjson::Value*>(nullptr);
  const auto member =
      document->FindMember(rapidjson::Value(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
  if (member == document->MemberEnd()) return static_cast<const rapidjson::Value*>(nullptr);
  return &member->value;
}

Result<std::string> ArgumentTaker::string(std::string_view key) const {
  QUARN_TRY(value, optional_string(key));
  if (!value) {
    // Null is a value of the wrong type for a required string; absence is a missing key.
    QUARN_TRY(found, find(key));
    if (found != nullptr) return invalid(key, invalid_type(*found, kString));
    return missing(key);
  }
  return std::move(*value);
}

Result<std::optional<std::string>> ArgumentTaker::optional_string(std::string_view key) const {
  QUARN_TRY(found, find(key));
  if (found == nullptr || found->IsNull()) return std::optional<std::string>();
  if (!found->IsString()) return invalid(key, invalid_type(*found, kString));
  return std::optional<std::string>(std::string(found->GetString(), found->GetStringLength()));
}

Result<std::uint32_t> ArgumentTaker::u32(std::string_view key) const {
  QUARN_TRY(found, find(key));
  if (found == nullptr) return missing(key);
  if (found->IsNull()) return invalid(key, invalid_type(*found, kU32));
  QUARN_TRY(value, optional_u32(key));
  return *value;
}

Result<std::optional<std::uint32_t>> ArgumentTaker::optional_u32(std::string_view key) const {
  QUARN_TRY(found, find(key));
  if (found == nullptr || found->IsNull()) return std::optional<std::uint32_t>();
  // Integers written without fraction or exponent only, of any size: a larger
  // one is an invalid value, a number with fraction or exponent an invalid type.
  if (found->IsUint64() || found->IsInt64() || integer_beyond_64_bits(*found)) {
    if (found->IsUint64() && found->GetUint64() <= std::numeric_limits<std::uint32_t>::max())
      return std::optional<std::uint32_t>(static_cast<std::uint32_t>(found->GetUint64()));
    return invalid(key, "invalid value: " + describe_unexpected(*found) + ", expected " + std::string(kU32));
  }
  return invalid(key, invalid_type(*found, kU32));
}

Result<double> ArgumentTaker::number(std::string_view key) const {
  QUARN_TRY(found, find(key));
  if (found == nullptr) return missing(key);
  if (found->IsNull()) return invalid(key, invalid_type(*found, kF64));
  QUARN_TRY(value, optional_number(key));
  return *value;
}

Result<std::optional<double>> ArgumentTaker::optional_number(std::string_view key) const {
  QUARN_TRY(found, find(key));
  if (found == nullptr || found->IsNull()) return std::optional<double>();
  if (!found->IsNumber()) return invalid(key, invalid_type(*found, kF64));
  const double value = found->GetDouble();
  // The reader turns an overflowing literal such as 1e999 into infinity.
  if (!std::isfinite(value)) return invalid(key, "invalid value: a number that is not finite, expected f64");
  return std::optional<double>(value);
}

Result<bool> ArgumentTaker::boolean(std::string_view key) const {
  QUARN_TRY(found, find(key));
  if (found == nullptr) return missing(key);
  if (!found->IsBool()) return invalid(key, invalid_type(*found, kBool));
  return found->GetBool();
}

Result<std::optional<bool>> ArgumentTaker::optional_boolean(std::string_view key) const {
  QUARN_TRY(found, find(key));
  if (found == nullptr || found->IsNull()) return std::optional<bool>();
  if (!found->IsBool()) return invalid(key, invalid_type(*found, kBool));
  return std::optional<bool>(found->GetBool());
}

Result<std::vector<std::string>> ArgumentTaker::string_list(std::string_view key) const {
  QUARN_TRY(found, find(key));
  if (found == nullptr) return missing(key);
  if (!found->IsArray()) return invalid(key, invalid_type(*found, kSequence));
  std::vector<std::string> out;
  out.reserve(found->Size());
  for (const auto& item : found->GetArray()) {
    if (!item.IsString()) return invalid(key, invalid_type(item, kString));
    out.emplace_back(item.GetString(), item.GetStringLength());
  }
  return out;
}

}  // namespace quarn::shell
