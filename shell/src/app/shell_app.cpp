#include "app/shell_app.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <QThread>
#include <QThreadPool>

#include <cstdlib>
#include <thread>
#include <QWindow>

#include "chime/chime.h"
#include "check_in/check_in.h"
#include "core/asset_table.h"
#include "app/command_table.h"
#include "app/startup.h"
#include "platform/attention.h"
#include "core/bridge.h"
#include "core/events.h"
#include "core/json/json_value.h"
#include "core/permissions.h"
#include "platform/url_opener.h"
#include "core/page_scheme.h"
#include "app/shell_window.h"

namespace rozeviz {

ShellApp::ShellApp(const AppContext& context, AppStates& states)
    : context_(context),
      states_(states),
      audio_(platform::make_pulse_audio_backend()),
      window_calls_([](commands::WindowCalls::Task task) { QThreadPool::globalInstance()->start(std::move(task)); },
                    [this](commands::WindowCalls::Task task) {
                      QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
                    }) {
  capture_services_ = make_capture_services(event_sink(), audio_);
  capture_services_.start_watchdog = [this](const std::shared_ptr<CaptureHandle>& handle) {
    start_check_in(handle);
  };
  commands_ = app_command_table(*this);
}

EventEmitter ShellApp::event_sink() {
  // Captures send from their own threads; emit_all queues to the UI thread and never waits.
  return [this](std::string_view event, std::string payload) -> std::expected<void, std::string> {
    emit_all(QString::fromUtf8(event.data(), static_cast<qsizetype>(event.size())), QString::fromStdString(payload));
    return {};
  };
}

namespace {

std::optional<std::string> test_check_in_setting() {
#if ROZEVIZ_TEST_SETTINGS
  if (const char* v = std::getenv("ROZEVIZ_TEST_CHECK_IN")) return std::string(v);
#endif
  return std::nullopt;
}

}  // namespace

void ShellApp::start_check_in(const std::shared_ptr<CaptureHandle>& handle) {
  CheckInHooks hooks;
  CaptureState* capture = &states_.capture;
  const EventEmitter emitter = capture_services_.emitter;
  hooks.emitter = emitter;
  hooks.is_current = [capture, handle] { return is_current_capture(*capture, handle); };
  hooks.end_if_current = [capture, handle, emitter] { (void)end_capture_if_current(*capture, handle, emitter); };
  hooks.start_chime = [audio = audio_, err = capture_services_.err] {
    std::thread([audio, err] { chime_thread_main(*audio, err); }).detach();
  };
  hooks.raise_main = [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          show_main_window(*this);
          set_main_attention(true);
        },
        Qt::QueuedConnection);
  };
  spawn_check_in_watchdog(states_.check_in, std::move(hooks), check_in_timings_from(test_check_in_setting()));
}

void ShellApp::set_main_attention(bool wanted) {
  ShellWindow* w = window(QStringLiteral("main"));
  if (!w) return;
  // A failure only means the desktop is not told; the question is asked all the same.
  (void)platform::set_attention(static_cast<std::uintptr_t>(w->winId()), wanted);
}

ShellApp::~ShellApp() { close_pages(); }

void ShellApp::close_pages() {
  // Pages must go before the profile they belong to.
  endpoints_.clear();
  for (auto& [label, w] : windows_) delete w.data();
  windows_.clear();
  delete profile_;
  profile_ = nullptr;
}

void ShellApp::create_windows() {
  // One persistent profile for the three pages: one origin, one local storage.
  const QString data_dir =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" + kIdentifier;
  {
    // Qt WebEngine 6.4 makes the profile's default folder (and a preferences file in it) under
    // the application's data location as it constructs the profile, before a storage path can
    // be set; named after the application, that location is the install folder. For the
    // constructor's sake it names our own data folder instead.
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QString::fromLatin1(kIdentifier));
    profile_ = new QWebEngineProfile(QStringLiteral("rozeviz"));
    QCoreApplication::setApplicationName(name);
  }
  start_mark("profile made");
  profile_->setPersistentStoragePath(data_dir + "/webview");
  // The pages come from memory and the backend's answers are not worth keeping: a small
  // cache in memory, not a browser's disk cache with its index and worker threads.
  profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile_->setHttpCacheMaximumSize(2 * 1024 * 1024);
  profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  scheme_handler_ = new PageSchemeHandler(*context_.assets, this);
  profile_->installUrlSchemeHandler(kPageScheme, scheme_handler_);

  auto* settings = profile_->settings();
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

  QWebEngineScript bootstrap;
  bootstrap.setName(QStringLiteral("rozeviz-shell"));
  bootstrap.setSourceCode(bridge_bootstrap_script());
  bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
  bootstrap.setWorldId(QWebEngineScript::MainWorld);
  bootstrap.setRunsOnSubFrames(false);
  profile_->scripts()->insert(bootstrap);

  auto make_window = [this](const WindowSettings& ws) {
    auto* window = new ShellWindow(ws, profile_);
    const QString label = window->label();
    auto* endpoint = new BridgeEndpoint(*this, window, label);
    auto* channel = new QWebChannel(window);
    channel->registerObject(QStringLiteral("shell"), endpoint);
    window->page()->setWebChannel(channel);
    if (label == QLatin1String("main"))
      connect(window, &ShellWindow::closeRequested, this, &ShellApp::mainCloseRequested);
    windows_[label] = window;
    endpoints_[label] = endpoint;
    return window;
  };
  auto load_page = [this](ShellWindow* w) {
    const WindowSettings* ws = context_.config.window(w->label().toStdString());
    QUrl url;
    url.setScheme(kPageScheme);
    url.setHost(kPageHost);
    url.setPath("/" + QString::fromStdString(ws->page));
    w->load(url);
  };
  // The main page's navigation starts before anything else is made; the hidden widget and
  // call popup load once it is up, so they do not compete with the page the dispatcher is
  // waiting for.
  ShellWindow* main = nullptr;
  if (const WindowSettings* ws = context_.config.window("main")) {
    main = make_window(*ws);
    load_page(main);
  }
  start_mark("main page asked for");
  for (const auto& ws : context_.config.windows)
    if (ws.label != "main") make_window(ws);
  start_mark("hidden windows made");
  auto load_rest = [this, load_page] {
    for (auto& [label, w] : windows_)
      if (w && label != QLatin1String("main")) load_page(w);
  };
  if (!main) {
    load_rest();
    return;
  }
  auto once = std::make_shared<QMetaObject::Connection>();
  *once = connect(main, &QWebEngineView::loadFinished, this, [once, load_rest](bool) {
    start_mark("main page loaded");
    disconnect(*once);
    load_rest();
  });
}

ShellWindow* ShellApp::window(const QString& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.data();
}

void ShellApp::emit_all(const QString& name, const QString& payloadJson, const QString& source) {
  // The web channels live on the UI thread; events from other threads are queued there,
  // in the order they were sent.
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, name, payloadJson, source] { emit_all(name, payloadJson, source); }, Qt::QueuedConnection);
    return;
  }
  // Level reports only redraw meters: a page nobody can see (its window hidden or
  // minimised) is not sent them, so it does no work thirty times a second per source.
  const bool visible_pages_only = name == QLatin1String(events::kAudioLevel);
  for (auto& [label, endpoint] : endpoints_) {
    if (!endpoint) continue;
    if (visible_pages_only) {
      const ShellWindow* w = window(label);
      if (!w || !w->isVisible() || w->isMinimized()) continue;
    }
    emit endpoint->shellEvent(name, payloadJson, source);
  }
  for (const auto& [event, listener] : native_listeners_)
    if (event == name) listener(payloadJson);
}

void ShellApp::listen_native(const QString& name, std::function<void(const QString& payloadJson)> listener) {
  native_listeners_.emplace_back(name, std::move(listener));
}

void ShellApp::emit_to(const QString& label, const QString& name, const QString& payloadJson) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(
        this, [this, label, name, payloadJson] { emit_to(label, name, payloadJson); }, Qt::QueuedConnection);
    return;
  }
  auto it = endpoints_.find(label);
  if (it != endpoints_.end() && it->second) emit it->second->shellEvent(name, payloadJson, QString());
}

void ShellApp::emit_from_page(const QString& sender, const QString& name, const QString& payloadJson) {
  emit_all(name, payloadJson, sender);
}

namespace {

QString json_text(std::string_view s) {
  std::string out;
  json::append_json_string(out, s);
  return QString::fromStdString(out);
}

void answer(const ShellApp::Reply& reply, const CommandResult& result) {
  if (result)
    reply(true, QString::fromStdString(*result));
  else
    reply(false, json_text(result.error()));
}

}  // namespace

void ShellApp::dispatch(const QString& caller, const QString& command, const QString& argsJson, Reply reply) {
  const std::string name = command.toStdString();
  if (auto op = shell_operation_from_name(name)) {
    // The shell's own operations take a window or an address: read here, so kept small.
    if (const std::string text = argsJson.toStdString(); text.size() > commands::kWindowThreadReadBytes)
      answer(reply, std::unexpected(commands::window_args_too_large(name, text.size(), commands::kWindowThreadReadBytes)));
    else
      answer(reply, run_shell_operation(caller, *op, argsJson));
    return;
  }
  const CommandDef* def = commands_.find(name);
  if (!def) {
    answer(reply, std::unexpected("Command " + name + " not found"));
    return;
  }
  if (!def->async) {
    auto taken = window_calls_.submit(name, argsJson.toStdString(), [def, caller, reply](const commands::CommandArgs& args) {
      CommandCall call{caller, args};
      answer(reply, def->body(call));
    });
    if (!taken) answer(reply, std::unexpected(taken.error()));
    return;
  }
  // Decoding happens in the task too, so an argument error arrives as a later answer.
  QThreadPool::globalInstance()->start([this, def, name, caller, text = argsJson.toStdString(), reply] {
    const commands::CommandArgs args(name, text);
    CommandCall call{caller, args};
    CommandResult result = def->body(call);
    if (result && *result == kNoAnswer) return;
    QMetaObject::invokeMethod(this, [reply, result = std::move(result)] { answer(reply, result); },
                              Qt::QueuedConnection);
  });
}

CommandResult ShellApp::run_shell_operation(const QString& caller, ShellOperation op, const QString& argsJson) {
  if (!window_may(caller.toStdString(), op)) {
    return std::unexpected(std::string(shell_operation_name(op)) + " not allowed on window " +
                           caller.toStdString());
  }
  ShellWindow* w = window(caller);
  switch (op) {
    case ShellOperation::OpenUrl: {
      commands::CommandArgs args(std::string(shell_operation_name(op)), argsJson.toStdString());
      auto url = args.string("url");
      if (!url) return std::unexpected(url.error());
      if (auto r = platform::open_url(*url); !r) return std::unexpected(r.error());
      return "null";
    }
    case ShellOperation::StartDragging:
      if (w && w->windowHandle()) w->windowHandle()->startSystemMove();
      return "null";
    case ShellOperation::ToggleMaximize:
      if (w) w->isMaximized() ? w->showNormal() : w->showMaximized();
      return "null";
  }
  return "null";
}

}  // namespace rozeviz
