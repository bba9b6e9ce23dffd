/*
 * Draws a RenderFrame with OpenGL, using one shader program for lit, optionally fogged,
 * single-colour meshes. The constructor builds the program and looks up its uniforms. DrawFrame
 * then clears the screen, sets the values shared by the frame and passes its items to DrawItem,
 * which gets GPU buffers from Upload's cache. A GL context must be current from construction
 * through destruction.
 */
#include "engine/render/GLRenderer.h"

#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/render/MeshGeometry.h"

namespace engine {
namespace {

// The inverse transpose keeps normals perpendicular to their surface under uneven scale. Depth is
// taken in view space, where z grows forward, so the fog can use it as a distance in world units.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel, uView, uProjection;
out vec3 vNormal;
out float vDepth;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vNormal = transpose(inverse(mat3(uModel))) * aNormal;
  vec4 view = uView * world;
  vDepth = view.z;
  gl_Position = uProjection * view;
}
)";

// uLightDir is the way the light travels, so it is negated to face the source. Fog blends
// linearly: with a range of 10 to 30, depth 20 gives half fog colour. The 1e-4 floor avoids
// dividing by zero when both ends are equal.
constexpr const char* kFragment = R"(#version 330 core
in vec3 vNormal;
in float vDepth;
uniform vec4 uColor;
uniform vec3 uLightDir, uLightColor, uAmbient, uFogColor;
uniform int uFog;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
  float diffuse = max(dot(normalize(vNormal), -uLightDir), 0.0);
  vec3 c = uColor.rgb * (uAmbient + uLightColor * diffuse);
  if (uFog != 0) c = mix(c, uFogColor, clamp((vDepth - uFogRange.x) / max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0));
  fragColor = vec4(c, uColor.a);
}
)";

// Returns 0 after logging when compilation fails; the constructor relies on that to skip linking.
GLuint Compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    Debug::LogError(std::string("Shader does not compile: ") + log);
    glDeleteShader(s);
    return 0;
  }
  return s;
}

}  // namespace

GLRenderer::GLRenderer() {
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertex), fs = Compile(GL_FRAGMENT_SHADER, kFragment);
  if (vs && fs) {
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      Debug::LogError("Shader program does not link");
      glDeleteProgram(program);
      program = 0;
    }
  }
  // The shaders are no longer needed once linking is done; GL keeps an attached one alive until
  // its program is deleted.
  if (vs) glDeleteShader(vs);
  if (fs) glDeleteShader(fs);
  // With program left at 0, DrawFrame still clears the screen but draws no items.
  if (!program) return;
  uModel = glGetUniformLocation(program, "uModel");
  uView = glGetUniformLocation(program, "uView");
  uProjection = glGetUniformLocation(program, "uProjection");
  uColor = glGetUniformLocation(program, "uColor");
  uLightDir = glGetUniformLocation(program, "uLightDir");
  uLightColor = glGetUniformLocation(program, "uLightColor");
  uAmbient = glGetUniformLocation(program, "uAmbient");
  uFog = glGetUniformLocation(program, "uFog");
  uFogColor = glGetUniformLocation(program, "uFogColor");
  uFogRange = glGetUniformLocation(program, "uFogRange");
}

GLRenderer::~GLRenderer() {
  for (auto& [key, m] : meshes) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vbo);
    glDeleteBuffers(1, &m.ibo);
  }
  if (program) glDeleteProgram(program);
}

// Meshes with the same primitive, centre and size share one set of buffers, built on first use. An
// entry is never updated or dropped before the destructor, so each distinct size keeps its own
// buffers until then.
const GLRenderer::GpuMesh& GLRenderer::Upload(const Mesh& mesh) {
  MeshKey key{mesh.primitive, mesh.center.x, mesh.center.y, mesh.center.z, mesh.size.x, mesh.size.y, mesh.size.z};
  auto it = meshes.find(key);
  if (it != meshes.end()) return it->second;
  MeshGeometry g = BuildGeometry(mesh);
  GpuMesh m;
  glGenVertexArrays(1, &m.vao);
  glGenBuffers(1, &m.vbo);
  glGenBuffers(1, &m.ibo);
  glBindVertexArray(m.vao);
  glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.vertices.size() * sizeof(MeshGeometry::Vertex)),
               g.vertices.data(), GL_STATIC_DRAW);
  // The vertex array records this binding, so it must be made while m.vao is bound; DrawItem then
  // needs to bind only the vertex array.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indices.size() * sizeof(std::uint32_t)),
               g.indices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshGeometry::Vertex), nullptr);
  glEnableVertexAttribArray(1);
  // Positions and normals are interleaved, so the normal attribute starts at its offset within
  // Vertex.
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshGeometry::Vertex),
                        reinterpret_cast<const void*>(offsetof(MeshGeometry::Vertex, normal)));
  glBindVertexArray(0);
  m.count = static_cast<GLsizei>(g.indices.size());
  return meshes.emplace(key, m).first->second;
}

// Needs the program in use and the frame's uniforms set, as DrawFrame does first. The mesh pointer
// must not be null.
void GLRenderer::DrawItem(const RenderFrame::Item& item) {
  const GpuMesh& m = Upload(*item.mesh);
  glUniformMatrix4fv(uModel, 1, GL_FALSE, item.localToWorld.m.data());
  glUniform4f(uColor, item.color.r, item.color.g, item.color.b, item.color.a);
  glBindVertexArray(m.vao);
  glDrawElements(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr);
}

void GLRenderer::DrawFrame(const RenderFrame& frame) {
  glViewport(0, 0, Screen::width(), Screen::height());
  glClearColor(frame.background.r, frame.background.g, frame.background.b, 1);
  // glClear leaves the depth buffer untouched while depth writes are off, so they are enabled
  // first.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!program || !frame.camera) return;

  glEnable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glUseProgram(program);
  glUniformMatrix4fv(uView, 1, GL_FALSE, frame.camera->worldToCameraMatrix().m.data());
  glUniformMatrix4fv(uProjection, 1, GL_FALSE, frame.camera->projectionMatrix().m.data());
  // The fragment shader uses the direction as given, so its length must be 1 for correct
  // brightness.
  const Vector3 l = frame.lightDirection.normalized();
  glUniform3f(uLightDir, l.x, l.y, l.z);
  glUniform3f(uLightColor, frame.lightColor.r, frame.lightColor.g, frame.lightColor.b);
  const SceneEnvironment& env = frame.environment;
  glUniform3f(uAmbient, env.ambientLight.r, env.ambientLight.g, env.ambientLight.b);
  glUniform1i(uFog, env.fog ? 1 : 0);
  glUniform3f(uFogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b);
  glUniform2f(uFogRange, env.fogStartDistance, env.fogEndDistance);

  // Opaque first; see-through items after them, blended, without hiding what lies behind.
  glDisable(GL_BLEND);
  for (const auto& item : frame.items)
    if (item.color.a >= 1.0f) DrawItem(item);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Depth testing stays on, so opaque items still hide see-through ones, which are blended in the
  // frame's item order. At alpha 0.25, a pixel becomes a quarter item colour and three quarters
  // what was there.
  glDepthMask(GL_FALSE);
  for (const auto& item : frame.items)
    if (item.color.a < 1.0f) DrawItem(item);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
  glUseProgram(0);
}

}  // namespace engine
