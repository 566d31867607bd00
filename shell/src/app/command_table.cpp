#include "app/command_table.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QMetaObject>
#include <QThread>
#include <QWindow>

#include <array>
#include <chrono>
#include <functional>
#include <thread>

#include "build_settings.h"
#include "audio_capture/capture_control.h"
#include "audio_capture/sources.h"
#include "app/call_popup.h"
#include "core/commands/link_rules.h"
#include "core/events.h"
#include "load/extraction_store.h"
#include "load/load_record.h"
#include "app/shell_app.h"
#include "app/shell_window.h"
#include "app/startup.h"
#include "load/local_extraction.h"
#include "load/local_model_http.h"
#include "platform/autostart.h"
#include "platform/hotkeys.h"
#include "platform/linux/keyring_store.h"
#include "platform/url_opener.h"
#include "rc_credentials/rc_credentials.h"
#include "shortcuts/shortcuts.h"
#include "app/tray.h"
#include "updater/install.h"
#include "updater/shell_updater.h"
#include "app/widget_host_qt.h"

namespace rozeviz {
namespace {

using commands::CommandArgs;

constexpr char kNull[] = "null";

std::string json_string(std::string_view s) {
  std::string out;
  json::append_json_string(out, s);
  return out;
}

ShellWindow* main_window(CommandCall& c) { return c.app.window(QStringLiteral("main")); }

CommandResult close_main(CommandCall& c) {
  ShellWindow* w = main_window(c);
  if (!w) return std::unexpected("Main window not found");
  // Queued, so the answer goes out before the close request is handled.
  if (!QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection))
    return std::unexpected("the close request could not be queued");
  return kNull;
}

CommandResult minimize_main(CommandCall& c) {
  ShellWindow* w = main_window(c);
  if (!w) return std::unexpected("Main window not found");
  w->showMinimized();
  return kNull;
}

CommandResult toggle_maximize_main(CommandCall& c) {
  ShellWindow* w = main_window(c);
  if (!w) return std::unexpected("Main window not found");
  if (w->isMaximized())
    w->showNormal();
  else
    w->showMaximized();
  return kNull;
}

CommandResult open_legal(CommandCall& c) {
  auto url = c.args.string("url");
  if (!url) return std::unexpected(url.error());
  if (!commands::is_legal_url(*url, build::kBackendBaseUrl))
    return std::unexpected("refusing to open a non-legal URL: " + *url);
  if (auto r = platform::open_url(*url); !r) return std::unexpected("Failed to open the page: " + r.error());
  return kNull;
}

CommandResult open_store_page(CommandCall& c) {
  auto id = c.args.string("productId");
  if (!id) return std::unexpected(id.error());
  if (!commands::is_store_product_id(*id)) return std::unexpected("not a Store product ID: " + *id);
  if (auto r = platform::open_store_url(commands::store_page_url(*id)); !r)
    return std::unexpected("Failed to open the Microsoft Store: " + r.error());
  return kNull;
}

CommandResult copy_to_clipboard(CommandCall& c) {
  auto text = c.args.string("text");
  if (!text) return std::unexpected(text.error());
  const QString wanted = QString::fromStdString(*text);
  QClipboard* clipboard = QApplication::clipboard();
  // X11 reports no failure when another program holds the selection, so the text is
  // read back; six tries, 5 ms apart.
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clipboard->setText(wanted, QClipboard::Clipboard);
    if (clipboard->text(QClipboard::Clipboard) == wanted) return kNull;
  }
  return std::unexpected("Failed to set clipboard text: the clipboard did not keep the text");
}

CommandResult open_main_settings(CommandCall& c) {
  show_main_window(c.app);
  c.app.emit_to(QStringLiteral("main"), QString::fromLatin1(events::kAppOpenSettings), QStringLiteral("null"));
  return kNull;
}

CommandResult app_channel(CommandCall&) { return json_string("direct"); }

// Checks, downloads with progress, verifies, installs beside the running version and
// restarts into it; the running version is left as it was on any failure.
CommandResult install_update(CommandCall& c) {
  ShellApp& app = c.app;
  std::filesystem::path installed;
  updater::InstallSteps steps{
      [&app](const std::string& payload) {
        app.emit_all(QString::fromLatin1(events::kUpdateProgress), QString::fromStdString(payload));
      },
      []() -> std::expected<std::filesystem::path, std::string> {
        auto home = updater::data_home();
        if (!home) return std::unexpected(home.error());
        return updater::make_download_folder(*home);
      },
      [&installed](const updater::Release& release,
                   const std::filesystem::path& package) -> std::expected<void, std::string> {
        auto home = updater::data_home();
        if (!home) return std::unexpected(home.error());
        auto binary = updater::install_package(*home, release.version, package);
        if (!binary) return std::unexpected(binary.error());
        installed = *binary;
        return {};
      },
      [&app, &installed] { updater::restart_into(app, installed, [&app] { quit_app(app); }); }};
  auto r = updater::run_install_update(updater::updater_from_settings(), steps);
  if (!r) return std::unexpected(r.error());
  if (!*r) return "false";
  return std::string(kNoAnswer);
}

CommandResult open_rc_guide(CommandCall& c) {
  auto url = c.args.string("url");
  if (!url) return std::unexpected(url.error());
  if (!commands::is_rc_guide_url(*url, build::kRcGuideUrl)) return std::unexpected("refusing to open an unknown guide address");
  if (auto r = platform::open_url(*url); !r) return std::unexpected("Failed to open the page: " + r.error());
  return kNull;
}

// The stored telephony login. One store for the process, so that a call that did not
// finish in 30 s is waited for (or undone) by the next; a store call that throws or never
// answers ends as one sentence rather than a lost reply.
template <typename Body>
CommandResult with_secret_store(Body&& body) {
  try {
    // Lives until the process ends: its thread may still wait on the keyring then.
    static auto* store = new platform::BoundedStore(
        std::make_unique<platform::KeyringStore>(kRcService, platform::KeyringStore::kForever),
        std::chrono::seconds(30));
    return body(*store);
  } catch (...) {
    return std::unexpected(platform::kStoreDidNotFinish);
  }
}

CommandResult rc_credentials_get_cmd(CommandCall& c) {
  auto user = c.args.string("userId");
  if (!user) return std::unexpected(user.error());
  auto& access = c.app.states().rc_access;
  return with_secret_store([&](platform::SecretStore& store) -> CommandResult {
    auto found = get_credentials_for(access, store, c.caller.toStdString(), *user);
    if (!found) return std::unexpected(found.error());
    if (!*found) return kNull;
    auto text = write_rc_credentials_json(**found);
    if (!text) return std::unexpected(text.error());
    return std::move(*text);
  });
}

CommandResult rc_credentials_set_cmd(CommandCall& c) {
  auto user = c.args.string("userId");
  if (!user) return std::unexpected(user.error());
  auto credentials = c.args.record<RcCredentials>("credentials", rc_credentials_from_value);
  if (!credentials) return std::unexpected(credentials.error());
  auto& access = c.app.states().rc_access;
  return with_secret_store([&](platform::SecretStore& store) -> CommandResult {
    if (auto r = set_credentials_for(access, store, c.caller.toStdString(), *user, *credentials); !r)
      return std::unexpected(r.error());
    return kNull;
  });
}

CommandResult rc_credentials_clear_cmd(CommandCall& c) {
  auto user = c.args.string("userId");
  if (!user) return std::unexpected(user.error());
  auto& access = c.app.states().rc_access;
  return with_secret_store([&](platform::SecretStore& store) -> CommandResult {
    if (auto r = clear_credentials_for(access, store, c.caller.toStdString(), *user); !r)
      return std::unexpected(r.error());
    return kNull;
  });
}

// The main page tells which user is signed in (null after sign-out); the stored login is
// reachable only for that user.
CommandResult rc_credentials_user_cmd(CommandCall& c) {
  auto& access = c.app.states().rc_access;
  if (auto ok = access.check_window(c.caller.toStdString()); !ok) return std::unexpected(ok.error());
  auto user = c.args.optional_string("userId");
  if (!user) return std::unexpected(user.error());
  access.register_user(*user);
  return kNull;
}

CommandResult show_call_popup(CommandCall& c) {
  ShellWindow* w = c.app.window(QStringLiteral("callprompt"));
  if (!w) return std::unexpected("Call popup window not found");
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    const auto screens = QGuiApplication::screens();
    screen = screens.isEmpty() ? nullptr : screens.front();
  }
  std::optional<WorkArea> area;
  // Qt places windows in logical pixels: the work area is taken in them, at scale 1.
  if (screen) {
    const QRect a = screen->availableGeometry();
    area = WorkArea{double(a.x()), double(a.y()), double(a.width()), double(a.height()), 1.0};
  }
  if (auto rect = call_popup_rect(area)) w->setGeometry(rect->x, rect->y, rect->w, rect->h);
  // The window never takes focus (its flags and WA_ShowWithoutActivating): shown and raised
  // among the always-on-top windows, it leaves the keyboard where it was.
  w->show();
  w->raise();
  if (!w->isVisible()) return std::unexpected("Could not show the call popup");
  return kNull;
}

CommandResult hide_call_popup(CommandCall& c) {
  if (ShellWindow* w = c.app.window(QStringLiteral("callprompt"))) w->hide();
  return kNull;
}

CommandResult open_telegram_link(CommandCall& c) {
  auto url = c.args.string("url");
  if (!url) return std::unexpected(url.error());
  if (!commands::is_telegram_link(*url)) return std::unexpected("refusing to open a non-Telegram link");
  if (auto r = platform::open_url(*url); !r) return std::unexpected("Failed to open Telegram: " + r.error());
  return kNull;
}

CommandResult set_close_to_tray_cmd(CommandCall& c) {
  auto enabled = c.args.boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  auto& shortcuts = c.app.states().shortcuts;
  if (!shortcuts) return std::unexpected(kNoConfigDirText);
  if (auto r = set_close_to_tray(*shortcuts, *enabled); !r) return std::unexpected(r.error());
  return kNull;
}

// The shortcut commands run on the worker pool; the tray is refreshed on the main thread
// once the shortcut state is released.
CommandResult with_shortcuts(CommandCall& c,
                             const std::function<CommandResult(Shortcuts&, platform::GlobalHotkeys&)>& body) {
  Shortcuts* shortcuts = c.app.states().shortcuts.get();
  platform::GlobalHotkeys* hotkeys = c.app.hotkeys();
  if (!shortcuts || !hotkeys) return std::unexpected("Shortcuts are not available yet");
  return body(*shortcuts, *hotkeys);
}

CommandResult get_shortcuts_cmd(CommandCall& c) {
  return with_shortcuts(c, [](Shortcuts& s, platform::GlobalHotkeys&) -> CommandResult { return get_shortcuts(s); });
}

CommandResult set_shortcut_cmd(CommandCall& c) {
  auto action = c.args.string("action");
  if (!action) return std::unexpected(action.error());
  auto accelerator = c.args.optional_string("accelerator");
  if (!accelerator) return std::unexpected(accelerator.error());
  ShellApp& app = c.app;
  return with_shortcuts(c, [&](Shortcuts& s, platform::GlobalHotkeys& h) -> CommandResult {
    return set_shortcut(s, h, *action, *accelerator, [&app] { refresh_tray_labels_on_main_thread(app); });
  });
}

CommandResult reset_shortcuts_cmd(CommandCall& c) {
  ShellApp& app = c.app;
  return with_shortcuts(c, [&](Shortcuts& s, platform::GlobalHotkeys& h) -> CommandResult {
    return reset_shortcuts(s, h, [&app] { refresh_tray_labels_on_main_thread(app); });
  });
}

CommandResult set_shortcuts_paused_cmd(CommandCall& c) {
  auto paused = c.args.boolean("paused");
  if (!paused) return std::unexpected(paused.error());
  return with_shortcuts(c, [&](Shortcuts& s, platform::GlobalHotkeys& h) -> CommandResult {
    set_shortcuts_paused(s, h, *paused);
    return kNull;
  });
}

CommandResult get_autostart_cmd(CommandCall& c) {
  platform::Autostart* autostart = c.app.autostart();
  if (!autostart) return kNull;
  auto enabled = autostart->is_enabled();
  if (!enabled) return kNull;
  return *enabled ? "true" : "false";
}

CommandResult set_autostart_cmd(CommandCall& c) {
  auto enabled = c.args.boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  platform::Autostart* autostart = c.app.autostart();
  if (!autostart) return std::unexpected("Starting with Windows isn't available in this version.");
  auto r = *enabled ? autostart->enable() : autostart->disable();
  if (!r) return std::unexpected(r.error());
  return kNull;
}

CommandResult get_load_fields_cmd(CommandCall& c) {
  return write_load_fields_json(get_load_fields(c.app.states().extraction));
}

CommandResult reset_extraction_cmd(CommandCall& c) {
  reset_extraction(c.app.states().extraction);
  return kNull;
}

CommandResult broadcast_load_fields_cmd(CommandCall& c) {
  auto fields = c.args.record<RozevIZDataWithConfidence>("fields", load_fields_from_value);
  if (!fields) return std::unexpected(fields.error());
  ShellApp& app = c.app;
  auto merged = broadcast_load_fields(
      app.states().extraction, *fields,
      [&app](std::string_view event, std::string payload) -> std::expected<void, std::string> {
        app.emit_all(QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size())),
                     QString::fromStdString(payload));
        return {};
      });
  if (!merged) return std::unexpected(merged.error());
  return write_load_fields_json(*merged);
}

// Runs on a worker: the model call blocks this task only, never the pages' other commands.
CommandResult extract_load_data_cmd(CommandCall& c) {
  auto req = c.args.record<ExtractionRequest>("req", extraction_request_from_value);
  if (!req) return std::unexpected(req.error());
  ShellApp& app = c.app;
  LocalExtractionDeps deps{
      .post = post_json_bounded,
      .notify = [&app](std::string_view event, std::string payload) -> std::expected<void, std::string> {
        app.emit_all(QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size())),
                     QString::fromStdString(payload));
        return {};
      },
  };
  auto merged = extract_load_data(*req, app.states().config, app.states().extraction, deps);
  if (!merged) return std::unexpected(merged.error());
  return write_load_fields_json(*merged);
}

CommandResult list_devices_cmd(CommandCall& c) { return audio_devices_json(list_devices(c.app.audio())); }

CommandResult is_capture_running_cmd(CommandCall& c) {
  return is_capture_running(c.app.states().capture) ? "true" : "false";
}

CommandResult start_capture(CommandCall& c) {
  auto device = c.args.string("deviceId");
  if (!device) return std::unexpected(device.error());
  auto mix = c.args.boolean("mixSystemAudio");
  if (!mix) return std::unexpected(mix.error());
  auto token = c.args.string("deepgramToken");
  if (!token) return std::unexpected(token.error());
  auto capture_id = c.args.optional_string("captureId");
  if (!capture_id) return std::unexpected(capture_id.error());
  CaptureRequest request{*device, *mix, *token, *capture_id};
  auto& states = c.app.states();
  if (auto r = start_capture_cmd(request, states.capture, states.extraction, c.app.capture_services()); !r)
    return std::unexpected(r.error());
  return kNull;
}

CommandResult stop_capture_cmd(CommandCall& c) {
  if (auto r = stop_capture(c.app.states().capture, c.app.capture_services().emitter); !r)
    return std::unexpected(r.error());
  return kNull;
}

CommandResult capture_keep_listening(CommandCall& c) {
  // The watchdog reads a new count as "still on the call".
  c.app.states().check_in.answers.fetch_add(1);
  c.app.set_main_attention(false);
  return kNull;
}

CommandResult answer_void(VoidResult r) {
  if (!r) return std::unexpected(r.error());
  return kNull;
}

CommandResult toggle_widget_cmd(CommandCall& c) {
  QtWidgetHost host(c.app);
  return answer_void(toggle_widget(host, c.app.states().widget_pos));
}

CommandResult continue_in_app_cmd(CommandCall& c) {
  QtWidgetHost host(c.app);
  return answer_void(continue_in_app(host));
}

CommandResult move_widget_cmd(CommandCall& c) {
  auto x = c.args.i32("x");
  if (!x) return std::unexpected(x.error());
  auto y = c.args.i32("y");
  if (!y) return std::unexpected(y.error());
  QtWidgetHost host(c.app);
  return answer_void(move_widget(host, c.app.states().widget_pos, *x, *y));
}

CommandResult set_widget_bounds_cmd(CommandCall& c) {
  std::array<std::int32_t, 4> v{};
  constexpr std::array<std::string_view, 4> keys{"x", "y", "w", "h"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto n = c.args.i32(keys[i]);
    if (!n) return std::unexpected(n.error());
    v[i] = *n;
  }
  QtWidgetHost host(c.app);
  return answer_void(set_widget_bounds(host, c.app.states().widget_pos, v[0], v[1], v[2], v[3]));
}

CommandResult is_widget_visible_cmd(CommandCall& c) {
  QtWidgetHost host(c.app);
  return is_widget_visible(host) ? "true" : "false";
}

CommandResult get_widget_position_cmd(CommandCall& c) {
  QtWidgetHost host(c.app);
  return get_widget_position(host, c.app.states().widget_pos);
}

constexpr std::array kCommands = {
    CommandDef{"close_main", false, close_main},
    CommandDef{"minimize_main", false, minimize_main},
    CommandDef{"toggle_maximize_main", false, toggle_maximize_main},
    CommandDef{"open_legal", false, open_legal},
    CommandDef{"open_store_page", false, open_store_page},
    CommandDef{"copy_to_clipboard", false, copy_to_clipboard},
    CommandDef{"open_main_settings", false, open_main_settings},
    CommandDef{"app_channel", false, app_channel},
    CommandDef{"install_update", true, install_update},
    CommandDef{"list_devices", false, list_devices_cmd},
    CommandDef{"is_capture_running", false, is_capture_running_cmd},
    CommandDef{"start_capture_cmd", false, start_capture},
    CommandDef{"stop_capture", false, stop_capture_cmd},
    CommandDef{"capture_keep_listening", false, capture_keep_listening},
    CommandDef{"get_load_fields", false, get_load_fields_cmd},
    CommandDef{"reset_extraction", false, reset_extraction_cmd},
    CommandDef{"broadcast_load_fields", false, broadcast_load_fields_cmd},
    CommandDef{"extract_load_data", true, extract_load_data_cmd},
    CommandDef{"set_close_to_tray", true, set_close_to_tray_cmd},
    CommandDef{"get_shortcuts", true, get_shortcuts_cmd},
    CommandDef{"set_shortcut", true, set_shortcut_cmd},
    CommandDef{"reset_shortcuts", true, reset_shortcuts_cmd},
    CommandDef{"set_shortcuts_paused", true, set_shortcuts_paused_cmd},
    CommandDef{"get_autostart", true, get_autostart_cmd},
    CommandDef{"set_autostart", true, set_autostart_cmd},
    CommandDef{"rc_credentials_get", true, rc_credentials_get_cmd},
    CommandDef{"rc_credentials_set", true, rc_credentials_set_cmd},
    CommandDef{"rc_credentials_clear", true, rc_credentials_clear_cmd},
    CommandDef{"rc_credentials_user", false, rc_credentials_user_cmd},
    CommandDef{"show_call_popup", false, show_call_popup},
    CommandDef{"hide_call_popup", false, hide_call_popup},
    CommandDef{"open_rc_guide", false, open_rc_guide},
    CommandDef{"open_telegram_link", false, open_telegram_link},
    CommandDef{"toggle_widget", false, toggle_widget_cmd},
    CommandDef{"continue_in_app", false, continue_in_app_cmd},
    CommandDef{"move_widget", false, move_widget_cmd},
    CommandDef{"set_widget_bounds", false, set_widget_bounds_cmd},
    CommandDef{"is_widget_visible", false, is_widget_visible_cmd},
    CommandDef{"get_widget_position", false, get_widget_position_cmd},
};

}  // namespace

const CommandDef* find_command(std::string_view name) noexcept {
  for (const auto& def : kCommands)
    if (def.name == name) return &def;
  return nullptr;
}

}  // namespace rozeviz
