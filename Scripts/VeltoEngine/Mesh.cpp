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
    // Float colours (type 0); the count is the whole array.
    static InternalCall<void(Object*, int32_t, int32_t, int32_t, System::Array*, int32_t)> s_Call(
        "VeltoEngine.Mesh::SetArrayForChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
        "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32,System.Array,System.Int32)");
    const int32_t count = values != nullptr ? static_cast<int32_t>(values->Length()) : 0;
    s_Call(this, channel, 0, dimension, values, count);
}

System::Array* Mesh::GetChannel(int32_t channel, int32_t dimension)
{
    static InternalCall<System::Array*(Object*, int32_t, int32_t, int32_t)> s_Call(
        "VeltoEngine.Mesh::GetAllocArrayFromChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
        "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32)");
    return s_Call(this, channel, 0, dimension);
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
