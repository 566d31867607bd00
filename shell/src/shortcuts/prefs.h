// The user's native preferences: shortcut overrides and the close-to-tray switch,
// kept in "preferences.json" in the per-user configuration folder.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace rozeviz {

inline constexpr char kPrefsFileName[] = "preferences.json";
inline constexpr char kNoConfigDirText[] = "No config directory to save shortcuts in";

struct Prefs {
  // Action name (or any other name found in the file) -> accelerator, or none for "off".
  // std::map orders std::string keys by unsigned byte value.
  std::map<std::string, std::optional<std::string>> shortcuts;
  bool close_to_tray = true;

  friend bool operator==(const Prefs&, const Prefs&) = default;
};

// The strict reader: none means the file is rejected and the defaults apply.
std::optional<Prefs> read_prefs(std::string_view text);
// The exact bytes written to the file.
std::string write_prefs(const Prefs& prefs);

struct ShortcutsData {
  std::optional<std::filesystem::path> config_path;
  Prefs prefs;
  std::map<std::string, std::string> errors;  // action name -> last registration message
  bool paused = false;
};

// One per process; every access goes through its lock.
class Shortcuts {
 public:
  explicit Shortcuts(ShortcutsData data) : data_(std::move(data)) {}

  std::unique_lock<std::mutex> lock() { return std::unique_lock(mu_); }
  std::unique_lock<std::mutex> try_lock() { return std::unique_lock(mu_, std::try_to_lock); }
  // Only while holding the lock.
  ShortcutsData& data() { return data_; }

 private:
  std::mutex mu_;
  ShortcutsData data_;
};

// Reads the file once; any failure gives the defaults silently. Never writes.
ShortcutsData load_prefs(const std::optional<std::filesystem::path>& config_dir);

// With the caller holding the lock. Writes the whole file atomically (temporary file and
// rename), so a crash mid-write never leaves a truncated file behind.
std::expected<void, std::string> save_prefs(const ShortcutsData& data);

// Never waits: a busy lock counts as on, so a close request is never held up.
bool close_to_tray_enabled(Shortcuts& shortcuts);

// The command body: store, save, keep the new value even when saving fails.
std::expected<void, std::string> set_close_to_tray(Shortcuts& shortcuts, bool enabled);

}  // namespace rozeviz
