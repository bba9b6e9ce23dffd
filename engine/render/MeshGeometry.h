#pragma once
// The triangles of a primitive mesh: the shape named by the mesh, filling the
// box of its bounds, with outward normals.
#include <cstdint>
#include <vector>

#include "engine/render/Mesh.h"

namespace engine {

struct MeshGeometry {
  struct Vertex {
    Vector3 position;
    Vector3 normal;
  };
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;  // three per triangle
};

// Unknown primitive names build a cube.
MeshGeometry BuildGeometry(const Mesh& mesh);

}  // namespace engine
