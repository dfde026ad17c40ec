// See window_options.h.
#include "shell/groups/window_options.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "shell/app/app_address.h"
#include "shell/context/fixed_window_settings.h"
#include "shell/window/window_system.h"
#include "shell/ipc/json_answer.h"
#include "shell/groups/pixel_arguments.h"

namespace quarn::shell {
namespace {

// Turns the "options" object of a create call into a WindowDefinition and opens the window.
// take_window_options first refuses any key it does not know, then reads label, url, title, sizes,
// position and flags in that order through OptionReader, so every error names the offending field
// under the one argument key kept here; last it refuses flags this shell fixes and a shadow that
// differs from decorations. open_window derives a logical screen size from the primary monitor,
// passes it as the size bound and asks the App to create the window.
constexpr std::string_view kKey = "options";

// Allowed label characters are ASCII letters, digits and - _ : /; spaces, dots and any non-ASCII
// byte are refused.
bool label_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == ':' || c == '/';
}

// Reads the options object field by field, with the errors naming the field.
class OptionReader {
 public:
  // The reader keeps references, so it must not outlive args or the options value.
  OptionReader(const ArgumentTaker& args, const rapidjson::Value& options) : args_(args), options_(options) {}

  Error invalid(std::string_view field, const std::string& detail) const {
    return args_.invalid(kKey, "field `" + std::string(field) + "`: " + detail);
  }

  // Absent and null both give nullopt; only a present non-string value is an error.
  Result<std::optional<std::string>> text(std::string_view field) const {
    const rapidjson::Value* value = find(field);
    if (value == nullptr || value->IsNull()) return std::optional<std::string>();
    if (!value->IsString()) return invalid(field, invalid_type(*value, "a string"));
    return std::optional<std::string>(std::string(value->GetString(), value->GetStringLength()));
  }

  // Integers are accepted and read as doubles; non-finite values are refused as not f64.
  Result<std::optional<double>> number(std::string_view field) const {
    const rapidjson::Value* value = find(field);
    if (value == nullptr || value->IsNull()) return std::optional<double>();
    if (!value->IsNumber() || !std::isfinite(value->GetDouble())) return invalid(field, invalid_type(*value, "f64"));
    return std::optional<double>(value->GetDouble());
  }

  // True only for a present, non-null field; used below to tell an explicit shadow from the
  // default.
  bool given(std::string_view field) const {
    const rapidjson::Value* value = find(field);
    return value != nullptr && !value->IsNull();
  }

  // out is left untouched when the field is absent or null, so the WindowDefinition default
  // stands.
  Status flag(std::string_view field, bool& out) const {
    const rapidjson::Value* value = find(field);
    if (value == nullptr || value->IsNull()) return ok_status();
    if (!value->IsBool()) return invalid(field, invalid_type(*value, "a boolean"));
    out = value->GetBool();
    return ok_status();
  }

 private:
  // Builds a non-owning rapidjson key of the view's length, so the view need not end in a NUL.
  const rapidjson::Value* find(std::string_view field) const {
    const auto member = options_.FindMember(
        rapidjson::Value(rapidjson::StringRef(field.data(), static_cast<rapidjson::SizeType>(field.size()))));
    return member == options_.MemberEnd() ? nullptr : &member->value;
  }

  const ArgumentTaker& args_;
  const rapidjson::Value& options_;
};

// The address of a page of the application, or the error for any other.
Result<std::string> app_page(const OptionReader& read, const std::string& url) {
  // A URL that app_request_path accepts becomes the path it returns; otherwise window_start_uri
  // must accept it and the URL is kept as given; anything else is refused under "url".
  if (const auto path = app_request_path(url)) return *path;
  auto uri = window_start_uri(url);
  if (!uri) return read.invalid("url", "\"" + url + "\" is not a page of the application");
  return url;
}

// A side of `field` in logical pixels: more than none, at most what a window
// can be, and at most `bound` (the screen's) when given.
Status take_dimension(const OptionReader& read, const char* field, double& out, std::optional<double> bound) {
  // Absent or null leaves out unchanged; NaN and infinities never arrive because number already
  // refused them.
  QUARN_TRY(value, read.number(field));
  if (!value) return ok_status();
  // Zero and negative sides, e.g. 0 or -20, are refused here.
  if (!(*value > 0)) return read.invalid(field, "a window cannot be " + number_text(*value) + " pixels");
  if (*value > static_cast<double>(kMaxWindowSidePixels)) {
    return read.invalid(field, number_text(*value) + " pixels is larger than a window can be (" +
                                   std::to_string(kMaxWindowSidePixels) + ")");
  }
  // The screen bound is checked after the absolute limit, e.g. a width of 3000 on a 1920-wide
  // screen fails here when the limit allows 3000.
  if (bound && *value > *bound) {
    return read.invalid(field, number_text(*value) + " pixels is larger than the screen (" + number_text(*bound) + ")");
  }
  out = *value;
  return ok_status();
}

// The same checks as take_dimension for a field that may stay unset: out gets a value only when
// the field is given and passes.
Status take_optional_dimension(const OptionReader& read, const char* field, std::optional<double>& out,
                               std::optional<double> bound) {
  double value = 0;
  // This first read only decides whether to go on; take_dimension reads the field again.
  QUARN_TRY(given, read.number(field));
  if (!given) return ok_status();
  QUARN_TRY(taken, take_dimension(read, field, value, bound));
  (void)taken;
  out = value;
  return ok_status();
}

}  // namespace

Result<WindowDefinition> take_window_options(const ArgumentTaker& args, std::optional<PhysicalSize> screen) {
  // A null pointer from args.value means the key is absent and is answered as a missing argument;
  // any non-object value is invalid.
  QUARN_TRY(options, args.value(kKey));
  if (options == nullptr) return args.missing(kKey);
  if (!options->IsObject()) return args.invalid(kKey, invalid_type(*options, "a map"));
  const OptionReader read(args, *options);

  using Flag = std::pair<const char*, bool WindowDefinition::*>;
  // Each flag name maps to its bool member of WindowDefinition; the same table drives the
  // unknown-key check, the reading loop and the fixed-flag check.
  static constexpr Flag kFlags[] = {
      {"center", &WindowDefinition::center},
      {"transparent", &WindowDefinition::transparent},
      {"decorations", &WindowDefinition::decorations},
      {"shadow", &WindowDefinition::shadow},
      {"resizable", &WindowDefinition::resizable},
      {"maximizable", &WindowDefinition::maximizable},
      {"minimizable", &WindowDefinition::minimizable},
      {"closable", &WindowDefinition::closable},
      {"focus", &WindowDefinition::focus},
      {"focusable", &WindowDefinition::focusable},
      {"visible", &WindowDefinition::visible},
      {"fullscreen", &WindowDefinition::fullscreen},
      {"maximized", &WindowDefinition::maximized},
      {"alwaysOnTop", &WindowDefinition::always_on_top},
      {"alwaysOnBottom", &WindowDefinition::always_on_bottom},
      {"skipTaskbar", &WindowDefinition::skip_taskbar},
      {"dragDropEnabled", &WindowDefinition::drag_drop_enabled},
      {"zoomHotkeysEnabled", &WindowDefinition::zoom_hotkeys_enabled},
      {"incognito", &WindowDefinition::incognito},
      {"javascriptDisabled", &WindowDefinition::javascript_disabled},
  };
  // Keys read one by one below; together with kFlags these are every accepted key.
  static constexpr std::string_view kOthers[] = {"label", "url", "title", "width", "height", "minWidth",
                                                 "minHeight", "maxWidth", "maxHeight", "x", "y"};
  // The unknown-key check runs before any field is read, so one unknown key fails the call even
  // when the rest is valid.
  for (const auto& member : options->GetObject()) {
    const std::string_view key(member.name.GetString(), member.name.GetStringLength());
    bool known = std::find(std::begin(kOthers), std::end(kOthers), key) != std::end(kOthers);
    for (const auto& [name, field] : kFlags) known = known || key == name;
    if (!known) return args.invalid(kKey, "unknown window option `" + std::string(key) + "`");
  }

  WindowDefinition definition;
  QUARN_TRY(label, read.text("label"));
  // Null counts as absent, so "label": null is refused as missing.
  if (!label) return read.invalid("label", "a window needs a label");
  // Length is counted in bytes: the empty label and one of 129 characters are refused.
  if (label->empty() || label->size() > 128 ||
      !std::all_of(label->begin(), label->end(), label_character)) {
    return read.invalid("label", "\"" + *label +
                                     "\" is no window label: up to 128 letters, digits, \"-\", \"_\", \":\" and \"/\"");
  }
  definition.label = *label;
  QUARN_TRY(url, read.text("url"));
  // The default page applies when url is absent or null.
  definition.url = "index.html";
  if (url) {
    QUARN_TRY(page, app_page(read, *url));
    definition.url = page;
  }
  QUARN_TRY(title, read.text("title"));
  // A missing title becomes the empty string.
  definition.title = title.value_or("");

  // Without a screen, only kMaxWindowSidePixels limits the sizes.
  const std::optional<double> max_width =
      screen ? std::optional<double>(static_cast<double>(screen->width)) : std::nullopt;
  const std::optional<double> max_height =
      screen ? std::optional<double>(static_cast<double>(screen->height)) : std::nullopt;
  for (const auto& [field, out, bound] :
       {std::tuple{"width", &definition.width, max_width}, std::tuple{"height", &definition.height, max_height}}) {
    QUARN_TRY(taken, take_dimension(read, field, *out, bound));
    (void)taken;
  }
  // The minimums share the screen bound; maxWidth and maxHeight get none, only the absolute limit.
  for (const auto& [field, out, bound] : {std::tuple{"minWidth", &definition.min_width, max_width},
                                          std::tuple{"minHeight", &definition.min_height, max_height},
                                          std::tuple{"maxWidth", &definition.max_width, std::optional<double>()},
                                          std::tuple{"maxHeight", &definition.max_height, std::optional<double>()}}) {
    QUARN_TRY(taken, take_optional_dimension(read, field, *out, bound));
    (void)taken;
  }
  QUARN_TRY(x, read.number("x"));
  QUARN_TRY(y, read.number("y"));
  for (const auto& [field, value] : {std::pair{"x", x}, std::pair{"y", y}}) {
    // Only the magnitude is checked, so negative positions pass while within kMaxPositionPixels.
    if (value && std::abs(*value) > static_cast<double>(kMaxPositionPixels)) {
      return read.invalid(field, "the position is off every screen");
    }
  }
  definition.x = x;
  definition.y = y;
  // Flags are read last, over the defaults of the fresh WindowDefinition.
  for (const auto& [field, member] : kFlags) {
    QUARN_TRY(taken, read.flag(field, definition.*member));
    (void)taken;
  }
  // What this shell would take and then ignore is refused, as in the configuration.
  for (const auto& fixed : kFixedWindowFlags) {
    for (const auto& [field, member] : kFlags) {
      // Compared after reading, so a flag given with the fixed value is accepted and one left out
      // is compared through its default.
      if (field == fixed.key && definition.*member != fixed.value) {
        return read.invalid(field, std::string("only ") + (fixed.value ? "true" : "false") + " is supported");
      }
    }
  }
  // The comparison runs only when shadow is given; a shadow left out skips it whatever decorations
  // is.
  if (read.given("shadow") && definition.shadow != definition.decorations) {
    return read.invalid("shadow", std::string(kShadowFollowsDecorations));
  }
  return definition;
}

Result<std::string> open_window(App& app, const ArgumentTaker& args) {
  std::optional<PhysicalSize> screen;
  // Without a primary monitor no bound is passed and only the absolute limits apply.
  if (const auto monitor = window_system::primary_monitor()) {
    // The definition is in logical pixels, the monitor in physical ones.
    const double scale = monitor->scale_factor > 0 ? monitor->scale_factor : 1;
    // Example: a 3840x2160 monitor at scale 2 gives a 1920x1080 bound; the cast cuts fractions, so
    // 2560 at scale 1.5 gives 1706.
    screen = PhysicalSize{static_cast<std::int64_t>(static_cast<double>(monitor->size.width) / scale),
                          static_cast<std::int64_t>(static_cast<double>(monitor->size.height) / scale)};
  }
  QUARN_TRY(definition, take_window_options(args, screen));
  // Any error from create_window, such as a label already in use, is passed back unchanged; the
  // created window is not part of the answer.
  QUARN_TRY(window, app.create_window(definition));
  (void)window;
  return std::string("null");
}

}  // namespace quarn::shell
