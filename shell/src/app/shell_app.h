// The application handle: the windows by label, the shared states, the event bus and
// the command dispatcher.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/app_config.h"
#include "core/bridge.h"
#include "audio_capture/capture_control.h"
#include "app/app_states.h"
#include "app/widget_host_qt.h"
#include "core/commands/command.h"
#include "core/events.h"
#include "app/window_calls.h"
#include "core/permissions.h"

class QWebEngineProfile;
class QSystemTrayIcon;

namespace rozeviz::platform {
class GlobalHotkeys;
class Autostart;
}  // namespace rozeviz::platform

namespace rozeviz {

class ShellWindow;
class PageSchemeHandler;

class ShellApp : public QObject, public BridgeTarget {
  Q_OBJECT
 public:

  ShellApp(const AppContext& context, AppStates& states);
  ~ShellApp() override;

  const AppContext& context() const { return context_; }
  AppStates& states() { return states_; }

  // All windows of the configuration, created hidden.
  void create_windows();
  ShellWindow* window(const QString& label) const;
  // Closes the windows and their profile before the process ends.
  void close_pages();

  // Events: to every page (and the native listeners), or to one window.
  void emit_all(const QString& name, const QString& payloadJson, const QString& source = {});
  void emit_to(const QString& label, const QString& name, const QString& payloadJson);
  // Native listeners of events sent to all (the tray follows "capture:state"). UI thread.
  void listen_native(const QString& name, std::function<void(const QString& payloadJson)> listener);
  // A page's event goes to every page, itself included, stamped with the sender's label.
  void emit_from_page(const QString& sender, const QString& name, const QString& payloadJson) override;

  void dispatch(const QString& caller, const QString& command, const QString& argsJson, Reply reply) override;

  // emit_all for native code: any thread, never waits.
  EventEmitter event_sink();
  // The widget rules' view of the windows.
  WidgetWindowHost& widget_windows() { return widget_windows_; }

  platform::AudioBackend& audio() { return *audio_; }
  const CaptureServices& capture_services() const { return capture_services_; }

  // Starts the check-in watchdog of a new capture (its chime and window on the main thread).
  void start_check_in(const std::shared_ptr<CaptureHandle>& handle);
  // Sets or clears the main window's request for the user's attention. UI thread.
  void set_main_attention(bool wanted);

  QSystemTrayIcon* tray() const { return tray_; }
  void set_tray(QSystemTrayIcon* tray) { tray_ = tray; }

  // The platform facilities registered at start-up; they live as long as the event loop.
  platform::GlobalHotkeys* hotkeys() const { return hotkeys_; }
  platform::Autostart* autostart() const { return autostart_; }
  void set_desktop_facilities(platform::GlobalHotkeys* hotkeys, platform::Autostart* autostart) {
    hotkeys_ = hotkeys;
    autostart_ = autostart;
  }

 signals:
  void mainCloseRequested();

 private:
  CommandResult run_shell_operation(const QString& caller, ShellOperation op, const QString& argsJson);

  const AppContext& context_;
  AppStates& states_;
  QWebEngineProfile* profile_ = nullptr;
  PageSchemeHandler* scheme_handler_ = nullptr;
  std::map<QString, QPointer<ShellWindow>> windows_;
  std::map<QString, QPointer<BridgeEndpoint>> endpoints_;
  QSystemTrayIcon* tray_ = nullptr;
  platform::GlobalHotkeys* hotkeys_ = nullptr;
  platform::Autostart* autostart_ = nullptr;
  std::shared_ptr<platform::AudioBackend> audio_;
  CaptureServices capture_services_;
  std::vector<std::pair<QString, std::function<void(const QString&)>>> native_listeners_;
  // Commands that run on this thread: large arguments are read on a worker first.
  commands::WindowCalls window_calls_;
  QtWidgetHost widget_windows_{*this};
  CommandTable commands_;
};

}  // namespace rozeviz
