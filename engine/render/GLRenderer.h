#pragma once
// The OpenGL 3.3 renderer of the window's context (engine code only): lit,
// coloured primitive meshes with optional distance fog.
#include <map>
#include <string>
#include <tuple>

#include <epoxy/gl.h>

#include "engine/render/Renderer.h"

namespace engine {

class GLRenderer final : public Renderer {
 public:
  GLRenderer();
  ~GLRenderer() override;
  void DrawFrame(const RenderFrame& frame) override;
  bool ok() const { return program != 0; }

 private:
  struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
  };
  using MeshKey = std::tuple<std::string, float, float, float, float, float, float>;
  const GpuMesh& Upload(const Mesh& mesh);
  void DrawItem(const RenderFrame::Item& item);

  GLuint program = 0;
  GLint uModel = -1, uView = -1, uProjection = -1, uColor = -1, uLightDir = -1, uLightColor = -1, uAmbient = -1,
        uFog = -1, uFogColor = -1, uFogRange = -1;
  std::map<MeshKey, GpuMesh> meshes;
};

}  // namespace engine
