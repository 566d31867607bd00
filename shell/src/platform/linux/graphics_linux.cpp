#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "platform/graphics.h"

namespace rozeviz::platform {

namespace {

// The renderer of the context the web engine shares (the application makes it when
// AA_ShareOpenGLContexts is set); "" when there is no usable OpenGL.
std::string shared_context_renderer() {
  QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  if (!shared || !shared->isValid()) return {};
  QOffscreenSurface surface;
  surface.setFormat(shared->format());
  surface.create();
  if (!surface.isValid() || !shared->makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(shared->functions()->glGetString(GL_RENDERER));
  std::string renderer = name ? name : "";
  shared->doneCurrent();
  return renderer;
}

}  // namespace

GraphicsChoice choose_scene_graph_backend() {
  GraphicsChoice choice;
  if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) return choice;
  choice.renderer = shared_context_renderer();
  choice.software = choice.renderer.empty() || is_software_gl_renderer(choice.renderer);
  if (choice.software) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return choice;
}

}  // namespace rozeviz::platform
