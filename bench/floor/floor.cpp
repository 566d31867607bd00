// The floor of the stack: the least a Qt WebEngine program with our set-up needs, so the
// whole-app benchmarks can print the app's figures beside it. One page from memory on a
// custom scheme with the app's scheme flags, an injected web-channel script and one echo
// object answering the same invoke/reply shape as the app's bridge. It starts the engine
// with the app's own engine flags and draws through the renderer the app's own code picks
// (software Qt Quick on a software rasteriser): the same library code, linked, so the two
// cannot drift apart.
//   rozeviz_floor            one view, off-the-record profile
//   rozeviz_floor --three    three views (one shown, two hidden loaded after the first
//                            finishes) in one persistent profile, like the app's windows
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <memory>
#include <vector>

#include "core/engine_flags.h"
#include "platform/graphics.h"

namespace {

constexpr char kScheme[] = "floor";

const QByteArray kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>floor</title>
<style>body{margin:0;background:#0f172a;color:#e2e8f0;font:14px sans-serif}main{padding:24px}</style>
</head><body><main><h1>Floor</h1><p>One small page served from memory.</p></main></body></html>
)";

const char kBootstrap[] = R"(
(function () {
  if (window.__SHELL__ || typeof qt === 'undefined') return;
  var next = 1, pending = new Map();
  var ready = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var shell = channel.objects.shell;
      shell.reply.connect(function (id, ok, json) {
        var call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        var value = JSON.parse(json);
        if (ok) call.resolve(value); else call.reject(value);
      });
      resolve(shell);
    });
  });
  window.__SHELL__ = {
    invoke: function (command, args) {
      var json = JSON.stringify(args === undefined ? {} : args);
      return ready.then(function (shell) {
        return new Promise(function (resolve, reject) {
          var id = next++;
          pending.set(id, { resolve: resolve, reject: reject });
          shell.invoke(id, String(command), json);
        });
      });
    }
  };
})();
)";

class PageHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    auto* buffer = new QBuffer(job);
    buffer->setData(kPage);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html", buffer);
  }
};

// Answers every call with null, as the app answers its cheapest command, except
// open_legal, which it refuses as the app refuses an address that is not a legal page: the
// argument read, the address sent back in the refusal. So a large argument costs both
// programs the same crossings.
class Echo : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Q_INVOKABLE void invoke(int id, const QString& command, const QString& args) {
    if (command != QLatin1String("open_legal")) {
      emit reply(id, true, QStringLiteral("null"));
      return;
    }
    const QString url = QJsonDocument::fromJson(args.toUtf8()).object().value(QLatin1String("url")).toString();
    // The refusal is a JSON string, as the app's: written as a one-item list, brackets cut.
    const QByteArray list = QJsonDocument(QJsonArray{QStringLiteral("refusing to open a non-legal URL: ") + url})
                                .toJson(QJsonDocument::Compact);
    emit reply(id, false, QString::fromUtf8(list.mid(1, list.size() - 2)));
  }
 signals:
  void reply(int id, bool ok, const QString& json);
};

}  // namespace

int main(int argc, char** argv) {
  // The app's allocator setting, so that both keep (or return) memory alike.
  rozeviz::return_large_blocks_when_freed();
  bool three = false;
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]) == "--three") three = true;

  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  rozeviz::apply_engine_flags();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("rozeviz-floor"));
  // As the app does, before the first view exists.
  rozeviz::platform::choose_scene_graph_backend();

  QWebEngineProfile* profile = nullptr;
  if (three) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/rozeviz-floor";
    profile = new QWebEngineProfile(QStringLiteral("floor"));
    profile->setPersistentStoragePath(dir + "/webview");
    profile->setCachePath(dir + "/webview-cache");
  } else {
    profile = new QWebEngineProfile();
  }
  profile->installUrlSchemeHandler(kScheme, new PageHandler(profile));

  QString script;
  if (QFile f(":/qtwebchannel/qwebchannel.js"); f.open(QIODevice::ReadOnly)) script = QString::fromUtf8(f.readAll());
  script += QLatin1String(kBootstrap);
  QWebEngineScript bootstrap;
  bootstrap.setSourceCode(script);
  bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
  bootstrap.setWorldId(QWebEngineScript::MainWorld);
  profile->scripts()->insert(bootstrap);

  const char* pages[] = {"/index.html", "/widget.html", "/callprompt.html"};
  std::vector<std::unique_ptr<QWebEngineView>> views;
  for (int i = 0; i < (three ? 3 : 1); ++i) {
    auto view = std::make_unique<QWebEngineView>();
    view->setPage(new QWebEnginePage(profile, view.get()));
    auto* channel = new QWebChannel(view.get());
    channel->registerObject(QStringLiteral("shell"), new Echo(view.get()));
    view->page()->setWebChannel(channel);
    view->resize(i == 0 ? 800 : 240, i == 0 ? 600 : 240);
    views.push_back(std::move(view));
  }
  auto url = [](const char* path) { return QUrl(QStringLiteral("%1://app%2").arg(kScheme, path)); };
  QObject::connect(views[0].get(), &QWebEngineView::loadFinished, views[0].get(), [&] {
    for (std::size_t i = 1; i < views.size(); ++i)
      if (views[i]->url().isEmpty()) views[i]->load(url(pages[i]));
  });
  views[0]->load(url(pages[0]));
  views[0]->show();

  const int code = QApplication::exec();
  views.clear();
  delete profile;
  return code;
}

#include "floor.moc"
