#pragma once
// The script side of meshes made at run time and of the filter that shows
// one: vertex channels set and read as whole script arrays, index lists per
// submesh, bounds and normals recomputed on request. Every member ends in an
// internal call; the engine mesh does the checks and the logging (a refused
// array leaves the mesh as it was). Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
class Mesh : public Object
{
public:
    // A new, empty engine mesh bound to this object.
    void Ctor();

    // Clears vertex data and index lists, keeping the vertex layout.
    void ClearDefault() { Clear(true); }
    void Clear(bool keepVertexLayout);

    // The array's length sets the vertex count. With an unchanged count the
    // bounds stay as they were; a changed count recomputes them.
    void set_vertices(Ref<Array<Vector3>> positions);
    void set_normals(Ref<Array<Vector3>> normals);
    void set_uv(Ref<Array<Vector2>> uvs);
    void set_uv2(Ref<Array<Vector2>> uvs);
    void set_colors(Ref<Array<Color>> colors);
    // New arrays copied from the channels (empty when the channel is absent).
    Ref<Array<Vector3>> get_vertices();
    Ref<Array<Vector3>> get_normals();
    Ref<Array<Vector2>> get_uv();
    Ref<Array<Vector2>> get_uv2();
    Ref<Array<Color>> get_colors();

    // List forms, for code that refills one mesh from reused lists: a list's
    // count is the element count and its items array is handed over as it
    // is, so a steady refill allocates nothing. Texture channels 0 to 3.
    void SetVertices(Ref<System::Collections::Generic::List<Vector3>> positions);
    void SetNormals(Ref<System::Collections::Generic::List<Vector3>> normals);
    void SetTangents(Ref<System::Collections::Generic::List<Vector4>> tangents);
    void SetColors(Ref<System::Collections::Generic::List<Color32>> colors);
    void SetUVs(int32_t channel, Ref<System::Collections::Generic::List<Vector2>> uvs);
    void SetTriangles(Ref<System::Collections::Generic::List<int32_t>> triangles, int32_t subMesh);
    // Replace the list's content with the channel's (empty when absent).
    void GetVertices(Ref<System::Collections::Generic::List<Vector3>> positions);
    void GetNormals(Ref<System::Collections::Generic::List<Vector3>> normals);
    void GetTangents(Ref<System::Collections::Generic::List<Vector4>> tangents);
    void GetColors(Ref<System::Collections::Generic::List<Color32>> colors);
    void GetUVs(int32_t channel, Ref<System::Collections::Generic::List<Vector2>> uvs);
    // The submesh's index list; an invalid submesh gives none.
    void GetTriangles(Ref<System::Collections::Generic::List<int32_t>> triangles, int32_t subMesh);

    int32_t get_subMeshCount();
    void set_subMeshCount(int32_t count);
    void SetTrianglesForSubmesh(Ref<Array<int32_t>> indices, int32_t subMesh);
    // One index list for the whole mesh.
    void set_triangles(Ref<Array<int32_t>> indices) { SetTrianglesForSubmesh(indices, -1); }
    Ref<Array<int32_t>> GetIndices(int32_t subMesh);

    void RecalculateBounds();
    void RecalculateNormals();

    static void DescribeClass(ambrel::ClassBuilder<Mesh>& c);

private:
    void SetChannel(int32_t channel, int32_t dimension, System::Array* values);
    void SetChannelCounted(int32_t channel, int32_t type, int32_t dimension, System::Array* values, int32_t count);
    System::Array* GetChannel(int32_t channel, int32_t dimension);
    System::Array* GetChannelOfType(int32_t channel, int32_t type, int32_t dimension);
};

class MeshFilter : public Component
{
public:
    // The filter's own mesh instance, created on first use.
    Ref<Mesh> get_mesh();
    // The mesh the filter passes to its renderer (null for none).
    void set_mesh(Ref<Mesh> mesh);

    static void DescribeClass(ambrel::ClassBuilder<MeshFilter>& c);
};

void DescribeMeshClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
