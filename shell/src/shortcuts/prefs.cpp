#include "shortcuts/prefs.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <nlohmann/json.hpp>

#include <system_error>

namespace rozeviz {
namespace {

using nlohmann::json;

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

std::optional<std::map<std::string, std::optional<std::string>>> read_shortcut_map(
    const json& v) {
  if (!v.is_object()) return std::nullopt;
  std::map<std::string, std::optional<std::string>> out;
  for (const auto& [key, value] : v.items()) {
    if (value.is_null())
      out[key] = std::nullopt;
    else if (value.is_string())
      out[key] = value.get<std::string>();
    else
      return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<Prefs> read_prefs(std::string_view text) {
  // The reader below would skip a byte-order mark; the file must not carry one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;

  // Duplicate top-level keys reject the file, so they are caught while parsing: the
  // object type keeps only one of them. Keys at depth 1 belong to the top-level object.
  bool duplicate = false;
  bool seen_shortcuts = false;
  bool seen_close = false;
  json::parser_callback_t cb = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& k = parsed.get_ref<const std::string&>();
      bool* seen = k == "shortcuts" ? &seen_shortcuts : k == "close_to_tray" ? &seen_close : nullptr;
      if (seen) {
        if (*seen) duplicate = true;
        *seen = true;
      }
    }
    return true;
  };
  json doc;
  try {
    doc = json::parse(text.begin(), text.end(), cb, /*allow_exceptions=*/true,
                      /*ignore_comments=*/false);
  } catch (const json::exception&) {
    return std::nullopt;
  }
  if (duplicate) return std::nullopt;

  Prefs prefs;
  const json* shortcuts = nullptr;
  const json* close = nullptr;
  if (doc.is_object()) {
    if (auto it = doc.find("shortcuts"); it != doc.end()) shortcuts = &*it;
    if (auto it = doc.find("close_to_tray"); it != doc.end()) close = &*it;
  } else if (doc.is_array()) {
    if (doc.size() > 2) return std::nullopt;
    if (doc.size() > 0) shortcuts = &doc[0];
    if (doc.size() > 1) close = &doc[1];
  } else {
    return std::nullopt;
  }
  if (shortcuts) {
    auto map = read_shortcut_map(*shortcuts);
    if (!map) return std::nullopt;
    prefs.shortcuts = std::move(*map);
  }
  if (close) {
    if (!close->is_boolean()) return std::nullopt;
    prefs.close_to_tray = close->get<bool>();
  }
  return prefs;
}

std::string write_prefs(const Prefs& prefs) {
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
  data.config_path = *config_dir / kPrefsFileName;
  QFile file(QString::fromStdString(data.config_path->string()));
  if (!file.open(QIODevice::ReadOnly)) return data;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return data;
  if (auto prefs = read_prefs(std::string_view(bytes.constData(), bytes.size())))
    data.prefs = std::move(*prefs);
  return data;
}

std::expected<void, std::string> save_prefs(const ShortcutsData& data) {
  if (!data.config_path) return std::unexpected(std::string(kNoConfigDirText));
  std::error_code ec;
  std::filesystem::create_directories(data.config_path->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());

  const std::string text = write_prefs(data.prefs);
  QSaveFile file(QString::fromStdString(data.config_path->string()));
  if (!file.open(QIODevice::WriteOnly)) return std::unexpected(file.errorString().toStdString());
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    std::string err = file.errorString().toStdString();
    file.cancelWriting();
    return std::unexpected(err);
  }
  if (!file.commit()) return std::unexpected(file.errorString().toStdString());
  return {};
}

bool close_to_tray_enabled(Shortcuts& shortcuts) {
  auto guard = shortcuts.try_lock();
  if (!guard.owns_lock()) return true;
  return shortcuts.data().prefs.close_to_tray;
}

std::expected<void, std::string> set_close_to_tray(Shortcuts& shortcuts, bool enabled) {
  auto guard = shortcuts.lock();
  shortcuts.data().prefs.close_to_tray = enabled;
  return save_prefs(shortcuts.data());
}

}  // namespace rozeviz
