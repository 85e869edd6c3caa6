/*
 * Turns loosely typed script arguments, such as a channel number, an element type, a dimension and
 * an untyped array, into typed calls on a Mesh, and copies mesh data back out into plain arrays.
 * ChannelElementSize and SetArrayForChannel branch over the same channels and have to stay in
 * step, because one gives the byte size of the elements the other reads. No state is kept between
 * calls; all of it lives in the mesh passed in. The two recalculation calls test readability here,
 * while the array and index calls do not, so a caller that tests it reports through the PrintError
 * functions.
 */
#include "Runtime/graphics/mesh/MeshScripting.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"

namespace
{
// A null mesh is accepted and appears in the message with an empty name.
void MeshScriptingCantAccess(const Mesh* mesh, const char* what)
{
    EngineLogFormat(
        __FILE__, __LINE__, kLogModeError,
        "Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)",
        what, mesh != nullptr ? mesh->GetName() : "");
}

void MeshScriptingErrorWithID(const Mesh* mesh, const char* message)
{
    // The file and line logged are those of this helper, not of its caller; the instance ID, or 0
    // for a null mesh, is what ties the message to an object.
    EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, mesh != nullptr ? mesh->GetInstanceID() : 0);
}
} // namespace

// bind runs once, inside this call, so userData has to outlive the call only if bind keeps the
// pointer. Returns null, without calling bind, when no object could be produced.
Mesh* MeshScripting::CreateMesh(void (*bind)(Mesh& mesh, void* userData), void* userData)
{
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    if (bind != nullptr)
        bind(*mesh, userData);
    mesh->OnLoaded(4);
    return mesh;
}

const char* MeshScripting::ChannelName(int32_t channel)
{
    // The order has to follow the channel numbering: index 3 is "uv" and index 7 is "tangents".
    static const char* const kNames[kChannelCount] = {"vertices", "normals", "colors", "uv",
                                                      "uv2",      "uv3",     "uv4",    "tangents"};
    return channel >= 0 && channel < kChannelCount ? kNames[channel] : "";
}

uint32_t MeshScripting::ChannelElementSize(int32_t channel, int32_t type, int32_t dimension)
{
    switch (channel)
    {
    case kChannelPosition:
    case kChannelNormal:
        return sizeof(Vector3f);
    case kChannelColor:
        return type != 0 ? sizeof(ColorRGBA32) : sizeof(ColorRGBAf);
    case kChannelTexCoord0:
    case kChannelTexCoord1:
    case kChannelTexCoord2:
    case kChannelTexCoord3:
        // A dimension of 3 gives 12 bytes; 1 or 5 gives 0, matching the dimensions
        // SetArrayForChannel ignores.
        return dimension >= 2 && dimension <= 4 ? static_cast<uint32_t>(sizeof(float) * dimension) : 0u;
    case kChannelTangent:
        return sizeof(Vector4f);
    default:
        return 0;
    }
}

void MeshScripting::PrintErrorCantAccessMesh(const Mesh* mesh, int32_t channel)
{
    MeshScriptingCantAccess(mesh, ChannelName(channel));
}

void MeshScripting::PrintErrorCantAccessMeshForIndices(const Mesh* mesh)
{
    MeshScriptingCantAccess(mesh, "triangles/indices");
}

void MeshScripting::PrintErrorBadSubmeshIndexTriangles(const Mesh* mesh)
{
    MeshScriptingErrorWithID(mesh, "Failed getting triangles. Submesh index is out of bounds.");
}

void MeshScripting::PrintErrorBadSubmeshIndexIndices(const Mesh* mesh)
{
    MeshScriptingErrorWithID(mesh, "Failed getting indices. Submesh index is out of bounds.");
}

void MeshScripting::SetArrayForChannel(Mesh& mesh, int32_t channel, int32_t type, int32_t dimension, const void* data,
                                       uint32_t count)
{
    switch (channel)
    {
    case kChannelPosition:
        mesh.SetVertices(static_cast<const Vector3f*>(data), count);
        break;
    case kChannelNormal:
        mesh.SetNormals(static_cast<const Vector3f*>(data), count);
        break;
    case kChannelColor:
        if (type != 0)
            mesh.SetColors32(static_cast<const ColorRGBA32*>(data), count);
        else
            mesh.SetColors(static_cast<const ColorRGBAf*>(data), count);
        break;
    case kChannelTexCoord0:
    case kChannelTexCoord1:
    case kChannelTexCoord2:
    case kChannelTexCoord3:
        if (dimension >= 2 && dimension <= 4)
            mesh.SetUV(static_cast<uint32_t>(channel - kChannelTexCoord0), static_cast<const float*>(data),
                       static_cast<uint32_t>(dimension), count);
        break;
    case kChannelTangent:
        mesh.SetTangents(static_cast<const Vector4f*>(data), count);
        break;
    default:
        break;
    }
}

// Unlike SetArrayForChannel, this uses the dimension for positions, normals and tangents too, so
// the caller must pass it for them. On false, output is empty and elementSize is left untouched.
bool MeshScripting::ExtractVertexChannel(const Mesh& mesh, int32_t channel, int32_t type, int32_t dimension,
                                         std::vector<uint8_t>& output, uint32_t& elementSize)
{
    output.clear();
    const uint32_t count = mesh.GetVertexCount();
    const VertexData& vertices = mesh.GetVertexData();
    if (channel == kChannelColor && type != 0)
    {
        elementSize = 4;
        output.assign(size_t(count) * 4, 0);
        mesh.GetColors32(reinterpret_cast<ColorRGBA32*>(output.data()));
        return true;
    }
    // Colours have four components whatever dimension says. For 100 vertices, float colours take
    // 1600 bytes and a two-component texture coordinate takes 800.
    const uint8_t components = channel == kChannelColor ? 4 : static_cast<uint8_t>(dimension);
    if (channel < 0 || channel >= kChannelCount || components < 2 || components > 4)
        return false;
    elementSize = 4u * components;
    output.assign(size_t(count) * elementSize, 0);
    // A channel the mesh lacks is no failure: the result is true with every element zero.
    if (vertices.HasChannel(channel) && count != 0)
    {
        VertexData wrapped;
        // The wrapper points straight at output's bytes and the conversion writes through it, so
        // output must not be resized in between.
        wrapped.WrapExternalChannel(output.data(), count, channel, static_cast<uint8_t>(VertexFormat::kFloat),
                                    components);
        vertices.ConvertChannelsTo(count, 1u << channel, wrapped);
    }
    return true;
}

bool MeshScripting::HasChannel(const Mesh& mesh, int32_t channel)
{
    return channel != -1 && mesh.GetVertexData().HasChannel(channel);
}

void MeshScripting::GetIndices(const Mesh& mesh, int32_t subMesh, std::vector<int32_t>& output)
{
    // The mesh fills an unsigned list, which is then copied into the signed one scripts use;
    // earlier contents of output are replaced.
    std::vector<uint32_t> indices;
    mesh.GetIndices(static_cast<uint32_t>(subMesh), indices);
    output.assign(indices.begin(), indices.end());
}

bool MeshScripting::SetTriangles(Mesh& mesh, int32_t subMesh, const int32_t* indices, uint32_t count,
                                 bool calculateBounds)
{
    if (subMesh == -1)
    {
        // This has to come first, so that submesh 0 exists when the indices are set.
        mesh.SetSubMeshCount(1, true);
        subMesh = 0;
    }
    // A negative submesh or index is a huge unsigned value: refused by the checks.
    return mesh.SetIndices(indices, count, static_cast<uint32_t>(subMesh), kPrimitiveTriangles,
                           calculateBounds ? 0u : kMeshDontComputeSubMeshBounds);
}

void MeshScripting::RecalculateBounds(Mesh& mesh)
{
    if (mesh.IsReadable())
        mesh.RecalculateBounds();
    else
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Not allowed to call RecalculateBounds() on mesh '%s'",
                        mesh.GetName());
}

void MeshScripting::RecalculateNormals(Mesh& mesh)
{
    if (mesh.IsReadable())
        mesh.RecalculateNormals();
    else
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Not allowed to call RecalculateNormals() on mesh '%s'",
                        mesh.GetName());
}

void MeshScripting::SetSubMeshCount(Mesh& mesh, int32_t count)
{
    // Tested before the cast, which would turn -1 into 4294967295 submeshes.
    if (count < 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "subMeshCount can't be set to negative value");
        return;
    }
    mesh.SetSubMeshCount(static_cast<uint32_t>(count), true);
}
