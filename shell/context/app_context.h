// The application context: the one record, generated at build time, from which
// the shell starts the program. Built once on its own thread, then read-only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/assets/asset_table.h"
#include "shell/authority/runtime_authority.h"

namespace quarn::shell {

// A semantic version (major.minor.patch[-pre][+build]); ordering ignores build.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// A parsed absolute URL, as far as the configuration needs one.
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
  friend bool operator==(const ParsedUrl&, const ParsedUrl&) = default;
};

// One window the shell creates at start; keys are the shell's window settings.
struct WindowDefinition {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<double> x;
  std::optional<double> y;
  bool create = true;
  bool center = false;
  bool transparent = false;
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool javascript_disabled = false;
  friend bool operator==(const WindowDefinition&, const WindowDefinition&) = default;
};

struct AppConfiguration {
  // Identity
  std::string product_name;
  std::string version;
  std::string identifier;
  // Windows created at start, in order.
  std::vector<WindowDefinition> windows;
  // Application switches
  bool with_global_api = false;
  // Security
  std::optional<std::string> content_security_policy;
  std::string pattern;  // "brownfield"
  bool asset_protocol_enabled = false;
  // Build
  ParsedUrl dev_url;
  std::string frontend_dist;
  // Bundle
  bool bundle_active = false;
  std::vector<std::string> bundle_icons;
  // Plug-in settings: name -> JSON value (key order kept).
  std::map<std::string, nlohmann::ordered_json> plugins;
};

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// RGBA pixels referenced where they lie in read-only data.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct AppContext {
  AppConfiguration configuration;
  PackageInformation package_info;
  std::optional<std::vector<std::uint8_t>> app_icon;  // absent in this program
  std::optional<WindowIcon> default_window_icon;
  std::unique_ptr<RuntimeAuthority> runtime_authority;
  std::unique_ptr<EmbeddedAssetTable> assets;
  std::optional<std::span<const std::string_view>> global_api_scripts;
};

// Writes one complete context into `out` or stops the process; generated.
void build_app_context(AppContext* out);

}  // namespace quarn::shell
