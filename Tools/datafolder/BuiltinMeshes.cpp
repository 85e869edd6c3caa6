/*
 * Generates a few fixed shapes in code and loads them into a Mesh. An identifier selects a
 * generator, which appends to one shared geometry through AddVertex and AddTriangle. Vertices must
 * go in before the triangles that use them, because AddTriangle reads their positions to settle
 * the winding. FillBuiltinMesh runs the generator, hands over the arrays and derives the bounds
 * from the same positions.
 */
#include "Tools/datafolder/BuiltinMeshes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "Runtime/graphics/mesh/Mesh.h"

namespace
{
// Appends a triangle wound so that its cross product points along outward.
void AddTriangle(BuiltinMeshGeometry& out, uint16_t a, uint16_t b, uint16_t c, const Vector3f& outward)
{
    const Vector3f& pa = out.positions[a];
    // A negative dot product means the triangle faces inward, and swapping two corners reverses
    // it. Callers can therefore list corners in either direction as long as outward is right.
    if (Dot(Cross(out.positions[b] - pa, out.positions[c] - pa), outward) < 0.0f)
        std::swap(b, c);
    out.indices.insert(out.indices.end(), {a, b, c});
}

uint16_t AddVertex(BuiltinMeshGeometry& out, const Vector3f& position, const Vector3f& normal)
{
    out.positions.push_back(position);
    out.normals.push_back(normal);
    // Indices are 16 bits wide, so a shape must stay within 65536 vertices; the largest here has
    // 162.
    return static_cast<uint16_t>(out.positions.size() - 1);
}

void MakeCube(BuiltinMeshGeometry& out)
{
    // Six faces of four vertices each, so every face has its own normal.
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float side : {-1.0f, 1.0f})
        {
            Vector3f normal(0, 0, 0);
            normal[axis] = side;
            // The two in-plane axes follow axis cyclically, so u cross v points along +axis. The
            // corners below thus already wind outward for side 1, and AddTriangle swaps them for
            // side -1.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            uint16_t corner[4];
            for (int i = 0; i < 4; ++i)
            {
                Vector3f p(0, 0, 0);
                p[axis] = 0.5f * side;
                // Walks the square's edge in (u, v): (-,-), (+,-), (+,+), (-,+). Corners 0 and 2
                // are then opposite, and the two triangles share that diagonal.
                p[u] = (i == 1 || i == 2) ? 0.5f : -0.5f;
                p[v] = i >= 2 ? 0.5f : -0.5f;
                corner[i] = AddVertex(out, p, normal);
            }
            AddTriangle(out, corner[0], corner[1], corner[2], normal);
            AddTriangle(out, corner[0], corner[2], corner[3], normal);
        }
    }
}

// The twelve unit vectors of an icosahedron and its twenty faces.
void MakeUnitIcosahedron(std::vector<Vector3f>& vertices, std::vector<uint16_t>& faces)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const Vector3f raw[12] = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    vertices.clear();
    for (const Vector3f& v : raw)
        vertices.push_back(Normalize(v));
    faces = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,  11, 10, 2,  10, 7, 6, 7, 1, 8,
             3, 9,  4, 3, 4, 2, 3, 2, 6, 3, 6, 8,  3, 8,  9,  4, 9, 5, 2, 4,  11, 6,  2,  10, 8,  6, 7, 9, 8, 1};
}

// Splits every face into four, the new vertices pushed out onto the sphere.
void Subdivide(std::vector<Vector3f>& vertices, std::vector<uint16_t>& faces)
{
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> midpoints;
    const auto midpoint = [&](uint16_t a, uint16_t b)
    {
        // Neighbouring faces can name the same edge from either end, so the key is ordered to give
        // them one shared midpoint. The first round turns 12 vertices and 30 edges into 42
        // vertices.
        const auto key = std::minmax(a, b);
        const auto found = midpoints.find(key);
        if (found != midpoints.end())
            return found->second;
        vertices.push_back(Normalize(vertices[a] + vertices[b]));
        const auto index = static_cast<uint16_t>(vertices.size() - 1);
        midpoints.emplace(key, index);
        return index;
    };
    std::vector<uint16_t> result;
    for (size_t f = 0; f < faces.size(); f += 3)
    {
        const uint16_t a = faces[f], b = faces[f + 1], c = faces[f + 2];
        const uint16_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
        // One triangle at each old corner and one in the middle, all keeping the winding of the
        // face they replace.
        result.insert(result.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    faces = std::move(result);
}

// A sphere mesh that covers the unit sphere: its unit vertices are pushed out
// until the face nearest the centre touches it.
void MakeCoveringSphere(BuiltinMeshGeometry& out, int subdivisions)
{
    std::vector<Vector3f> vertices;
    std::vector<uint16_t> faces;
    MakeUnitIcosahedron(vertices, faces);
    for (int i = 0; i < subdivisions; ++i)
        Subdivide(vertices, faces);
    float nearest = 1.0f;
    for (size_t f = 0; f < faces.size(); f += 3)
    {
        const Vector3f& a = vertices[faces[f]];
        const Vector3f normal = Normalize(Cross(vertices[faces[f + 1]] - a, vertices[faces[f + 2]] - a));
        // The distance from the centre to the face's plane, the same from any of its corners. For
        // the plain icosahedron it is about 0.795, giving a scale near 1.26.
        nearest = std::min(nearest, std::fabs(Dot(normal, a)));
    }
    // A hair more than the exact factor, so rounding never leaves a face
    // inside the sphere.
    const float scale = 1.0001f / nearest;
    // The unit vertex doubles as a smooth normal shared by the faces around it. The indices in
    // faces carry over unchanged only because out holds no vertices yet.
    for (const Vector3f& v : vertices)
        AddVertex(out, v * scale, v);
    for (size_t f = 0; f < faces.size(); f += 3)
    {
        // The sum of the corners points away from the centre, and only its direction matters, so
        // it is not divided or normalised.
        const Vector3f centre = vertices[faces[f]] + vertices[faces[f + 1]] + vertices[faces[f + 2]];
        AddTriangle(out, faces[f], faces[f + 1], faces[f + 2], centre);
    }
}

void MakePyramid(BuiltinMeshGeometry& out)
{
    const Vector3f apex(0, 0, 0);
    const Vector3f base[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    // A point within the volume, used to tell which way each side's normal must face.
    const Vector3f inside(0, 0, 0.5f);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& b0 = base[i];
        const Vector3f& b1 = base[(i + 1) % 4];
        Vector3f normal = Normalize(Cross(b0 - apex, b1 - apex));
        // For the first side the cross product gives (0, 0.71, 0.71), while the edge's middle lies
        // at (0, -1, 0.5) from inside. The dot product is negative, so the normal flips to (0,
        // -0.71, -0.71).
        if (Dot(normal, (b0 + b1) * 0.5f - inside) < 0.0f)
            normal = normal * -1.0f;
        // The apex is repeated for each side because the normals differ; with the base that makes
        // 16 vertices.
        const uint16_t a = AddVertex(out, apex, normal);
        const uint16_t b = AddVertex(out, b0, normal);
        const uint16_t c = AddVertex(out, b1, normal);
        AddTriangle(out, a, b, c, normal);
    }
    const Vector3f down(0, 0, 1);
    uint16_t corner[4];
    for (int i = 0; i < 4; ++i)
        corner[i] = AddVertex(out, base[i], down);
    AddTriangle(out, corner[0], corner[1], corner[2], down);
    AddTriangle(out, corner[0], corner[2], corner[3], down);
}
} // namespace

bool MakeBuiltinMeshGeometry(int64_t localIdentifier, BuiltinMeshGeometry& out)
{
    // Cleared first, since the generators append, so an unknown identifier leaves out empty.
    out = BuiltinMeshGeometry();
    switch (localIdentifier)
    {
    case kBuiltinCubeMeshID:
        MakeCube(out);
        return true;
    case kBuiltinIcosphereMeshID:
        // Two rounds of splitting take 20 faces to 80 and then 320.
        MakeCoveringSphere(out, 2);
        return true;
    case kBuiltinIcosahedronMeshID:
        MakeCoveringSphere(out, 0);
        return true;
    case kBuiltinPyramidMeshID:
        MakePyramid(out);
        return true;
    default:
        return false;
    }
}

bool FillBuiltinMesh(Mesh& mesh, int64_t localIdentifier)
{
    BuiltinMeshGeometry geometry;
    if (!MakeBuiltinMeshGeometry(localIdentifier, geometry))
        return false;
    const auto count = static_cast<uint32_t>(geometry.positions.size());
    mesh.SetVertices(geometry.positions.data(), count);
    mesh.SetNormals(geometry.normals.data(), count);
    // On failure the vertices and normals have already been handed over, but the bounds are not
    // set.
    if (!mesh.SetIndices(geometry.indices.data(), static_cast<uint32_t>(geometry.indices.size()), 0,
                         kPrimitiveTriangles, kMeshIndices16Bit))
        return false;
    // Safe to read because every shape that was made has vertices.
    Vector3f low = geometry.positions[0];
    Vector3f high = low;
    for (const Vector3f& p : geometry.positions)
        for (int axis = 0; axis < 3; ++axis)
        {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    // Centre and half size: the pyramid spans (-1, -1, 0) to (1, 1, 1), which gives (0, 0, 0.5)
    // and (1, 1, 0.5).
    mesh.SetLocalAABB(AABB((low + high) * 0.5f, (high - low) * 0.5f));
    return true;
}
