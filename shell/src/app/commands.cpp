/*
 * Carries out the pages' requests about windows, links, the clipboard, the call popup and
 * autostart. The functions are listed by name in kCommands and bound to the app by app_commands;
 * ShellApp::dispatch then finds and runs them. A function that takes an argument decodes it first
 * and passes a decoding error straight back. Success is answered with JSON text, a refusal or
 * failure with a plain message that the dispatcher turns into JSON.
 */
#include "app/commands.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

#include <chrono>
#include <thread>

#include "app/call_popup.h"
#include "app/shell_app.h"
#include "app/shell_window.h"
#include "app/startup.h"
#include "build_settings.h"
#include "core/commands/link_rules.h"
#include "core/events.h"
#include "core/json/json_value.h"
#include "platform/autostart.h"
#include "platform/url_opener.h"

namespace rozeviz {
namespace {

using Host = AppCommandHost;

std::string json_string(std::string_view s) {
  std::string out;
  json::append_json_string(out, s);
  return out;
}

// Null when no such window exists, so callers test it before use.
ShellWindow* main_window(const Host& h) { return h.app.window(QStringLiteral("main")); }

CommandResult close_main(const Host& h, CommandCall&) {
  ShellWindow* w = main_window(h);
  if (!w) return std::unexpected("Main window not found");
  // Queued, so the answer goes out before the close request is handled.
  if (!QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection))
    return std::unexpected("the close request could not be queued");
  // Says only that the close was queued, not that the window has closed.
  return kNullAnswer;
}

CommandResult minimize_main(const Host& h, CommandCall&) {
  ShellWindow* w = main_window(h);
  if (!w) return std::unexpected("Main window not found");
  w->showMinimized();
  return kNullAnswer;
}

CommandResult toggle_maximize_main(const Host& h, CommandCall&) {
  ShellWindow* w = main_window(h);
  if (!w) return std::unexpected("Main window not found");
  // Asks the window itself, so a change made by the user or the desktop since the last call is
  // taken into account.
  if (w->isMaximized())
    w->showNormal();
  else
    w->showMaximized();
  return kNullAnswer;
}

CommandResult open_legal(const Host&, CommandCall& c) {
  auto url = c.args.string("url");
  if (!url) return std::unexpected(url.error());
  // The address comes from the page, so it is checked against the backend's base address before
  // the desktop is asked to open it.
  if (!commands::is_legal_url(*url, build::kBackendBaseUrl))
    return std::unexpected("refusing to open a non-legal URL: " + *url);
  if (auto r = platform::open_url(*url); !r) return std::unexpected("Failed to open the page: " + r.error());
  return kNullAnswer;
}

CommandResult open_store_page(const Host&, CommandCall& c) {
  auto id = c.args.string("productId");
  if (!id) return std::unexpected(id.error());
  // Only an ID that passes this check is built into a store address.
  if (!commands::is_store_product_id(*id)) return std::unexpected("not a Store product ID: " + *id);
  if (auto r = platform::open_store_url(commands::store_page_url(*id)); !r)
    return std::unexpected("Failed to open the Microsoft Store: " + r.error());
  return kNullAnswer;
}

CommandResult copy_to_clipboard(const Host&, CommandCall& c) {
  auto text = c.args.string("text");
  if (!text) return std::unexpected(text.error());
  const QString wanted = QString::fromStdString(*text);
  QClipboard* clipboard = QApplication::clipboard();
  // X11 reports no failure when another program holds the selection, so the text is
  // read back; six tries, 5 ms apart.
  for (int attempt = 0; attempt < 6; ++attempt) {
    // The first try does not wait, so failure costs five sleeps, about 25 ms in all, spent on the
    // calling thread.
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    clipboard->setText(wanted, QClipboard::Clipboard);
    if (clipboard->text(QClipboard::Clipboard) == wanted) return kNullAnswer;
  }
  return std::unexpected("Failed to set clipboard text: the clipboard did not keep the text");
}

CommandResult open_main_settings(const Host& h, CommandCall&) {
  // Shown first, so the settings open in a window the user can see. The event goes to the main
  // page alone; emit_to does nothing if that page has no endpoint, and the answer is still null.
  show_main_window(h.app);
  h.app.emit_to(QStringLiteral("main"), QString::fromLatin1(events::kAppOpenSettings), QStringLiteral("null"));
  return kNullAnswer;
}

// Answers are JSON text, so the word goes out with its quotes.
CommandResult app_channel(const Host&, CommandCall&) { return json_string("direct"); }

CommandResult show_call_popup(const Host& h, CommandCall&) {
  ShellWindow* w = h.app.window(QStringLiteral("callprompt"));
  if (!w) return std::unexpected("Call popup window not found");
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    // Without a primary screen the first one listed serves. With none at all the area stays empty
    // and the window keeps its geometry.
    const auto screens = QGuiApplication::screens();
    screen = screens.isEmpty() ? nullptr : screens.front();
  }
  std::optional<WorkArea> area;
  // Qt places windows in logical pixels: the work area is taken in them, at scale 1.
  if (screen) {
    const QRect a = screen->availableGeometry();
    // Passing a screen's real scale here would count it twice: at 2 the popup would be 680 by 240
    // logical pixels instead of 340 by 120.
    area = WorkArea{double(a.x()), double(a.y()), double(a.width()), double(a.height()), 1.0};
  }
  if (auto rect = call_popup_rect(area)) w->setGeometry(rect->x, rect->y, rect->w, rect->h);
  // The window never takes focus (its flags and WA_ShowWithoutActivating): shown and raised
  // among the always-on-top windows, it leaves the keyboard where it was.
  w->show();
  w->raise();
  if (!w->isVisible()) return std::unexpected("Could not show the call popup");
  return kNullAnswer;
}

CommandResult hide_call_popup(const Host& h, CommandCall&) {
  // A missing window is no error here, unlike in show_call_popup: there is nothing to hide.
  if (ShellWindow* w = h.app.window(QStringLiteral("callprompt"))) w->hide();
  return kNullAnswer;
}

CommandResult open_telegram_link(const Host&, CommandCall& c) {
  auto url = c.args.string("url");
  if (!url) return std::unexpected(url.error());
  if (!commands::is_telegram_link(*url)) return std::unexpected("refusing to open a non-Telegram link");
  if (auto r = platform::open_url(*url); !r) return std::unexpected("Failed to open Telegram: " + r.error());
  return kNullAnswer;
}

CommandResult get_autostart_cmd(const Host& h, CommandCall&) {
  platform::Autostart* autostart = h.app.autostart();
  // Null means the state is not known, either because there is no autostart support or because
  // reading it failed; the reason is not passed on.
  if (!autostart) return kNullAnswer;
  auto enabled = autostart->is_enabled();
  if (!enabled) return kNullAnswer;
  return *enabled ? "true" : "false";
}

CommandResult set_autostart_cmd(const Host& h, CommandCall& c) {
  auto enabled = c.args.boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  platform::Autostart* autostart = h.app.autostart();
  // A change that cannot be made is an error, whereas get_autostart_cmd answers null in the same
  // case.
  if (!autostart) return std::unexpected("Starting with Windows isn't available in this version.");
  auto r = *enabled ? autostart->enable() : autostart->disable();
  if (!r) return std::unexpected(r.error());
  return kNullAnswer;
}

// The flag becomes the command's async setting: true runs it on the thread pool. Functions that
// touch windows or the clipboard stay false, as Qt allows those only on the UI thread. Keep the
// array size equal to the number of entries: a larger size compiles and leaves entries with no
// name or function.
constexpr std::array<HostCommand<Host>, 13> kCommands = {{
    {"close_main", false, close_main},
    {"minimize_main", false, minimize_main},
    {"toggle_maximize_main", false, toggle_maximize_main},
    {"open_legal", false, open_legal},
    {"open_store_page", false, open_store_page},
    {"copy_to_clipboard", false, copy_to_clipboard},
    {"open_main_settings", false, open_main_settings},
    {"app_channel", false, app_channel},
    {"show_call_popup", false, show_call_popup},
    {"hide_call_popup", false, hide_call_popup},
    {"open_telegram_link", false, open_telegram_link},
    {"get_autostart", true, get_autostart_cmd},
    {"set_autostart", true, set_autostart_cmd},
}};

}  // namespace

// The host holds a reference, so the app must outlive the list.
CommandList app_commands(ShellApp& app) { return bind_commands(kCommands, AppCommandHost{app}); }

}  // namespace rozeviz
