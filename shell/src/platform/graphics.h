// What draws the windows: hardware OpenGL, or only a software rasteriser (Mesa's llvmpipe
// under Xvfb, a remote desktop without a GPU). On a software rasteriser, Qt Quick's own
// software renderer is far cheaper than pushing every frame through emulated OpenGL.
#pragma once

#include <string>
#include <string_view>

namespace rozeviz::platform {

// True when an OpenGL renderer name (GL_RENDERER) names a software rasteriser.
bool is_software_gl_renderer(std::string_view renderer) noexcept;

// Asks the application's shared OpenGL context which renderer it runs on and, when there is
// none or only a software rasteriser, switches Qt Quick (which the web views draw through)
// to its software backend. Must run after the application object exists and before the
// first web view is made; a backend the user chose (QT_QUICK_BACKEND) is left alone.
// Answers the renderer's name ("" without OpenGL) and whether software drawing was chosen.
struct GraphicsChoice {
  std::string renderer;
  bool software = false;
};
GraphicsChoice choose_scene_graph_backend();

}  // namespace rozeviz::platform
