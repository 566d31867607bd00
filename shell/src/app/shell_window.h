// One frameless top-level web view per window record; created hidden, never destroyed
// before the process ends.
#pragma once

#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/app_config.h"

namespace rozeviz {

class ShellPage : public QWebEnginePage {
  Q_OBJECT
 public:
  ShellPage(QWebEngineProfile* profile, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  // The page's alert, confirm and prompt boxes, drawn as the app's own.
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
};

class ShellWindow : public QWebEngineView {
  Q_OBJECT
 public:
  ShellWindow(const WindowSettings& settings, QWebEngineProfile* profile);

  const QString& label() const { return label_; }
  ShellPage* shellPage() const { return page_; }

 signals:
  void closeRequested(ShellWindow* window);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QString label_;
  ShellPage* page_;
};

}  // namespace rozeviz
