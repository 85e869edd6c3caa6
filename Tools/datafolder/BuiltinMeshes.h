#pragma once
// The built-in meshes the renderers look up by name: "Cube.fbx" (a unit cube
// centred on the origin, the volume of a reflection probe's box),
// "icosahedron.fbx" and "icosphere.fbx" (the volume of a point light of
// radius 1: every face lies at distance 1 or more from the centre, so the
// mesh covers the whole sphere it stands for) and "pyramid.fbx" (a spot
// light's volume: apex at the origin, base (+-1, +-1) at z = 1). Positions
// and normals only; triangles wind so that Cross(b - a, c - a) points out of
// the volume, the side back-face culling keeps, as the content's meshes do.
#include <cstdint>
#include <vector>

#include "Runtime/math/Vector3.h"

class Mesh;

struct BuiltinMeshGeometry
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint16_t> indices;
};

inline constexpr int64_t kBuiltinCubeMeshID = 10202;
inline constexpr int64_t kBuiltinIcosphereMeshID = 10211;
inline constexpr int64_t kBuiltinIcosahedronMeshID = 10212;
inline constexpr int64_t kBuiltinPyramidMeshID = 10213;

// The geometry of one of the four meshes above; false for any other ID.
bool MakeBuiltinMeshGeometry(int64_t localIdentifier, BuiltinMeshGeometry& out);
// Fills the mesh with that geometry and its bounds; false for any other ID.
bool FillBuiltinMesh(Mesh& mesh, int64_t localIdentifier);
