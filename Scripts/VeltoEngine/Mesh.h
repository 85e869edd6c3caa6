#pragma once
// The script side of meshes made at run time and of the filter that shows
// one: vertex channels set and read as whole script arrays or lists, index
// lists per submesh, bounds and normals recomputed on request. The script
// side checks that the mesh may be accessed and that a submesh exists before
// it calls the natives; the engine mesh checks sizes and logs (a refused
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
    // The vertex channels as the natives number them, and their component
    // formats (format 2 only for 4-byte colours, one packed value per vertex).
    enum InternalShaderChannel : int32_t
    {
        kChannelVertex = 0,
        kChannelNormal = 1,
        kChannelColor = 2,
        kChannelTexCoord0 = 3,
        kChannelTexCoord1 = 4,
        kChannelTexCoord2 = 5,
        kChannelTexCoord3 = 6,
        kChannelTangent = 7,
    };
    enum InternalVertexChannelType : int32_t
    {
        kChannelTypeFloat = 0,
        kChannelTypeColor = 2,
    };

    // A new, empty engine mesh bound to this object.
    void Ctor();

    // Clears vertex data and index lists, keeping the vertex layout.
    void ClearDefault() { Clear(true); }
    void Clear(bool keepVertexLayout);

    // Whether scripts may read and write the mesh's data. Every channel and
    // index member checks it first: an unreadable mesh logs the engine's
    // access error and is left as it was (getters answer empty arrays).
    bool get_canAccess();

    // The array's length sets the vertex count (null sets none). With an
    // unchanged count the bounds stay as they were; a changed count
    // recomputes them.
    void set_vertices(Ref<Array<Vector3>> positions);
    void set_normals(Ref<Array<Vector3>> normals);
    void set_uv(Ref<Array<Vector2>> uvs);
    void set_uv2(Ref<Array<Vector2>> uvs);
    void set_colors(Ref<Array<Color>> colors);
    // New arrays copied from the channels (empty when the channel is absent).
    Ref<Array<Vector3>> get_vertices();
    Ref<Array<Vector3>> get_normals();
    Ref<Array<Vector4>> get_tangents();
    Ref<Array<Vector2>> get_uv();
    Ref<Array<Vector2>> get_uv2();
    Ref<Array<Vector2>> get_uv3();
    Ref<Array<Vector2>> get_uv4();
    Ref<Array<Color>> get_colors();
    Ref<Array<Color32>> get_colors32();

    // List forms, for code that refills one mesh from reused lists: the
    // list's count is the element count and its items array is handed over
    // as it is, so a steady refill allocates nothing. A null list sets no
    // elements. Texture coordinate sets 0 to 3; another set logs an error and
    // changes nothing.
    void SetVertexList(Ref<System::Collections::Generic::List<Vector3>> positions);
    void SetNormalList(Ref<System::Collections::Generic::List<Vector3>> normals);
    void SetTangentList(Ref<System::Collections::Generic::List<Vector4>> tangents);
    void SetColor32List(Ref<System::Collections::Generic::List<Color32>> colors);
    void SetUVList(int32_t set, Ref<System::Collections::Generic::List<Vector2>> uvs);
    // The same, refusing a null list (ArgumentNullException).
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
    // A submesh outside 0 .. subMeshCount - 1 logs "Failed getting triangles.
    // Submesh index is out of bounds." and changes nothing.
    void SetTrianglesForSubmesh(Ref<Array<int32_t>> indices, int32_t subMesh)
    {
        SetTrianglesForSubmesh(indices, subMesh, true);
    }
    void SetTrianglesForSubmesh(Ref<Array<int32_t>> indices, int32_t subMesh, bool calculateBounds);
    void SetTriangleListForSubmesh(Ref<System::Collections::Generic::List<int32_t>> indices, int32_t subMesh)
    {
        SetTriangleListForSubmesh(indices, subMesh, true);
    }
    void SetTriangleListForSubmesh(Ref<System::Collections::Generic::List<int32_t>> indices, int32_t subMesh,
                                   bool calculateBounds);
    // One index list for the whole mesh: it leaves a single submesh.
    void set_triangles(Ref<Array<int32_t>> indices);
    // A new array; a bad submesh logs and gives an empty one.
    Ref<Array<int32_t>> GetIndices(int32_t subMesh);

    void RecalculateBounds();
    void RecalculateNormals();

    // Texture coordinate set 0 to 3 to its channel; ArgumentException else.
    static int32_t GetUVChannel(int32_t set);
    // 3 for positions and normals, 4 for colours and tangents, 2 for texture
    // coordinates; ArgumentException for another channel.
    static int32_t DefaultDimensionForChannel(int32_t channel);

    static void DescribeClass(ambrel::ClassBuilder<Mesh>& c);

private:
    void PrintErrorCantAccessMesh(int32_t channel);
    void PrintErrorCantAccessMeshForIndices();
    void PrintErrorBadSubmeshIndexTriangles();
    void PrintErrorBadSubmeshIndexIndices();
    bool HasChannel(int32_t channel);
    bool CheckCanAccessSubmesh(int32_t subMesh, bool forTriangles);
    bool CheckCanAccessSubmeshTriangles(int32_t subMesh) { return CheckCanAccessSubmesh(subMesh, true); }
    bool CheckCanAccessSubmeshIndices(int32_t subMesh) { return CheckCanAccessSubmesh(subMesh, false); }
    void SetSizedArrayForChannel(int32_t channel, int32_t format, int32_t dimension, System::Array* values,
                                 int32_t count);
    void SetArrayForChannel(int32_t channel, System::Array* values);
    void SetListForChannel(int32_t channel, int32_t format, int32_t dimension, System::Object* list, int32_t count);
    void SetTrianglesImpl(int32_t subMesh, System::Array* indices, int32_t count, bool calculateBounds);
    System::Array* GetAllocArrayFromChannel(int32_t channel, int32_t format, int32_t dimension);
    Ref<Array<int32_t>> GetIndicesImpl(int32_t subMesh);
    template <typename T>
    Ref<Array<T>> GetChannelArray(int32_t channel, int32_t format, int32_t dimension);
    template <typename T>
    Ref<Array<T>> GetChannelArray(int32_t channel)
    {
        return GetChannelArray<T>(channel, kChannelTypeFloat, DefaultDimensionForChannel(channel));
    }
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
