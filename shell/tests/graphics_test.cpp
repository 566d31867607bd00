/*
 * Checks a table of OpenGL renderer names against the classifier that tells software rasterisers
 * from real or virtual GPUs.
 */
#include <gtest/gtest.h>

#include "platform/graphics.h"

namespace {

TEST(Graphics, SoftwareRasterisersAreKnownByTheirRendererNames) {
  struct Case {
    const char* renderer;
    bool software;
  };
  // LLVMPIPE in capitals must still match, while the AMD row mentions LLVM and is hardware, so
  // "LLVM" alone cannot decide.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"Google SwiftShader", true},
      {"GDI Generic", true},
      {"LLVMPIPE (LLVM 11.0.1, 128 bits)", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"virgl", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rozeviz::platform::is_software_gl_renderer(c.renderer), c.software) << c.renderer;
}

}  // namespace
