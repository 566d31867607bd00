/*
 * Reads, writes and changes the user's preferences file. Reading is all or nothing: text is parsed
 * into a complete Prefs or rejected, and load_prefs then keeps the defaults. Saving rebuilds the
 * whole text from memory and replaces the file. The close-to-tray functions work on the state
 * shared with the shortcut commands, so both go through the Shortcuts lock, the query without
 * waiting.
 */
#include "shortcuts/prefs.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include "core/file_write.h"
#include "core/json/json_value.h"

#include <system_error>

namespace rozeviz {
namespace {

// A single member that is neither a string nor null rejects the whole map. Names and accelerator
// texts are not checked here, so unknown actions survive a load and save, and a bad combination
// surfaces only at registration.
std::optional<std::map<std::string, std::optional<std::string>>> read_shortcut_map(const json::Value& v) {
  const json::Value::Object* members = v.get_object();
  if (!members) return std::nullopt;
  std::map<std::string, std::optional<std::string>> out;
  for (const auto& m : *members) {  // a name given twice keeps its last value
    if (m.value.is_null())
      out[m.key] = std::nullopt;
    else if (const std::string* s = m.value.get_string())
      out[m.key] = *s;
    else
      return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<Prefs> read_prefs(std::string_view text) {
  // The reader refuses a byte-order mark, invalid UTF-8 and anything after the value.
  auto doc = json::parse(text);
  if (!doc) return std::nullopt;

  const json::Value* shortcuts = nullptr;
  const json::Value* close = nullptr;
  if (const json::Value::Object* members = doc->get_object()) {
    for (const auto& m : *members) {
      // The slot is the address of the pointer to fill, so one duplicate check serves both keys.
      const json::Value** slot = m.key == "shortcuts" ? &shortcuts : m.key == "close_to_tray" ? &close : nullptr;
      if (!slot) continue;  // other keys are ignored
      if (*slot) return std::nullopt;  // the same key twice rejects the file
      *slot = &m.value;
    }
  } else if (const json::Value::Array* items = doc->get_array()) {
    // An array is read by position: [{"show_main": null}, false] turns that action off and sets
    // close_to_tray to false. A shorter array leaves the rest at the defaults.
    if (items->size() > 2) return std::nullopt;
    if (items->size() > 0) shortcuts = &(*items)[0];
    if (items->size() > 1) close = &(*items)[1];
  } else {
    return std::nullopt;
  }

  // Starts from the defaults, so an absent key means no overrides or close_to_tray on. A key that
  // is present with the wrong type rejects everything instead.
  Prefs prefs;
  if (shortcuts) {
    auto map = read_shortcut_map(*shortcuts);
    if (!map) return std::nullopt;
    prefs.shortcuts = std::move(*map);
  }
  if (close) {
    auto b = close->get_bool();
    if (!b) return std::nullopt;
    prefs.close_to_tray = *b;
  }
  return prefs;
}

std::string write_prefs(const Prefs& prefs) {
  using json::append_json_string;
  std::string out = "{\n  ";
  append_json_string(out, "shortcuts");
  if (prefs.shortcuts.empty()) {
    out += ": {},\n";
  } else {
    out += ": {\n";
    std::size_t i = 0;
    for (const auto& [key, value] : prefs.shortcuts) {
      out += "    ";
      append_json_string(out, key);
      out += ": ";
      if (value)
        append_json_string(out, *value);
      else
        out += "null";
      // Counts the members written to leave no trailing comma: of two, the first tests 1 < 2 and
      // gets a comma, the second tests 2 < 2 and gets only the line break.
      out += ++i < prefs.shortcuts.size() ? ",\n" : "\n";
    }
    out += "  },\n";
  }
  out += "  ";
  append_json_string(out, "close_to_tray");
  out += prefs.close_to_tray ? ": true\n}" : ": false\n}";
  return out;
}

ShortcutsData load_prefs(const std::optional<std::filesystem::path>& config_dir) {
  ShortcutsData data;
  if (!config_dir) return data;
  // Set before anything can fail, so a missing or rejected file still leaves a path for save_prefs
  // to write to.
  data.config_path = *config_dir / kPrefsFileName;
  QFile file(QString::fromStdString(data.config_path->string()));
  if (!file.open(QIODevice::ReadOnly)) return data;
  const QByteArray bytes = file.readAll();
  // readAll returns what it got and has no error result of its own, so a read that broke off is
  // noticed only here.
  if (file.error() != QFileDevice::NoError) return data;
  if (auto prefs = read_prefs(std::string_view(bytes.constData(), bytes.size())))
    data.prefs = std::move(*prefs);
  return data;
}

std::expected<void, std::string> save_prefs(const ShortcutsData& data) {
  if (!data.config_path) return std::unexpected(std::string(kNoConfigDirText));
  std::error_code ec;
  // The return value is false for a folder that already exists, so only the error code tells a
  // failure.
  std::filesystem::create_directories(data.config_path->parent_path(), ec);
  if (ec) return std::unexpected("Could not save " + std::string(kPrefsFileName) + ": " + ec.message());

  // Unbuffered and synced before the rename: a full disk fails here and the old file stays.
  if (auto r = replace_file(*data.config_path, write_prefs(data.prefs)); !r)
    return std::unexpected("Could not save " + std::string(kPrefsFileName) + ": " + r.error());
  return {};
}

bool close_to_tray_enabled(Shortcuts& shortcuts) {
  auto guard = shortcuts.try_lock();
  if (!guard.owns_lock()) return true;
  return shortcuts.data().prefs.close_to_tray;
}

std::expected<void, std::string> set_close_to_tray(Shortcuts& shortcuts, bool enabled) {
  // Held through the save, so files are written in the order of the changes. The mutex is not
  // recursive: a caller must not hold it already.
  auto guard = shortcuts.lock();
  shortcuts.data().prefs.close_to_tray = enabled;
  return save_prefs(shortcuts.data());
}

}  // namespace rozeviz
