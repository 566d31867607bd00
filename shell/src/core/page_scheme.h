#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace rozeviz {

namespace assets { class AssetTable; }

// Registers the page scheme; must run before the application object exists.
void register_page_scheme();

// Serves the page files from memory, decompressed per request.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  PageSchemeHandler(const assets::AssetTable& table, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const assets::AssetTable& table_;
};

}  // namespace rozeviz
