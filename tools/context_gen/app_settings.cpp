// Strict reading of host/app-config.json and host/package-info.json.
#include "tools/context_gen/app_settings.h"

#include <set>

#include "shell/context/fixed_window_settings.h"
#include "shell/context/parsed_url.h"
#include "shell/context/semantic_version.h"
#include "tools/context_gen/cpp_text.h"

namespace quarn::context_gen {
namespace {

// How read_window turns a key's JSON value into C++ text: text as a sized std::string, number as a
// positive double, optional_number as a double or std::nullopt when null, and flag as true or
// false.
enum class FieldKind { text, number, optional_number, flag };

// Pairs a key of the configuration's window object with the member of the generated window
// definition that it fills; the names differ where camelCase meets snake_case, as "minWidth" and
// "min_width".
struct WindowKey {
  const char* json;
  const char* member;
  FieldKind kind;
};

// Every window setting the shell models, in the order the definition is filled.
constexpr WindowKey kWindowKeys[] = {
    {"label", "label", FieldKind::text},
    {"url", "url", FieldKind::text},
    {"title", "title", FieldKind::text},
    {"width", "width", FieldKind::number},
    {"height", "height", FieldKind::number},
    {"minWidth", "min_width", FieldKind::optional_number},
    {"minHeight", "min_height", FieldKind::optional_number},
    {"maxWidth", "max_width", FieldKind::optional_number},
    {"maxHeight", "max_height", FieldKind::optional_number},
    {"x", "x", FieldKind::optional_number},
    {"y", "y", FieldKind::optional_number},
    {"create", "create", FieldKind::flag},
    {"center", "center", FieldKind::flag},
    {"transparent", "transparent", FieldKind::flag},
    {"decorations", "decorations", FieldKind::flag},
    {"shadow", "shadow", FieldKind::flag},
    {"resizable", "resizable", FieldKind::flag},
    {"maximizable", "maximizable", FieldKind::flag},
    {"minimizable", "minimizable", FieldKind::flag},
    {"closable", "closable", FieldKind::flag},
    {"focus", "focus", FieldKind::flag},
    {"focusable", "focusable", FieldKind::flag},
    {"visible", "visible", FieldKind::flag},
    {"fullscreen", "fullscreen", FieldKind::flag},
    {"maximized", "maximized", FieldKind::flag},
    {"alwaysOnTop", "always_on_top", FieldKind::flag},
    {"alwaysOnBottom", "always_on_bottom", FieldKind::flag},
    {"skipTaskbar", "skip_taskbar", FieldKind::flag},
    {"dragDropEnabled", "drag_drop_enabled", FieldKind::flag},
    {"zoomHotkeysEnabled", "zoom_hotkeys_enabled", FieldKind::flag},
    {"incognito", "incognito", FieldKind::flag},
    {"javascriptDisabled", "javascript_disabled", FieldKind::flag},
};

// Refuses what the shell would accept and then ignore.
void refuse_unsupported(const JsonNode& window) {
  // Each fixed flag must hold exactly its one supported value; a window giving the other value
  // fails at that key, and the message names the value it needs.
  for (const auto& fixed : shell::kFixedWindowFlags) {
    const JsonNode node = window.key(fixed.key);
    if (node.flag() != fixed.value) {
      node.fail(std::string("only ") + (fixed.value ? "true" : "false") + " is supported at");
    }
  }
  // Shadow and decorations must agree: both true or both false.
  if (window.key("shadow").flag() != window.key("decorations").flag())
    window.key("shadow").fail(std::string(shell::kShadowFollowsDecorations) + " at");
  // A position is both coordinates, and a centred window has none of its own.
  const bool has_x = !window.key("x").is_null();
  const bool has_y = !window.key("y").is_null();
  // When only one coordinate is given, the failure is reported at the missing one, so x alone
  // fails at "y".
  if (has_x != has_y) window.key(has_x ? "y" : "x").fail("x and y are given together: missing at");
  if (has_x && window.key("center").flag()) window.key("x").fail("a centred window takes no position at");
}

// Turns one window object into its field assignments, one for each entry of kWindowKeys and in
// that order, after refusing any key the table lacks; settings that depend on each other are
// checked only after every field has been read.
std::vector<FieldAssignment> read_window(const JsonNode& window) {
  std::vector<FieldAssignment> fields;
  std::vector<std::string_view> names;
  for (const auto& k : kWindowKeys) names.push_back(k.json);
  // Each present key is compared by name against every JSON name in kWindowKeys; an unknown key
  // fails at the window's path plus the key, as <path>.colour.
  for (const auto& [name, value] : window.raw().items()) {
    bool known = false;
    for (auto n : names) known = known || n == name;
    if (!known) window.fail_at("unknown key", window.path() + "." + name);
  }
  for (const auto& k : kWindowKeys) {
    const JsonNode node = window.key(k.json);
    std::string value;
    switch (k.kind) {
      case FieldKind::text:
        // The length goes beside the literal so the std::string keeps every byte, embedded NULs
        // included: "main" becomes std::string("main", 4).
        value = "std::string(" + cpp_literal(node.text()) + ", " + std::to_string(node.text().size()) + ")";
        break;
      case FieldKind::number:
        // Zero and negative sizes fail; a width of 800 is written by cpp_double as 800.0.
        if (node.number() <= 0) node.fail("expected a positive number at");
        value = cpp_double(node.number());
        break;
      case FieldKind::optional_number:
        value = node.is_null() ? "std::nullopt" : cpp_double(node.number());
        break;
      case FieldKind::flag:
        value = node.flag() ? "true" : "false";
        break;
    }
    fields.push_back({k.member, value});
  }
  const auto min_w = window.key("minWidth").optional_number();
  const auto min_h = window.key("minHeight").optional_number();
  // A minimum equal to the size passes and only a larger one fails, e.g. minWidth 900 with width
  // 800.
  if (min_w && *min_w > window.key("width").number()) window.key("minWidth").fail("larger than width at");
  if (min_h && *min_h > window.key("height").number()) window.key("minHeight").fail("larger than height at");
  refuse_unsupported(window);
  return fields;
}

}  // namespace

// Loads the configuration, checks each section's keys and values, and fills AppSettings; it then
// loads the package information the same way. Each error names the file by its `*_shown` text
// together with the JSON path of the value.
AppSettings read_app_settings(const std::string& config_path, const std::string& config_shown,
                              const std::string& package_path, const std::string& package_shown) {
  const Json config_json = JsonNode::load(config_path, config_shown);
  const JsonNode config(config_json, config_shown, "");
  // These are the seven sections read below; each one is narrowed again with its own expect_keys.
  config.expect_keys({"identity", "windows", "app", "security", "build", "bundle", "plugins"});
  AppSettings s;

  const JsonNode identity = config.key("identity");
  identity.expect_keys({"productName", "version", "identifier"});
  s.product_name = identity.key("productName").text();
  s.version = identity.key("version").text();
  // The version is kept as written; parsing only checks it, and the parser's error text goes into
  // the message.
  if (auto v = shell::parse_semantic_version(s.version); !v)
    identity.key("version").fail("not a semantic version (" + v.error() + ") at");
  s.identifier = identity.key("identifier").text();

  std::set<std::string> labels;
  // Windows are read in array order, so s.windows keeps that order.
  for (const JsonNode& window : config.key("windows").items()) {
    s.windows.push_back(read_window(window));
    // The label is checked after the window's own fields; a second window labelled "main" fails
    // here as a duplicate.
    if (!labels.insert(window.key("label").text()).second) window.key("label").fail("duplicate window label at");
  }

  const JsonNode app = config.key("app");
  app.expect_keys({"globalApi"});
  s.with_global_api = app.key("globalApi").flag();

  const JsonNode security = config.key("security");
  security.expect_keys({"contentSecurityPolicy", "pattern", "assetProtocol"});
  s.content_security_policy = security.key("contentSecurityPolicy").optional_text();
  // The shell sends no policy header with its pages.
  if (s.content_security_policy) security.key("contentSecurityPolicy").fail("only null is supported at");
  s.pattern = security.key("pattern").text();
  // The comparison is exact, so any other spelling or case fails.
  if (s.pattern != "brownfield") security.key("pattern").fail("only \"brownfield\" is supported at");
  s.asset_protocol_enabled = security.key("assetProtocol").flag();
  // The shell serves no files beside its own pages.
  if (s.asset_protocol_enabled) security.key("assetProtocol").fail("only false is supported at");

  const JsonNode build = config.key("build");
  build.expect_keys({"devUrl", "frontendDist"});
  s.dev_url = build.key("devUrl").text();
  // The parsed URL is discarded; only the original text is kept in dev_url.
  if (auto url = shell::parse_url(s.dev_url); !url)
    build.key("devUrl").fail("not a URL (" + url.error() + ") at");
  s.frontend_dist = build.key("frontendDist").text();
  // main joins this folder to the configuration's folder, so an empty value would name the
  // configuration's own folder.
  if (s.frontend_dist.empty()) build.key("frontendDist").fail("empty folder at");

  const JsonNode bundle = config.key("bundle");
  bundle.expect_keys({"active", "icons"});
  s.bundle_active = bundle.key("active").flag();
  // Icon entries are kept as text in their order, and the files they name are not checked.
  for (const JsonNode& icon : bundle.key("icons").items()) s.bundle_icons.push_back(icon.text());

  const JsonNode plugins = config.key("plugins");
  // Plugin settings are not checked beyond being an object; the whole object is kept as JSON.
  if (!plugins.raw().is_object()) plugins.fail("expected an object at");
  s.plugins = plugins.raw();

  // The package information comes from a second file with its own shown name, and each of its
  // three keys is read as text.
  const Json package_json = JsonNode::load(package_path, package_shown);
  const JsonNode package(package_json, package_shown, "");
  package.expect_keys({"authors", "description", "packageName"});
  s.authors = package.key("authors").text();
  s.description = package.key("description").text();
  s.package_name = package.key("packageName").text();
  return s;
}

}  // namespace quarn::context_gen
