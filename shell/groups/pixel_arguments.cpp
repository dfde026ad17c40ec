// See pixel_arguments.h.
#include "shell/groups/pixel_arguments.h"

#include <algorithm>
#include <cmath>

#include "shell/ipc/json_answer.h"

namespace quarn::shell {
namespace {

// Two numbers in the order their field names were given to take_pair.
struct Pair {
  double first;
  double second;
};

// A missing or null `unit` means logical pixels; any other string, or any other type, is an error
// naming the `unit` field.
Result<PixelUnit> unit_of(const ArgumentTaker& args, std::string_view key, const rapidjson::Value& object) {
  const auto unit = object.FindMember("unit");
  if (unit == object.MemberEnd() || unit->value.IsNull()) return PixelUnit::logical;
  if (unit->value.IsString()) {
    const std::string_view text(unit->value.GetString(), unit->value.GetStringLength());
    if (text == "logical") return PixelUnit::logical;
    if (text == "physical") return PixelUnit::physical;
  }
  return args.invalid(key, "field `unit`: " + invalid_type(unit->value, "\"logical\" or \"physical\""));
}

Result<Pair> take_pair(const ArgumentTaker& args, std::string_view key, const char* first, const char* second,
                       PixelUnit& unit) {
  // A null result is reported as a missing argument rather than as a wrong type.
  QUARN_TRY(value, args.value(key));
  if (value == nullptr) return args.missing(key);
  if (!value->IsObject()) return args.invalid(key, invalid_type(*value, "a map"));
  QUARN_TRY(given_unit, unit_of(args, key, *value));
  // The unit goes back through the out parameter, since the pair carries only the numbers.
  unit = given_unit;
  Pair pair{};
  // Fields are read in the given order, so a map missing both reports the first name; NaN and
  // infinities are refused before any comparison or conversion sees them.
  for (const char* field : {first, second}) {
    const auto member = value->FindMember(field);
    if (member == value->MemberEnd()) return args.invalid(key, std::string("missing field `") + field + "`");
    if (!member->value.IsNumber()) {
      return args.invalid(key, std::string("field `") + field + "`: " + invalid_type(member->value, "f64"));
    }
    const double number = member->value.GetDouble();
    if (!std::isfinite(number)) return args.invalid(key, std::string("field `") + field + "`: not a finite number");
    (field == first ? pair.first : pair.second) = number;
  }
  return pair;
}

std::string dimensions(std::int64_t a, std::int64_t b) { return std::to_string(a) + "x" + std::to_string(b); }

void write_size(JsonWriter& w, PhysicalSize size) {
  w.StartObject();
  w.Key("width");
  w.Int64(size.width);
  w.Key("height");
  w.Int64(size.height);
  w.EndObject();
}

void write_position(JsonWriter& w, PhysicalPosition position) {
  w.StartObject();
  w.Key("x");
  w.Int64(position.x);
  w.Key("y");
  w.Int64(position.y);
  w.EndObject();
}

// A monitor without a name writes null; the work area nests its own position and size under
// "workArea".
void write_monitor(JsonWriter& w, const Monitor& monitor) {
  w.StartObject();
  w.Key("name");
  if (monitor.name) {
    write_string(w, *monitor.name);
  } else {
    w.Null();
  }
  w.Key("position");
  write_position(w, monitor.position);
  w.Key("size");
  write_size(w, monitor.size);
  w.Key("workArea");
  w.StartObject();
  w.Key("position");
  write_position(w, monitor.work_area_position);
  w.Key("size");
  write_size(w, monitor.work_area_size);
  w.EndObject();
  w.Key("scaleFactor");
  w.Double(monitor.scale_factor);
  w.EndObject();
}

// Runs `write` against a fresh buffer and returns the text, so each *_json function below only
// describes its object.
template <typename Write>
std::string json_of(Write write) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  write(w);
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace

Result<PhysicalSize> take_size(const ArgumentTaker& args, std::string_view key, double scale_factor,
                               std::optional<PhysicalSize> screen) {
  // Logical is only a starting value; take_pair overwrites it with the unit the page sent.
  PixelUnit unit = PixelUnit::logical;
  QUARN_TRY(pair, take_pair(args, key, "width", "height", unit));
  // Checked before conversion, in the page's own unit: zero, negatives and anything from 1e9 up
  // are refused.
  if (!(pair.first > 0 && pair.second > 0 && pair.first < 1e9 && pair.second < 1e9)) {
    return args.invalid(key, "a window cannot be " + number_text(pair.first) + " by " + number_text(pair.second) +
                                 " pixels");
  }
  const PhysicalSize size{to_physical(pair.first, unit, scale_factor), to_physical(pair.second, unit, scale_factor)};
  // A positive value can still come out below one device pixel once converted, so the physical
  // size is checked again.
  if (size.width < 1 || size.height < 1) return args.invalid(key, "the size is less than one pixel");
  // The limit is applied to the converted, physical size.
  if (size.width > kMaxWindowSidePixels || size.height > kMaxWindowSidePixels) {
    return args.invalid(key, dimensions(size.width, size.height) + " pixels is larger than a window can be (" +
                                 std::to_string(kMaxWindowSidePixels) + " pixels a side)");
  }
  // Applied only when the caller passed a screen size; each side is compared on its own.
  if (screen && (size.width > screen->width || size.height > screen->height)) {
    return args.invalid(key, dimensions(size.width, size.height) + " pixels is larger than the screen (" +
                                 dimensions(screen->width, screen->height) + ")");
  }
  return size;
}

Result<PhysicalPosition> take_position(const ArgumentTaker& args, std::string_view key, double scale_factor) {
  PixelUnit unit = PixelUnit::logical;
  QUARN_TRY(pair, take_pair(args, key, "x", "y", unit));
  // Each coordinate is clamped to twice the limit before conversion, so x = 5e12 reaches
  // to_physical as 2,000,000; anything still past the limit after scaling is refused below.
  const double limit = static_cast<double>(kMaxPositionPixels);
  const PhysicalPosition position{to_physical(std::clamp(pair.first, -2 * limit, 2 * limit), unit, scale_factor),
                                  to_physical(std::clamp(pair.second, -2 * limit, 2 * limit), unit, scale_factor)};
  // The check is made on physical pixels, after scaling.
  if (std::abs(position.x) > kMaxPositionPixels || std::abs(position.y) > kMaxPositionPixels) {
    return args.invalid(key, "the position is more than " + std::to_string(kMaxPositionPixels) +
                                 " pixels away from the screen's origin");
  }
  return position;
}

std::string size_json(PhysicalSize size) {
  return json_of([&](JsonWriter& w) { write_size(w, size); });
}

std::string position_json(PhysicalPosition position) {
  return json_of([&](JsonWriter& w) { write_position(w, position); });
}

// No monitor answers the JSON literal null rather than an object.
std::string monitor_json(const std::optional<Monitor>& monitor) {
  if (!monitor) return "null";
  return json_of([&](JsonWriter& w) { write_monitor(w, *monitor); });
}

// An empty list writes [].
std::string monitors_json(const std::vector<Monitor>& monitors) {
  return json_of([&](JsonWriter& w) {
    w.StartArray();
    for (const auto& monitor : monitors) write_monitor(w, monitor);
    w.EndArray();
  });
}

}  // namespace quarn::shell
