#include "Scripts/VeltoEngine/Mesh.h"

namespace VeltoEngine
{
namespace
{
// The engine's channel numbers as the mesh natives take them.
constexpr int32_t kMeshChannelVertices = 0;
constexpr int32_t kMeshChannelNormals = 1;
constexpr int32_t kMeshChannelColors = 2;
constexpr int32_t kMeshChannelUV = 3;
constexpr int32_t kMeshChannelUV2 = 4;
constexpr int32_t kMeshChannelTangents = 7;
// Colour element types: float colours, 4-byte colours.
constexpr int32_t kMeshColorFloat = 0;
constexpr int32_t kMeshColorBytes = 1;

template <typename T>
Ref<Array<T>> MeshChannelArray(System::Array* values)
{
    if (values == nullptr)
        return Ref<Array<T>>(Array<T>::New(0));
    return Ref<Array<T>>::FromObject(values);
}
} // namespace

void Mesh::Ctor()
{
    Object::Ctor();
    static InternalCall<void(Object*)> s_Call("VeltoEngine.Mesh::Internal_Create(VeltoEngine.Mesh)");
    s_Call(this);
}

void Mesh::Clear(bool keepVertexLayout)
{
    static InternalCall<void(Object*, int32_t)> s_Call("VeltoEngine.Mesh::Clear(System.Boolean)");
    s_Call(this, keepVertexLayout ? 1 : 0);
}

void Mesh::SetChannel(int32_t channel, int32_t dimension, System::Array* values)
{
    // Float colours; the count is the whole array.
    const int32_t count = values != nullptr ? static_cast<int32_t>(values->Length()) : 0;
    SetChannelCounted(channel, kMeshColorFloat, dimension, values, count);
}

void Mesh::SetChannelCounted(int32_t channel, int32_t type, int32_t dimension, System::Array* values, int32_t count)
{
    static InternalCall<void(Object*, int32_t, int32_t, int32_t, System::Array*, int32_t)> s_Call(
        "VeltoEngine.Mesh::SetArrayForChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
        "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32,System.Array,System.Int32)");
    s_Call(this, channel, type, dimension, values, count);
}

System::Array* Mesh::GetChannel(int32_t channel, int32_t dimension)
{
    return GetChannelOfType(channel, kMeshColorFloat, dimension);
}

System::Array* Mesh::GetChannelOfType(int32_t channel, int32_t type, int32_t dimension)
{
    static InternalCall<System::Array*(Object*, int32_t, int32_t, int32_t)> s_Call(
        "VeltoEngine.Mesh::GetAllocArrayFromChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
        "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32)");
    return s_Call(this, channel, type, dimension);
}

namespace
{
template <typename T>
void MeshSetFromList(Mesh& mesh, void (Mesh::*set)(int32_t, int32_t, int32_t, System::Array*, int32_t), int32_t channel,
                     int32_t type, int32_t dimension, const Ref<System::Collections::Generic::List<T>>& list)
{
    if (list.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("values");
    (mesh.*set)(channel, type, dimension, list->_items.Get(), list->Count());
}

template <typename T>
void MeshCopyIntoList(System::Array* values, const Ref<System::Collections::Generic::List<T>>& list)
{
    if (list.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("values");
    list->Clear();
    if (values == nullptr)
        return;
    Ref<Array<T>> typed = Ref<Array<T>>::FromObject(values);
    const int32_t count = typed->Count();
    if (list->get_Capacity() < count)
        list->set_Capacity(count);
    for (int32_t i = 0; i < count; ++i)
        list->Add((*typed)[i]);
}

void MeshCheckUVChannel(int32_t channel)
{
    if (channel < 0 || channel > 3)
        ambrel::RaiseArgumentOutOfRange("channel");
}
} // namespace

void Mesh::SetVertices(Ref<System::Collections::Generic::List<Vector3>> positions)
{
    MeshSetFromList(*this, &Mesh::SetChannelCounted, kMeshChannelVertices, kMeshColorFloat, 3, positions);
}

void Mesh::SetNormals(Ref<System::Collections::Generic::List<Vector3>> normals)
{
    MeshSetFromList(*this, &Mesh::SetChannelCounted, kMeshChannelNormals, kMeshColorFloat, 3, normals);
}

void Mesh::SetTangents(Ref<System::Collections::Generic::List<Vector4>> tangents)
{
    MeshSetFromList(*this, &Mesh::SetChannelCounted, kMeshChannelTangents, kMeshColorFloat, 4, tangents);
}

void Mesh::SetColors(Ref<System::Collections::Generic::List<Color32>> colors)
{
    MeshSetFromList(*this, &Mesh::SetChannelCounted, kMeshChannelColors, kMeshColorBytes, 4, colors);
}

void Mesh::SetUVs(int32_t channel, Ref<System::Collections::Generic::List<Vector2>> uvs)
{
    MeshCheckUVChannel(channel);
    MeshSetFromList(*this, &Mesh::SetChannelCounted, kMeshChannelUV + channel, kMeshColorFloat, 2, uvs);
}

void Mesh::SetTriangles(Ref<System::Collections::Generic::List<int32_t>> triangles, int32_t subMesh)
{
    if (triangles.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("triangles");
    static InternalCall<int32_t(Object*, int32_t, System::Array*, int32_t, int32_t)> s_Call(
        "VeltoEngine.Mesh::SetTrianglesImpl(System.Int32,System.Array,System.Int32,System.Boolean)");
    s_Call(this, subMesh, triangles->_items.Get(), triangles->Count(), 1);
}

void Mesh::GetVertices(Ref<System::Collections::Generic::List<Vector3>> positions)
{
    MeshCopyIntoList(GetChannelOfType(kMeshChannelVertices, kMeshColorFloat, 3), positions);
}

void Mesh::GetNormals(Ref<System::Collections::Generic::List<Vector3>> normals)
{
    MeshCopyIntoList(GetChannelOfType(kMeshChannelNormals, kMeshColorFloat, 3), normals);
}

void Mesh::GetTangents(Ref<System::Collections::Generic::List<Vector4>> tangents)
{
    MeshCopyIntoList(GetChannelOfType(kMeshChannelTangents, kMeshColorFloat, 4), tangents);
}

void Mesh::GetColors(Ref<System::Collections::Generic::List<Color32>> colors)
{
    MeshCopyIntoList(GetChannelOfType(kMeshChannelColors, kMeshColorBytes, 4), colors);
}

void Mesh::GetUVs(int32_t channel, Ref<System::Collections::Generic::List<Vector2>> uvs)
{
    MeshCheckUVChannel(channel);
    MeshCopyIntoList(GetChannelOfType(kMeshChannelUV + channel, kMeshColorFloat, 2), uvs);
}

void Mesh::GetTriangles(Ref<System::Collections::Generic::List<int32_t>> triangles, int32_t subMesh)
{
    static InternalCall<System::Array*(Object*, int32_t)> s_Call("VeltoEngine.Mesh::GetIndicesImpl(System.Int32)");
    if (triangles.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("triangles");
    // An invalid submesh is not the caller's fault here: it simply has no
    // indices (the engine's check logs it).
    if (subMesh < 0 || subMesh >= get_subMeshCount())
    {
        triangles->Clear();
        return;
    }
    MeshCopyIntoList(s_Call(this, subMesh), triangles);
}

void Mesh::set_vertices(Ref<Array<Vector3>> positions)
{
    SetChannel(kMeshChannelVertices, 3, positions.Get());
}

void Mesh::set_normals(Ref<Array<Vector3>> normals)
{
    SetChannel(kMeshChannelNormals, 3, normals.Get());
}

void Mesh::set_uv(Ref<Array<Vector2>> uvs)
{
    SetChannel(kMeshChannelUV, 2, uvs.Get());
}

void Mesh::set_uv2(Ref<Array<Vector2>> uvs)
{
    SetChannel(kMeshChannelUV2, 2, uvs.Get());
}

void Mesh::set_colors(Ref<Array<Color>> colors)
{
    SetChannel(kMeshChannelColors, 4, colors.Get());
}

Ref<Array<Vector3>> Mesh::get_vertices()
{
    return MeshChannelArray<Vector3>(GetChannel(kMeshChannelVertices, 3));
}

Ref<Array<Vector3>> Mesh::get_normals()
{
    return MeshChannelArray<Vector3>(GetChannel(kMeshChannelNormals, 3));
}

Ref<Array<Vector2>> Mesh::get_uv()
{
    return MeshChannelArray<Vector2>(GetChannel(kMeshChannelUV, 2));
}

Ref<Array<Vector2>> Mesh::get_uv2()
{
    return MeshChannelArray<Vector2>(GetChannel(kMeshChannelUV2, 2));
}

Ref<Array<Color>> Mesh::get_colors()
{
    return MeshChannelArray<Color>(GetChannel(kMeshChannelColors, 4));
}

int32_t Mesh::get_subMeshCount()
{
    static InternalCall<int32_t(Object*)> s_Call("VeltoEngine.Mesh::get_subMeshCount()");
    return s_Call(this);
}

void Mesh::set_subMeshCount(int32_t count)
{
    static InternalCall<void(Object*, int32_t)> s_Call("VeltoEngine.Mesh::set_subMeshCount(System.Int32)");
    s_Call(this, count);
}

void Mesh::SetTrianglesForSubmesh(Ref<Array<int32_t>> indices, int32_t subMesh)
{
    static InternalCall<int32_t(Object*, int32_t, System::Array*, int32_t, int32_t)> s_Call(
        "VeltoEngine.Mesh::SetTrianglesImpl(System.Int32,System.Array,System.Int32,System.Boolean)");
    const int32_t count = indices.Get() != nullptr ? indices->Count() : 0;
    s_Call(this, subMesh, indices.Get(), count, 1);
}

Ref<Array<int32_t>> Mesh::GetIndices(int32_t subMesh)
{
    static InternalCall<System::Array*(Object*, int32_t)> s_Call("VeltoEngine.Mesh::GetIndicesImpl(System.Int32)");
    return MeshChannelArray<int32_t>(s_Call(this, subMesh));
}

void Mesh::RecalculateBounds()
{
    static InternalCall<void(Object*)> s_Call("VeltoEngine.Mesh::RecalculateBounds()");
    s_Call(this);
}

void Mesh::RecalculateNormals()
{
    static InternalCall<void(Object*)> s_Call("VeltoEngine.Mesh::RecalculateNormals()");
    s_Call(this);
}

void Mesh::DescribeClass(ambrel::ClassBuilder<Mesh>& c)
{
    c.Parent<Object>().Flags(ambrel::kTypeAttrSealed);
}

Ref<Mesh> MeshFilter::get_mesh()
{
    static InternalCall<Mesh*(MeshFilter*)> s_Call("VeltoEngine.MeshFilter::get_mesh()");
    return s_Call(this);
}

void MeshFilter::set_mesh(Ref<Mesh> mesh)
{
    static InternalCall<void(MeshFilter*, Mesh*)> s_Call("VeltoEngine.MeshFilter::set_mesh(VeltoEngine.Mesh)");
    s_Call(this, mesh.Get());
}

void MeshFilter::DescribeClass(ambrel::ClassBuilder<MeshFilter>& c)
{
    c.Parent<Component>().Flags(ambrel::kTypeAttrSealed);
}

void DescribeMeshClasses(ambrel::ImageBuilder& image)
{
    image.Add<Mesh>("VeltoEngine", "Mesh");
    image.Add<MeshFilter>("VeltoEngine", "MeshFilter");
}
} // namespace VeltoEngine
