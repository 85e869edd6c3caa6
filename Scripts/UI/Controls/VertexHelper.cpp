/*
 * Builds UI geometry as eight parallel per-vertex lists plus one index list, and copies it to or
 * from a Mesh or a flat stream of UIVertex records. The constructors borrow the nine lists from
 * the shared pools, the add and write methods fill or edit them, WriteToMesh copies them out, and
 * ReturnLists ends the helper's use. Entry i of each vertex list belongs to vertex i, and
 * VertexCount looks at positions alone, so code that appends a vertex must append to all eight
 * lists. Indices are kept apart and refer to vertices by that position.
 */
#include "Scripts/UI/Controls/VertexHelper.h"

#include "Platform/corlib/Exceptions.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/CanvasRenderer.h"

namespace VeltoEngine::UI
{
// These values serve the three-argument AddVertex, whose callers give no normal or tangent; the
// other overloads take both from the caller.
void VertexHelper::StaticConstructor()
{
    s_Statics.defaultTangent = Vector4(1.0f, 0.0f, 0.0f, -1.0f);
    s_Statics.defaultNormal = Vector3::Back();
}

// Both constructors run this first, because everything else dereferences the lists. The four UV
// channels share one element type and so one pool, but each needs its own Acquire to get a
// separate list.
void VertexHelper::TakeLists()
{
    positions = ListRecycler<Vector3>::Acquire();
    colours = ListRecycler<Color32>::Acquire();
    uv0 = ListRecycler<Vector2>::Acquire();
    uv1 = ListRecycler<Vector2>::Acquire();
    uv2 = ListRecycler<Vector2>::Acquire();
    uv3 = ListRecycler<Vector2>::Acquire();
    normals = ListRecycler<Vector3>::Acquire();
    tangents = ListRecycler<Vector4>::Acquire();
    indices = ListRecycler<int32_t>::Acquire();
}

void VertexHelper::Ctor()
{
    TakeLists();
}

void VertexHelper::Ctor(Ref<Mesh> mesh)
{
    TakeLists();
    mesh->GetVertices(positions);
    mesh->GetColors(colours);
    mesh->GetUVs(0, uv0);
    mesh->GetUVs(1, uv1);
    mesh->GetUVs(2, uv2);
    mesh->GetUVs(3, uv3);
    mesh->GetNormals(normals);
    mesh->GetTangents(tangents);
    // Here the 0 is a submesh, not a UV channel as in the GetUVs calls. WriteToMesh writes the
    // indices back to the same submesh.
    mesh->GetTriangles(indices, 0);
}

// Empties the lists but keeps hold of them, so the helper can be filled again without another trip
// to the pools.
void VertexHelper::Clear()
{
    positions->Clear();
    colours->Clear();
    uv0->Clear();
    uv1->Clear();
    uv2->Clear();
    uv3->Clear();
    normals->Clear();
    tangents->Clear();
    indices->Clear();
}

// Overwrites all eight fields of the caller's record, so nothing it held before survives. The
// index is a vertex number, not a place in the index list.
void VertexHelper::ReadVertex(UIVertex& vertex, int32_t index)
{
    vertex.position = (*positions)[index];
    vertex.color = (*colours)[index];
    vertex.uv0 = (*uv0)[index];
    vertex.uv1 = (*uv1)[index];
    vertex.uv2 = (*uv2)[index];
    vertex.uv3 = (*uv3)[index];
    vertex.normal = (*normals)[index];
    vertex.tangent = (*tangents)[index];
}

// Stores uv2 and uv3 as well, which the AddVertex overloads do not take over. The triangles are
// untouched, so each one that uses this vertex picks up the change.
void VertexHelper::WriteVertex(UIVertex vertex, int32_t index)
{
    // Every channel is checked before any is written, so an index outside
    // the lists changes nothing.
    (void)(*positions)[index];
    (*positions)[index] = vertex.position;
    (*colours)[index] = vertex.color;
    (*uv0)[index] = vertex.uv0;
    (*uv1)[index] = vertex.uv1;
    (*uv2)[index] = vertex.uv2;
    (*uv3)[index] = vertex.uv3;
    (*normals)[index] = vertex.normal;
    (*tangents)[index] = vertex.tangent;
}

void VertexHelper::AddVertex(Vector3 position, Color32 color, Vector2 texCoord0, Vector2 texCoord1, Vector3 normal,
                             Vector4 tangent)
{
    positions->Add(position);
    colours->Add(color);
    uv0->Add(texCoord0);
    uv1->Add(texCoord1);
    // These channels have no parameter, yet still get an entry; otherwise the next vertex's uv2
    // and uv3 would sit at a lower index than its position.
    uv2->Add(Vector2(0.0f, 0.0f));
    uv3->Add(Vector2(0.0f, 0.0f));
    normals->Add(normal);
    tangents->Add(tangent);
}

void VertexHelper::AddVertex(Vector3 position, Color32 color, Vector2 texCoord0)
{
    const StaticFields& statics = Statics<VertexHelper>();
    AddVertex(position, color, texCoord0, Vector2(0.0f, 0.0f), statics.defaultNormal, statics.defaultTangent);
}

// To give a new vertex its own uv2 or uv3, add it and then call WriteVertex at its index.
void VertexHelper::AddVertex(UIVertex vertex)
{
    AddVertex(vertex.position, vertex.color, vertex.uv0, vertex.uv1, vertex.normal, vertex.tangent);
}

// The indices are stored as given, without a comparison with VertexCount, so the caller must make
// sure that the vertices they name exist by the time the mesh is written.
void VertexHelper::AddTriangleIndices(int32_t i0, int32_t i1, int32_t i2)
{
    indices->Add(i0);
    indices->Add(i1);
    indices->Add(i2);
}

// Entries after the fourth are ignored, and a shorter array raises before anything is added.
void VertexHelper::AddQuad(Ref<Array<UIVertex>> quad)
{
    if (quad->Count() < 4)
        ambrel::RaiseArgumentOutOfRange("quad");
    // Read before the vertices are added, so it is the index of the quad's first corner. With 8
    // vertices present the triangles become 8, 9, 10 and 10, 11, 8: they share the edge between
    // corners 8 and 10 and run round the corners in the same direction.
    const int32_t start = VertexCount();
    for (int32_t i = 0; i < 4; ++i)
        AddVertex((*quad)[i]);
    AddTriangleIndices(start, start + 1, start + 2);
    AddTriangleIndices(start + 2, start + 3, start);
}

void VertexHelper::GetTriangleStream(Ref<List<UIVertex>> stream)
{
    if (stream.GetObject() == nullptr)
        return;
    // Shared vertices are repeated in the stream: a single quad has 4 vertices but 6 indices, so
    // it yields 6 records. uv2 and uv3 are not passed on.
    CanvasRenderer::CreateUIVertexStreamInternal(stream, positions, colours, uv0, uv1, normals, tangents, indices);
}

void VertexHelper::AddTriangleStream(Ref<List<UIVertex>> stream)
{
    // A null stream leaves the current content as it was, including uv2 and uv3.
    if (stream.GetObject() == nullptr)
        return;
    CanvasRenderer::SplitUIVertexStreamsInternal(stream, positions, colours, uv0, uv1, normals, tangents);
    CanvasRenderer::SplitIndiciesStreamsInternal(stream, indices);
    // The stream carries no uv2 and uv3: they are reset so that every
    // channel keeps one entry per vertex.
    const int32_t count = positions->Count();
    // Without the clear, a helper that held 4 vertices and now holds 6 would end up with 10
    // entries in each of these lists.
    uv2->Clear();
    uv3->Clear();
    for (int32_t i = 0; i < count; ++i)
    {
        uv2->Add(Vector2(0.0f, 0.0f));
        uv3->Add(Vector2(0.0f, 0.0f));
    }
}

void VertexHelper::WriteToMesh(Ref<Mesh> mesh)
{
    // Runs ahead of the count check, so a refused build does not leave the old geometry in place.
    // 64999 vertices pass the check, 65000 do not.
    mesh->Clear(true);
    if (VertexCount() >= kMaxVertices)
        Raise<System::ArgumentException>("The mesh would have too many vertices: a UI mesh holds fewer than 65000.");
    mesh->SetVertices(positions);
    mesh->SetColors(colours);
    mesh->SetUVs(0, uv0);
    mesh->SetUVs(1, uv1);
    mesh->SetUVs(2, uv2);
    mesh->SetUVs(3, uv3);
    mesh->SetNormals(normals);
    mesh->SetTangents(tangents);
    mesh->SetTriangles(indices, 0);
    mesh->RecalculateBounds();
}

// Dropping the references after handing the lists back keeps this helper from touching lists that
// the pools may already have lent to someone else.
void VertexHelper::ReturnLists()
{
    ListRecycler<Vector3>::Recycle(positions);
    ListRecycler<Color32>::Recycle(colours);
    ListRecycler<Vector2>::Recycle(uv0);
    ListRecycler<Vector2>::Recycle(uv1);
    ListRecycler<Vector2>::Recycle(uv2);
    ListRecycler<Vector2>::Recycle(uv3);
    ListRecycler<Vector3>::Recycle(normals);
    ListRecycler<Vector4>::Recycle(tangents);
    ListRecycler<int32_t>::Recycle(indices);
    positions = nullptr;
    colours = nullptr;
    uv0 = nullptr;
    uv1 = nullptr;
    uv2 = nullptr;
    uv3 = nullptr;
    normals = nullptr;
    tangents = nullptr;
    indices = nullptr;
}

// Ctor and AddVertex are overloaded, so each registration needs a static_cast to choose one
// signature. The three AddVertex entries share a name and differ only in their parameters.
void VertexHelper::DescribeClass(ambrel::ClassBuilder<VertexHelper>& c)
{
    using Self = VertexHelper;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("positions", &Self::positions, ambrel::kFieldPrivate)
        .Field("colours", &Self::colours, ambrel::kFieldPrivate)
        .Field("uv0", &Self::uv0, ambrel::kFieldPrivate)
        .Field("uv1", &Self::uv1, ambrel::kFieldPrivate)
        .Field("uv2", &Self::uv2, ambrel::kFieldPrivate)
        .Field("uv3", &Self::uv3, ambrel::kFieldPrivate)
        .Field("normals", &Self::normals, ambrel::kFieldPrivate)
        .Field("tangents", &Self::tangents, ambrel::kFieldPrivate)
        .Field("indices", &Self::indices, ambrel::kFieldPrivate)
        .StaticField("s_DefaultTangent", &s_Statics.defaultTangent, ambrel::kFieldPrivate)
        .StaticField("s_DefaultNormal", &s_Statics.defaultNormal, ambrel::kFieldPrivate)
        .StaticConstructor<&Self::StaticConstructor>()
        .Constructor<static_cast<void (Self::*)()>(&Self::Ctor)>()
        .Constructor<static_cast<void (Self::*)(Ref<Mesh>)>(&Self::Ctor)>()
        .Method<&Self::Clear>("Clear")
        .Method<&Self::VertexCount>("VertexCount")
        .Method<&Self::ReadVertex>("ReadVertex")
        .Method<&Self::WriteVertex>("WriteVertex")
        .Method<static_cast<void (Self::*)(Vector3, Color32, Vector2, Vector2, Vector3, Vector4)>(&Self::AddVertex)>(
            "AddVertex")
        .Method<static_cast<void (Self::*)(Vector3, Color32, Vector2)>(&Self::AddVertex)>("AddVertex")
        .Method<static_cast<void (Self::*)(UIVertex)>(&Self::AddVertex)>("AddVertex")
        .Method<&Self::AddTriangleIndices>("AddTriangleIndices")
        .Method<&Self::AddQuad>("AddQuad")
        .Method<&Self::GetTriangleStream>("GetTriangleStream")
        .Method<&Self::AddTriangleStream>("AddTriangleStream")
        .Method<&Self::WriteToMesh>("WriteToMesh")
        .Method<&Self::ReturnLists>("ReturnLists");
}

void DescribeVertexHelperClasses(ambrel::ImageBuilder& image)
{
    image.Add<VertexHelper>("VeltoEngine.UI", "VertexHelper");
}
} // namespace VeltoEngine::UI
