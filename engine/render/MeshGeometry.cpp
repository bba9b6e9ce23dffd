/*
 * Builds vertex and index lists for the primitive shapes. BuildGeometry halves the size, picks the
 * shape by name and lets the helpers append their parts around the origin, then shifts all
 * vertices to the mesh's center. Quad, Lathe and Disc start their indices at the vertex count they
 * find, so several parts can share one geometry.
 */
#include "engine/render/MeshGeometry.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace engine {
namespace {

constexpr int kSegments = 24;  // around the axis of round shapes
constexpr int kRings = 12;     // from pole to pole of a sphere

// u and v are half edges, and u x v must point along the normal, which gives both triangles the
// same winding seen from outside; for the right face, y x z gives x.
void Quad(MeshGeometry& g, Vector3 center, Vector3 u, Vector3 v, Vector3 normal) {
  auto base = static_cast<std::uint32_t>(g.vertices.size());
  for (Vector3 corner : {center - u - v, center + u - v, center + u + v, center - u + v})
    g.vertices.push_back({corner, normal});
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g.indices.push_back(base + i);
}

void Cube(MeshGeometry& g, Vector3 h) {
  Quad(g, {h.x, 0, 0}, {0, h.y, 0}, {0, 0, h.z}, Vector3::right());
  Quad(g, {-h.x, 0, 0}, {0, 0, h.z}, {0, h.y, 0}, Vector3::left());
  Quad(g, {0, h.y, 0}, {0, 0, h.z}, {h.x, 0, 0}, Vector3::up());
  Quad(g, {0, -h.y, 0}, {h.x, 0, 0}, {0, 0, h.z}, Vector3::down());
  Quad(g, {0, 0, h.z}, {h.x, 0, 0}, {0, h.y, 0}, Vector3::forward());
  Quad(g, {0, 0, -h.z}, {0, h.y, 0}, {h.x, 0, 0}, Vector3::back());
}

// A grid of rings around the y axis, joined into triangles. ring(i) gives the
// ring's height, its radius factor and the vertical part of its normals.
template <class RingFn>
void Lathe(MeshGeometry& g, int rings, float rx, float rz, RingFn ring) {
  auto base = static_cast<std::uint32_t>(g.vertices.size());
  for (int i = 0; i <= rings; ++i) {
    auto [y, radius, ny] = ring(i);
    // One vertex more than there are segments: the last repeats the first one's position, so the
    // index loop needs no wrap-around.
    for (int s = 0; s <= kSegments; ++s) {
      float a = 2.0f * Mathf::PI * static_cast<float>(s) / kSegments;
      float c = std::cos(a), sn = std::sin(a);
      // On an ellipse the normal scales with the inverse of the radii; the floor of 1e-6 keeps a
      // flat shape from dividing by zero.
      Vector3 n{c * radius / std::max(rx, 1e-6f), ny, sn * radius / std::max(rz, 1e-6f)};
      g.vertices.push_back({{c * rx * radius, y, sn * rz * radius}, n.normalized()});
    }
  }
  constexpr auto row = static_cast<std::uint32_t>(kSegments + 1);
  for (int i = 0; i < rings; ++i)
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(kSegments); ++s) {
      // b lies one ring above a because the callers' heights climb with i; falling heights would
      // turn the triangles inside out. Ring 1, segment 2 gives a = base + 27 and b = base + 52.
      std::uint32_t a = base + static_cast<std::uint32_t>(i) * row + s, b = a + row;
      for (std::uint32_t k : {a, b, a + 1, a + 1, b, b + 1}) g.indices.push_back(k);
    }
}

void Disc(MeshGeometry& g, float y, float rx, float rz, Vector3 normal) {
  auto center = static_cast<std::uint32_t>(g.vertices.size());
  g.vertices.push_back({{0, y, 0}, normal});
  for (int s = 0; s <= kSegments; ++s) {
    float a = 2.0f * Mathf::PI * static_cast<float>(s) / kSegments;
    g.vertices.push_back({{std::cos(a) * rx, y, std::sin(a) * rz}, normal});
  }
  // With 24 segments the last triangle uses center + 24 and center + 25, the final rim vertex.
  for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(kSegments); ++s)
    for (std::uint32_t k : {center, center + 1 + s, center + 2 + s}) g.indices.push_back(k);
}

}  // namespace

MeshGeometry BuildGeometry(const Mesh& mesh) {
  MeshGeometry g;
  Vector3 h = mesh.size * 0.5f;
  if (mesh.primitive == "Plane") {
    // size.y plays no part here: the plane is a single quad at the height of the center.
    Quad(g, {}, {0, 0, h.z}, {h.x, 0, 0}, Vector3::up());
  } else if (mesh.primitive == "Sphere") {
    Lathe(g, kRings, h.x, h.z, [&](int i) {
      float polar = Mathf::PI * static_cast<float>(i) / kRings;  // 0 at the bottom pole
      float ny = -std::cos(polar);
      return std::tuple{ny * h.y, std::sin(polar), ny / std::max(h.y, 1e-6f)};
    });
  } else if (mesh.primitive == "Cylinder") {
    Lathe(g, 1, h.x, h.z, [&](int i) { return std::tuple{i == 0 ? -h.y : h.y, 1.0f, 0.0f}; });
    Disc(g, h.y, h.x, h.z, Vector3::up());
    Disc(g, -h.y, h.x, h.z, Vector3::down());
  } else if (mesh.primitive == "Capsule") {
    // Round ends of the smaller horizontal radius, a straight part between.
    float r = std::min({h.x, h.z, h.y});
    // For size (1, 2, 1) both r and straight are 0.5: the lower cap spans y -1 to -0.5, the upper
    // 0.5 to 1, and the side joins the two equator rings.
    float straight = h.y - r;
    Lathe(g, kRings + 1, h.x, h.z, [&](int i) {
      // Rings 6 and 7 both map to angle step 6, and ring 13 to step 12, the top pole.
      int cap = i <= kRings / 2 ? i : i - 1;  // the two rings of the equator repeat one angle
      float polar = Mathf::PI * static_cast<float>(cap) / kRings;
      float ny = -std::cos(polar);
      float y = ny * r + (i <= kRings / 2 ? -straight : straight);
      return std::tuple{y, std::sin(polar), ny / std::max(r, 1e-6f)};
    });
  } else {
    Cube(g, h);
  }
  for (auto& v : g.vertices) v.position = v.position + mesh.center;
  return g;
}

}  // namespace engine
