#include "app/shell_window.h"

#include "app/page_dialogs.h"

#include <QCloseEvent>
#include <QUrl>

#include "platform/compositor.h"
#include "platform/url_opener.h"

namespace rozeviz {

ShellPage::ShellPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

namespace {

bool is_own_page(const QUrl& url) {
  return url.scheme() == QLatin1String(kPageScheme) && url.host() == QLatin1String(kPageHost);
}

// A page asked for a new window: it never gets one of ours (nor the bridge). The first
// address it is sent to goes to the system browser when it is a plain web link.
class OutsideLinkPage : public QWebEnginePage {
 public:
  explicit OutsideLinkPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
      (void)platform::open_url(url.toString(QUrl::FullyEncoded).toStdString());
    deleteLater();
    return false;
  }
};

}  // namespace

bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  // Our windows only ever show our own pages. A web link the dispatcher followed goes to
  // the system browser instead.
  if (is_own_page(url)) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
  if (type == NavigationTypeLinkClicked && isMainFrame &&
      (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
    (void)platform::open_url(url.toString(QUrl::FullyEncoded).toStdString());
  return false;
}

QWebEnginePage* ShellPage::createWindow(WebWindowType) { return new OutsideLinkPage(profile(), this); }

// The window that shows this page: the box's parent.
static QWidget* asking_window(QWebEnginePage* page) { return qobject_cast<QWidget*>(page->parent()); }

void ShellPage::javaScriptAlert(const QUrl&, const QString& msg) {
  (void)ask_with_page_box(asking_window(this), PageBoxKind::Alert, msg);
}

bool ShellPage::javaScriptConfirm(const QUrl&, const QString& msg) {
  return ask_with_page_box(asking_window(this), PageBoxKind::Confirm, msg);
}

bool ShellPage::javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result) {
  QString value = defaultValue;
  if (!ask_with_page_box(asking_window(this), PageBoxKind::Prompt, msg, &value)) return false;
  if (result) *result = value;
  return true;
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

  if (s.transparent && platform::compositing_active()) {
    setAttribute(Qt::WA_TranslucentBackground);
    page_->setBackgroundColor(Qt::transparent);
  } else if (s.transparent) {
    // No compositor: transparent pixels would turn black, so the window gets the pages'
    // own dark surface colour instead.
    page_->setBackgroundColor(QColor(0x0b, 0x12, 0x20));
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
