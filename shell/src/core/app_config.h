// The compiled-in configuration: identity, the three windows and the updater's
// settings. Nothing here is read from disk at run time.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rozeviz {

namespace assets { class AssetTable; }

inline constexpr char kProductName[] = "rozeviz";
// The version text; a build setting (ROZEVIZ_VERSION), "0.9.3" by default.
extern const char kVersion[];
inline constexpr char kIdentifier[] = "rud.ozevidi.rud";

// The page scheme: pages get a real origin ("rozeviz://app") so that local storage and
// storage events are shared by the three windows.
inline constexpr char kPageScheme[] = "rozeviz";
inline constexpr char kPageHost[] = "app";

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct WindowSettings {
  std::string label;  // "main", "widget", "callprompt"
  std::string page;   // path into the page-file table
  std::string title;
  Size size{800, 600};
  std::optional<Size> min_size;
  bool resizable = true;
  bool visible_at_start = false;
  bool decorations = false;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool focus = true;  // takes and can ever take the keyboard focus
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string install_mode;
  // The plugin settings object, members in order: endpoints, pubkey, windows.installMode.
  nlohmann::ordered_json to_json() const;
};

struct SemVer {
  int major = 0, minor = 0, patch = 0;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};
std::optional<SemVer> parse_semver(std::string_view text);

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;  // main, widget, callprompt
  std::string dev_url;                  // development server, unused by release builds
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  UpdaterSettings updater;

  const WindowSettings* window(std::string_view label) const;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
};

struct AppContext {
  AppConfiguration config;
  PackageInfo package;
  const assets::AssetTable* assets = nullptr;
};

std::vector<WindowSettings> default_windows();
UpdaterSettings default_updater_settings();
std::string update_endpoint(std::string_view backend_base_url, std::string_view format);

// Built once at start-up on the 8 MiB start-up thread.
AppContext build_app_context(const assets::AssetTable& assets);

}  // namespace rozeviz
