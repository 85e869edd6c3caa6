#pragma once
// VeltoEngine.UI.VertexHelper: the mesh builder UI graphics fill when they
// rebuild their geometry and mesh effects edit. It holds indexed vertices as
// one list per channel (every way of adding or replacing a vertex writes all
// eight, so the lists always hold one entry per vertex), converts to and from
// a flat triangle stream of UIVertex records, and writes everything into a
// Mesh. Its lists come from the shared list pools and go back there when the
// helper is released; after ReturnLists the helper must not be used.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine::UI
{
class VertexHelper : public System::Object
{
public:
    template <typename T>
    using List = System::Collections::Generic::List<T>;

    // UI meshes use 16-bit indices; the limit keeps a margin below them.
    static constexpr int32_t kMaxVertices = 65000;

    struct StaticFields
    {
        Vector4 defaultTangent;
        Vector3 defaultNormal;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    void Ctor();
    // Takes the lists, then copies the mesh's channels and submesh 0's indices.
    void Ctor(Ref<Mesh> mesh);

    void Clear();
    int32_t VertexCount() { return positions->Count(); }
    void ReadVertex(UIVertex& vertex, int32_t index);
    void WriteVertex(UIVertex vertex, int32_t index);
    void AddVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
    void AddVertex(Vector3 position, Color32 color, Vector2 uv0);
    // The record's uv2 and uv3 are not carried.
    void AddVertex(UIVertex vertex);
    void AddTriangleIndices(int32_t i0, int32_t i1, int32_t i2);
    void AddQuad(Ref<Array<UIVertex>> quad);
    // One record per index, in index order.
    void GetTriangleStream(Ref<List<UIVertex>> stream);
    // Replaces the content with the triangle list's.
    void AddTriangleStream(Ref<List<UIVertex>> stream);
    // 65000 vertices or more raise an argument error and leave the mesh cleared.
    void WriteToMesh(Ref<Mesh> mesh);
    void ReturnLists();

    Ref<List<Vector3>> positions;
    Ref<List<Color32>> colours;
    Ref<List<Vector2>> uv0;
    Ref<List<Vector2>> uv1;
    Ref<List<Vector2>> uv2;
    Ref<List<Vector2>> uv3;
    Ref<List<Vector3>> normals;
    Ref<List<Vector4>> tangents;
    Ref<List<int32_t>> indices;

    static void DescribeClass(ambrel::ClassBuilder<VertexHelper>& c);

private:
    void TakeLists();
};

void DescribeVertexHelperClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
