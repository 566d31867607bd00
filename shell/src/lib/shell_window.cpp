#include "lib/shell_window.h"

#include <QCloseEvent>
#include <QUrl>

namespace rozeviz {

ShellPage::ShellPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Our windows only ever show our own pages.
  if (url.scheme() == QLatin1String(kPageScheme) && url.host() == QLatin1String(kPageHost))
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  return false;
}

ShellWindow::ShellWindow(const WindowSettings& s, QWebEngineProfile* profile)
    : label_(QString::fromStdString(s.label)), page_(new ShellPage(profile, this)) {
  setPage(page_);
  setObjectName(label_);
  setWindowTitle(QString::fromStdString(s.title));
  setContextMenuPolicy(Qt::NoContextMenu);  // the pages decide where a menu makes sense

  Qt::WindowFlags flags = Qt::Window;
  if (!s.decorations) flags |= Qt::FramelessWindowHint;
  if (s.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  // A tool window has no taskbar entry under X11 window managers.
  if (s.skip_taskbar) flags |= Qt::Tool;
  if (!s.focus) flags |= Qt::WindowDoesNotAcceptFocus;
  if (s.shadow == false && !s.decorations) flags |= Qt::NoDropShadowWindowHint;
  setWindowFlags(flags);
  if (!s.focus) setAttribute(Qt::WA_ShowWithoutActivating);

  if (s.transparent) {
    setAttribute(Qt::WA_TranslucentBackground);
    page_->setBackgroundColor(Qt::transparent);
  }
  resize(s.size.width, s.size.height);
  if (s.min_size) setMinimumSize(s.min_size->width, s.min_size->height);
  if (!s.resizable) setFixedSize(s.size.width, s.size.height);
}

void ShellWindow::closeEvent(QCloseEvent* event) {
  if (label_ == QLatin1String("main")) {
    // A close request never destroys the main window: it is hidden or the program quits.
    event->ignore();
    emit closeRequested(this);
    return;
  }
  QWebEngineView::closeEvent(event);
}

}  // namespace rozeviz
