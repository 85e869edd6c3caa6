/*
 * Moves vertex and index data between script arrays or lists and the engine's mesh. Vertex writes
 * end in SetSizedArrayForChannel and vertex reads in GetChannelArray, both of which ask
 * get_canAccess first and report an error through the engine instead of raising when access is
 * denied. Index data passes a similar check that also covers the submesh number. The public list
 * methods add argument checks that do raise, then use the same inner paths. MeshFilter only
 * forwards its mesh property.
 */
#include "Scripts/VeltoEngine/Mesh.h"

#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine
{
namespace
{
using System::Collections::Generic::List;

// A null list counts as empty, so the inner list setters can take null without dereferencing it.
template <typename T>
int32_t MeshListCount(const Ref<List<T>>& list)
{
    return list.GetObject() != nullptr ? list->Count() : 0;
}

int32_t MeshArrayLength(System::Array* values)
{
    return values != nullptr ? static_cast<int32_t>(values->Length()) : 0;
}

// Raises for a null list under the given parameter name. The public list methods call it before
// any mesh work, so a null argument leaves the mesh unchanged.
template <typename T>
void MeshRequireList(const Ref<List<T>>& list, const char* name)
{
    if (list.GetObject() == nullptr)
        ambrel::RaiseArgumentNull(name);
}

template <typename T>
void MeshCopyIntoList(const Ref<Array<T>>& values, const Ref<List<T>>& list)
{
    // The caller's list is emptied before the null test, so old contents never survive, even when
    // there is nothing to copy.
    list->Clear();
    if (values.GetObject() == nullptr)
        return;
    const int32_t count = values->Count();
    // Growing once up front avoids repeated reallocation in the Add loop. Capacity is never
    // reduced, so a list reused every frame keeps its storage.
    if (list->get_Capacity() < count)
        list->set_Capacity(count);
    for (int32_t i = 0; i < count; ++i)
        list->Add((*values)[i]);
}

// Guards the public UV methods, raising an out-of-range exception under the name "channel".
// GetUVChannel has its own check with a different exception type, which these callers do not
// reach.
void MeshCheckUVSet(int32_t set)
{
    if (set < 0 || set > 3)
        ambrel::RaiseArgumentOutOfRange("channel");
}
} // namespace

void Mesh::Ctor()
{
    // The base part is constructed before the native creates its mesh for this object.
    Object::Ctor();
    static InternalCall<void(Object*)> s_Call("VeltoEngine.Mesh::Internal_Create(VeltoEngine.Mesh)");
    s_Call(this);
}

void Mesh::Clear(bool keepVertexLayout)
{
    static InternalCall<void(Object*, int32_t)> s_Call("VeltoEngine.Mesh::Clear(System.Boolean)");
    s_Call(this, keepVertexLayout ? 1 : 0);
}

bool Mesh::get_canAccess()
{
    static InternalCall<int32_t(Object*)> s_Call("VeltoEngine.Mesh::get_canAccess()");
    return s_Call(this) != 0;
}

// Reports the refused access through the engine and returns normally, so callers must themselves
// skip the work or supply an empty result.
void Mesh::PrintErrorCantAccessMesh(int32_t channel)
{
    static InternalCall<void(Object*, int32_t)> s_Call(
        "VeltoEngine.Mesh::PrintErrorCantAccessMesh(VeltoEngine.Mesh/InternalShaderChannel)");
    s_Call(this, channel);
}

void Mesh::PrintErrorCantAccessMeshForIndices()
{
    static InternalCall<void(Object*)> s_Call("VeltoEngine.Mesh::PrintErrorCantAccessMeshForIndices()");
    s_Call(this);
}

void Mesh::PrintErrorBadSubmeshIndexTriangles()
{
    static InternalCall<void(Object*)> s_Call("VeltoEngine.Mesh::PrintErrorBadSubmeshIndexTriangles()");
    s_Call(this);
}

void Mesh::PrintErrorBadSubmeshIndexIndices()
{
    static InternalCall<void(Object*)> s_Call("VeltoEngine.Mesh::PrintErrorBadSubmeshIndexIndices()");
    s_Call(this);
}

bool Mesh::HasChannel(int32_t channel)
{
    static InternalCall<int32_t(Object*, int32_t)> s_Call(
        "VeltoEngine.Mesh::HasChannel(VeltoEngine.Mesh/InternalShaderChannel)");
    return s_Call(this, channel) != 0;
}

int32_t Mesh::GetUVChannel(int32_t set)
{
    // The unsigned cast covers both ends in one comparison: -1 becomes 4294967295 and fails like 4
    // does. Sets 0 to 3 then map to consecutive channels, which requires the four texture
    // coordinate constants to stay in sequence.
    if (static_cast<uint32_t>(set) >= 4u)
        ambrel::RaiseCorlibException("System", "ArgumentException",
                                     "The texture coordinate set must be 0 to 3.\nParameter name: uvIndex");
    return set + kChannelTexCoord0;
}

// Number of floats per vertex for the array setters: 3 for positions and normals, 4 for colours
// and tangents, 2 for texture coordinates. A new channel needs a case here, otherwise it raises.
int32_t Mesh::DefaultDimensionForChannel(int32_t channel)
{
    switch (channel)
    {
    case kChannelVertex:
    case kChannelNormal:
        return 3;
    case kChannelColor:
    case kChannelTangent:
        return 4;
    case kChannelTexCoord0:
    case kChannelTexCoord1:
    case kChannelTexCoord2:
    case kChannelTexCoord3:
        return 2;
    default:
        ambrel::RaiseCorlibException("System", "ArgumentException",
                                     "The channel is not a vertex channel.\nParameter name: channel");
    }
}

// The common end of every vertex write. The count is passed separately from the array because a
// list's backing array can hold spare elements past the end of the data.
void Mesh::SetSizedArrayForChannel(int32_t channel, int32_t format, int32_t dimension, System::Array* values,
                                   int32_t count)
{
    static InternalCall<void(Object*, int32_t, int32_t, int32_t, System::Array*, int32_t)> s_Call(
        "VeltoEngine.Mesh::SetArrayForChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
        "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32,System.Array,System.Int32)");
    if (get_canAccess())
        s_Call(this, channel, format, dimension, values, count);
    else
        PrintErrorCantAccessMesh(channel);
}

void Mesh::SetArrayForChannel(int32_t channel, System::Array* values)
{
    // Plain arrays are sent as floats with the channel's default dimension and their full length.
    // A null array goes through with a count of 0.
    SetSizedArrayForChannel(channel, kChannelTypeFloat, DefaultDimensionForChannel(channel), values,
                            MeshArrayLength(values));
}

void Mesh::SetListForChannel(int32_t channel, int32_t format, int32_t dimension, System::Object* list, int32_t count)
{
    // Gets the list's internal array from the engine, so no elements are copied on the script
    // side.
    static InternalCall<System::Array*(System::Object*)> s_Extract(
        "VeltoEngine.Mesh::ExtractArrayFromList(System.Object)");
    // The backing array may be longer than the list: the list's count is
    // what is set, never the array's length.
    SetSizedArrayForChannel(channel, format, dimension, s_Extract(list), count);
}

// Calls the native without checking access or whether the channel exists. GetChannelArray does
// both first and is the way to reach it.
System::Array* Mesh::GetAllocArrayFromChannel(int32_t channel, int32_t format, int32_t dimension)
{
    static InternalCall<System::Array*(Object*, int32_t, int32_t, int32_t)> s_Call(
        "VeltoEngine.Mesh::GetAllocArrayFromChannelImpl(VeltoEngine.Mesh/InternalShaderChannel,"
        "VeltoEngine.Mesh/InternalVertexChannelType,System.Int32)");
    return s_Call(this, channel, format, dimension);
}

// Reads one channel as a typed array. T must match the format and dimension passed, since the
// native builds the array from those and the result is then cast to Array<T>.
template <typename T>
Ref<Array<T>> Mesh::GetChannelArray(int32_t channel, int32_t format, int32_t dimension)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessMesh(channel);
        // A refused read gives a zero-length array rather than null, so callers can loop over the
        // result without a test. An absent channel gives the same but logs nothing.
        return Ref<Array<T>>(Array<T>::New(0));
    }
    if (!HasChannel(channel))
        return Ref<Array<T>>(Array<T>::New(0));
    return Cast<Array<T>>(Ref<System::Array>(GetAllocArrayFromChannel(channel, format, dimension)));
}

void Mesh::set_vertices(Ref<Array<Vector3>> positions)
{
    SetArrayForChannel(kChannelVertex, positions.Get());
}

void Mesh::set_normals(Ref<Array<Vector3>> normals)
{
    SetArrayForChannel(kChannelNormal, normals.Get());
}

void Mesh::set_uv(Ref<Array<Vector2>> uvs)
{
    SetArrayForChannel(kChannelTexCoord0, uvs.Get());
}

void Mesh::set_uv2(Ref<Array<Vector2>> uvs)
{
    SetArrayForChannel(kChannelTexCoord1, uvs.Get());
}

void Mesh::set_colors(Ref<Array<Color>> colors)
{
    // Colours set this way travel as four floats each; SetColor32List is the route for the packed
    // form.
    SetArrayForChannel(kChannelColor, colors.Get());
}

Ref<Array<Vector3>> Mesh::get_vertices()
{
    return GetChannelArray<Vector3>(kChannelVertex);
}

Ref<Array<Vector3>> Mesh::get_normals()
{
    return GetChannelArray<Vector3>(kChannelNormal);
}

Ref<Array<Vector4>> Mesh::get_tangents()
{
    return GetChannelArray<Vector4>(kChannelTangent);
}

Ref<Array<Vector2>> Mesh::get_uv()
{
    return GetChannelArray<Vector2>(kChannelTexCoord0);
}

Ref<Array<Vector2>> Mesh::get_uv2()
{
    return GetChannelArray<Vector2>(kChannelTexCoord1);
}

Ref<Array<Vector2>> Mesh::get_uv3()
{
    return GetChannelArray<Vector2>(kChannelTexCoord2);
}

Ref<Array<Vector2>> Mesh::get_uv4()
{
    return GetChannelArray<Vector2>(kChannelTexCoord3);
}

Ref<Array<Color>> Mesh::get_colors()
{
    return GetChannelArray<Color>(kChannelColor);
}

Ref<Array<Color32>> Mesh::get_colors32()
{
    // A Color32 is passed as a single packed unit, hence dimension 1 with the colour format. The
    // default for this channel is 4 floats and would not match the element type.
    return GetChannelArray<Color32>(kChannelColor, kChannelTypeColor, 1);
}

void Mesh::SetVertexList(Ref<List<Vector3>> positions)
{
    // Passes the object and its count separately. A null list becomes a null object with count 0,
    // and it is the public SetVertices that rejects null.
    SetListForChannel(kChannelVertex, kChannelTypeFloat, 3, positions.GetObject(), MeshListCount(positions));
}

void Mesh::SetNormalList(Ref<List<Vector3>> normals)
{
    SetListForChannel(kChannelNormal, kChannelTypeFloat, 3, normals.GetObject(), MeshListCount(normals));
}

void Mesh::SetTangentList(Ref<List<Vector4>> tangents)
{
    SetListForChannel(kChannelTangent, kChannelTypeFloat, 4, tangents.GetObject(), MeshListCount(tangents));
}

void Mesh::SetColor32List(Ref<List<Color32>> colors)
{
    SetListForChannel(kChannelColor, kChannelTypeColor, 1, colors.GetObject(), MeshListCount(colors));
}

void Mesh::SetUVList(int32_t set, Ref<List<Vector2>> uvs)
{
    // Logs and returns for a bad set, so GetUVChannel below cannot raise. SetUVs raises for the
    // same input before it gets here.
    if (set < 0 || set > 3)
    {
        Debug::LogAsError(Ref<System::Object>(System::String::New("The uv index is invalid (must be in [0..3])")));
        return;
    }
    SetListForChannel(GetUVChannel(set), kChannelTypeFloat, 2, uvs.GetObject(), MeshListCount(uvs));
}

void Mesh::SetVertices(Ref<List<Vector3>> positions)
{
    MeshRequireList(positions, "values");
    SetVertexList(positions);
}

void Mesh::SetNormals(Ref<List<Vector3>> normals)
{
    MeshRequireList(normals, "values");
    SetNormalList(normals);
}

void Mesh::SetTangents(Ref<List<Vector4>> tangents)
{
    MeshRequireList(tangents, "values");
    SetTangentList(tangents);
}

void Mesh::SetColors(Ref<List<Color32>> colors)
{
    MeshRequireList(colors, "values");
    SetColor32List(colors);
}

void Mesh::SetUVs(int32_t channel, Ref<List<Vector2>> uvs)
{
    // The channel is checked before the list, so a call with both wrong reports the channel.
    MeshCheckUVSet(channel);
    MeshRequireList(uvs, "values");
    SetUVList(channel, uvs);
}

void Mesh::SetTriangles(Ref<List<int32_t>> triangles, int32_t subMesh)
{
    MeshRequireList(triangles, "triangles");
    // Leaves the bounds argument at its declared default. A bad submesh number is reported by the
    // inner check and does not raise.
    SetTriangleListForSubmesh(triangles, subMesh);
}

void Mesh::GetVertices(Ref<List<Vector3>> positions)
{
    MeshRequireList(positions, "values");
    // Reads the whole channel into a new array and then copies it into the list, so each call
    // still allocates. If the mesh cannot be read, the array is empty and the list ends up empty
    // too.
    MeshCopyIntoList(get_vertices(), positions);
}

void Mesh::GetNormals(Ref<List<Vector3>> normals)
{
    MeshRequireList(normals, "values");
    MeshCopyIntoList(get_normals(), normals);
}

void Mesh::GetTangents(Ref<List<Vector4>> tangents)
{
    MeshRequireList(tangents, "values");
    MeshCopyIntoList(get_tangents(), tangents);
}

void Mesh::GetColors(Ref<List<Color32>> colors)
{
    MeshRequireList(colors, "values");
    // Goes through get_colors32 because the list holds packed colours; get_colors would return
    // float colours of another type.
    MeshCopyIntoList(get_colors32(), colors);
}

void Mesh::GetUVs(int32_t channel, Ref<List<Vector2>> uvs)
{
    MeshCheckUVSet(channel);
    MeshRequireList(uvs, "values");
    // Calls the channel reader directly, since the set is chosen at run time and the uv getters
    // are each tied to one. Channel 2 reads the same data as get_uv3.
    MeshCopyIntoList(GetChannelArray<Vector2>(GetUVChannel(channel)), uvs);
}

void Mesh::GetTriangles(Ref<List<int32_t>> triangles, int32_t subMesh)
{
    MeshRequireList(triangles, "triangles");
    // GetIndices gives an empty array for a refused mesh or a bad submesh, so in those cases the
    // list is cleared and an error is logged.
    MeshCopyIntoList(GetIndices(subMesh), triangles);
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

// Decides whether index data of one submesh may be touched, and logs the reason when not. Access
// is tested first, so an unreadable mesh gives only that error. With 2 submeshes, 0 and 1 pass
// while -1 and 2 fail.
bool Mesh::CheckCanAccessSubmesh(int32_t subMesh, bool forTriangles)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessMeshForIndices();
        return false;
    }
    if (subMesh >= 0 && subMesh < get_subMeshCount())
        return true;
    // The flag changes only which message is logged, for triangles or for indices; the result is
    // false either way.
    if (forTriangles)
        PrintErrorBadSubmeshIndexTriangles();
    else
        PrintErrorBadSubmeshIndexIndices();
    return false;
}

// Performs no checks of its own, so callers must test access first. The native's int32_t result is
// discarded, and the flag is widened to an integer for the call.
void Mesh::SetTrianglesImpl(int32_t subMesh, System::Array* indices, int32_t count, bool calculateBounds)
{
    static InternalCall<int32_t(Object*, int32_t, System::Array*, int32_t, int32_t)> s_Call(
        "VeltoEngine.Mesh::SetTrianglesImpl(System.Int32,System.Array,System.Int32,System.Boolean)");
    s_Call(this, subMesh, indices, count, calculateBounds ? 1 : 0);
}

// Replaces one submesh's triangles from an array. After a failed check nothing is written, and a
// null array is sent with a count of 0.
void Mesh::SetTrianglesForSubmesh(Ref<Array<int32_t>> indices, int32_t subMesh, bool calculateBounds)
{
    if (CheckCanAccessSubmeshTriangles(subMesh))
        SetTrianglesImpl(subMesh, indices.Get(), MeshArrayLength(indices.Get()), calculateBounds);
}

void Mesh::SetTriangleListForSubmesh(Ref<List<int32_t>> indices, int32_t subMesh, bool calculateBounds)
{
    static InternalCall<System::Array*(System::Object*)> s_Extract(
        "VeltoEngine.Mesh::ExtractArrayFromList(System.Object)");
    // The backing array is fetched only once the check has passed. The list's own count goes with
    // it: a list of 6 indices in an array of 8 sends 6.
    if (CheckCanAccessSubmeshTriangles(subMesh))
        SetTrianglesImpl(subMesh, s_Extract(indices.GetObject()), MeshListCount(indices), calculateBounds);
}

// Tests access alone instead of using CheckCanAccessSubmesh, whose range test would reject -1.
// Bounds are always recalculated on this path.
void Mesh::set_triangles(Ref<Array<int32_t>> indices)
{
    // -1 is the whole mesh: the native makes it the one submesh 0.
    if (get_canAccess())
        SetTrianglesImpl(-1, indices.Get(), MeshArrayLength(indices.Get()), true);
    else
        PrintErrorCantAccessMeshForIndices();
}

Ref<Array<int32_t>> Mesh::GetIndicesImpl(int32_t subMesh)
{
    static InternalCall<System::Array*(Object*, int32_t)> s_Call("VeltoEngine.Mesh::GetIndicesImpl(System.Int32)");
    // The native returns an untyped array, so it is cast to an int array here. Submesh validation
    // is left to GetIndices.
    return Cast<Array<int32_t>>(Ref<System::Array>(s_Call(this, subMesh)));
}

Ref<Array<int32_t>> Mesh::GetIndices(int32_t subMesh)
{
    if (CheckCanAccessSubmeshIndices(subMesh))
        return GetIndicesImpl(subMesh);
    // A failed check yields an empty array, never null, and the reason has already been logged.
    return Ref<Array<int32_t>>(Array<int32_t>::New(0));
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
    // Mesh derives from Object, while MeshFilter below derives from Component. These parents must
    // match the C++ base classes.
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

// Registers both classes in the image under the names scripts refer to them by.
void DescribeMeshClasses(ambrel::ImageBuilder& image)
{
    image.Add<Mesh>("VeltoEngine", "Mesh");
    image.Add<MeshFilter>("VeltoEngine", "MeshFilter");
}
} // namespace VeltoEngine
