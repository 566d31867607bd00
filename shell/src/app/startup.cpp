#include "app/startup.h"

#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/app_config.h"
#include "core/asset_table.h"
#include "core/engine_flags.h"
#include "core/cli_args.h"
#include "core/page_scheme.h"
#include "app/shell_app.h"
#include "app/shell_window.h"
#include "core/single_instance.h"
#include "platform/autostart.h"
#include "platform/graphics.h"
#include "platform/hotkeys.h"
#include "platform/interrupt.h"
#include "app/actions.h"
#include "shortcuts/shortcuts.h"
#include "app/tray.h"
#include "updater/shell_updater.h"

namespace rozeviz {
namespace {

constexpr std::size_t kStartupStackBytes = 8 * 1024 * 1024;

void write_stderr_line(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
}

std::vector<std::string> to_std(const QStringList& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& s : list) out.push_back(s.toStdString());
  return out;
}

struct ContextJob {
  std::optional<AppContext> context;
};

void* build_context_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = build_app_context(assets::embedded_assets());
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

// The context is built on its own thread with a generous stack, while this thread waits.
std::optional<AppContext> build_context_on_startup_thread(int* exit_code) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStackBytes);
  ContextJob job;
  pthread_t tid;
  const int rc = pthread_create(&tid, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    write_stderr_line(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    *exit_code = 101;
    return std::nullopt;
  }
  pthread_setname_np(tid, "app-context");
  pthread_join(tid, nullptr);
  if (!job.context) {
    write_stderr_line("the generated application context failed during its creation");
    *exit_code = 101;
  }
  return std::move(job.context);
}

std::optional<std::filesystem::path> config_dir() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) return std::nullopt;
  return std::filesystem::path(base.toStdString()) / kIdentifier;
}

void register_global_shortcuts(ShellApp& app) {
  if (!app.hotkeys()) return;
  register_shortcuts_at_startup(*app.states().shortcuts, *app.hotkeys(), [](std::string_view line) {
    write_stderr_line(std::string(line));
  });
}

bool display_available() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

void start_mark(const char* step) {
  static const bool wanted = !qEnvironmentVariableIsEmpty("ROZEVIZ_START_TIMELINE");
  if (!wanted) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::fprintf(stderr, "start-timeline %.1f %s\n", now.tv_sec * 1e3 + now.tv_nsec / 1e6, step);
}

void show_main_window(ShellApp& app) {
  ShellWindow* w = app.window(QStringLiteral("main"));
  if (!w) return;
  w->show();
  w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
  w->raise();
  w->activateWindow();
}

void quit_app(ShellApp& app) {
  {
    auto& capture = app.states().capture;
    std::lock_guard lock(capture.mu);
    if (auto handle = std::exchange(capture.current, nullptr)) handle->stop.store(true);
  }
  QCoreApplication::exit(0);
}

void on_second_instance(ShellApp& app, const QStringList& args, const QString&) {
  const auto list = to_std(args);
  if (auto action = parse_action_arg(list)) {
    run_action_on_main_thread(app, *action);
    return;
  }
  show_main_window(app);
}

void on_main_window_close_requested(ShellApp& app) {
  if (tray_exists(app) && app.states().shortcuts && close_to_tray_enabled(*app.states().shortcuts)) {
    if (auto* w = app.window(QStringLiteral("main"))) w->hide();
    return;
  }
  quit_app(app);
}

void setup_app(ShellApp& app, const QStringList& args) {
  // The main page is already on its way (create_windows); showing its window is all the
  // first paint needs. Preferences and the tray wait for the event loop's first turn, so
  // that the page's start does not wait for them. Started minimised, the window stays
  // hidden only where a tray icon can bring it back, which is known only after that turn.
  const bool minimized = has_minimized_arg(to_std(args));
  if (!minimized) show_main_window(app);
  QTimer::singleShot(0, &app, [&app, minimized] {
    app.states().shortcuts = std::make_unique<Shortcuts>(load_prefs(config_dir()));
    register_global_shortcuts(app);
    if (auto tray = setup_tray(app); !tray) write_stderr_line("Tray icon unavailable: " + tray.error());
    if (minimized && !tray_exists(app)) show_main_window(app);
    start_mark("preferences, shortcuts and tray");
  });
}

int run(int argc, char** argv) {
  return_large_blocks_when_freed();
  const QStringList args = [&] {
    QStringList out;
    for (int i = 0; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
  }();

  // The first install, from the unpacked package: no window, no display needed.
  if (argc == 3 && args[1] == QLatin1String(updater::kInstallArg))
    return updater::install_from_package_folder(args[2].toStdString());

  // After an update the new version starts while the old one is still ending.
  updater::wait_for_replaced_version();
  updater::remember_launch_arguments(args.mid(1));

  start_mark("entered");
  register_page_scheme();

  // The shared states live until the process ends; threads that outlive the event loop
  // (a draining capture) may still reach them, so they are never destroyed.
  auto* states = new AppStates();
  states->config.config = std::make_shared<LlmConfig>(llm_config_from_env());

  int exit_code = 0;
  auto context = build_context_on_startup_thread(&exit_code);
  if (!context) return exit_code;

  start_mark("context built");
  if (!display_available()) {
    write_stderr_line("running the application failed: no display to show the windows on");
    return 101;
  }
  // The web engine describes its GL set-up on every start; nobody needs that on stderr.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  apply_engine_flags();
  // Held by pointer so that it can be torn down before the process ends (below).
  auto qapp = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(kProductName);
  QApplication::setApplicationVersion(kVersion);
  QApplication::setDesktopFileName(kIdentifier);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/rozeviz/icon.png")));

  start_mark("application made");
  ShellApp app(*context, *states);
  start_mark("shell made");

  SingleInstance instance(kIdentifier, [&app](const QStringList& a, const QString& cwd) {
    on_second_instance(app, a, cwd);
  });
  if (instance.handed_over_to_running_instance(args, QDir::currentPath())) return 0;
  if (QString err; !instance.listen(&err)) {
    write_stderr_line("running the application failed: the single-instance lock: " + err.toStdString());
    return 101;
  }
  start_mark("single instance");
  updater::prune_after_start();
  auto autostart = platform::make_autostart(kProductName, {kMinimizedArg},
                                            [] { return updater::launch_path_of_running_binary().string(); });
  // An entry written before an update moves to the path that launches the current version.
  if (auto on = autostart->is_enabled(); on && *on) (void)autostart->enable();
  auto hotkeys = platform::make_global_hotkeys();
  hotkeys->set_handler([&app](const HotKey& key, bool pressed) { on_global_shortcut(app, key, pressed); });
  app.set_desktop_facilities(hotkeys.get(), autostart.get());

  QObject::connect(&app, &ShellApp::mainCloseRequested, &app,
                   [&app] { on_main_window_close_requested(app); });
  // Ctrl+C in the terminal that started it quits as the menu does: capture stopped, exit 0.
  platform::on_interrupt(&app, [&app] { quit_app(app); });
  // Decided before the first web view exists: the views draw through Qt Quick.
  start_mark("desktop facilities");
  platform::choose_scene_graph_backend();
  start_mark("graphics chosen");
  app.create_windows();
  start_mark("windows made");
  setup_app(app, args);
  start_mark("main window shown");
  const int code = QApplication::exec();
  // The pages, their profile and the web engine are shut down properly: that is when the
  // pages' storage (the signed-in session among it) reaches the disk. A capture thread that
  // is still draining is not waited for: the process ends here, before anything would
  // destroy it or the states it uses.
  app.close_pages();
  qapp.reset();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace rozeviz
