// The checked setters and getters of a mesh's geometry. Every refusal logs one
// error and leaves the geometry as it was; a refusal after the copy-on-write
// step leaves the mesh holding a private but unchanged copy.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/StripConversion.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"

namespace
{
// Indexed by channel number, so the order has to follow the channel constants. The names only fill
// in the "Mesh.%s" error text of SetChannelFromValues.
const char* const kMeshChannelNames[kChannelCount] = {"vertices", "normals", "colors", "uv",
                                                      "uv2",      "uv3",     "uv4",    "tangents"};

// The attribute makes the compiler check the variadic arguments against the format string, which
// is parameter 2, with the values starting at parameter 3.
void MeshEditingLogError(int32_t instanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));
void MeshEditingLogError(int32_t instanceID, const char* format, ...)
{
    char message[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters plus the terminator rather than overrunning the
    // buffer.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    EngineLog(message, 0, __FILE__, __LINE__, kLogModeError, instanceID);
}

// The channel's formats with one pair replaced.
VertexChannelsFormats MeshEditingFormatsWith(int32_t channel, uint8_t format, uint8_t dimension)
{
    VertexChannelsFormats formats = kDefaultChannelFormats;
    formats.channels[channel] = {format, dimension};
    return formats;
}

// The stored indices of a submesh that really lie inside the index buffer.
uint32_t MeshEditingAvailableIndices(const SharedMeshData& data, const SubMesh& subMesh)
{
    const uint64_t size = data.m_IndexBuffer.size();
    // The cast turns a negative offset into a huge value, which the next test treats as past the
    // end. The offset counts bytes and the result counts 16-bit indices: with a 20-byte buffer, an
    // offset of 12 and a stored count of 6, the result is min(6, 8 / 2) = 4.
    const uint64_t first = static_cast<uint32_t>(subMesh.firstByte);
    if (first >= size)
        return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint32_t>(subMesh.indexCount), (size - first) / 2));
}
} // namespace

// Replaces the positions and, through the count, sets the number of vertices of the whole mesh.
// Both refusals come before the copy-on-write step. The vertex storage is laid out again only if
// the count changes or the position channel is absent or not three floats; otherwise the positions
// are overwritten in place.
void Mesh::SetVertices(const Vector3f* positions, uint32_t count)
{
    if (count > kMeshMaxVertexCount)
    {
        MeshEditingLogError(GetInstanceID(),
                            "Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }
    const uint32_t oldCount = GetVertexCount();
    // Only a shrinking mesh can leave indices pointing past the end, so growth skips the scan.
    // Going from 10 vertices to 8 is refused as soon as an index of 8 or 9 is found.
    if (count < oldCount)
    {
        const uint16_t* indices = m_SharedData->GetIndices();
        const uint32_t n = m_SharedData->GetIndexCount();
        for (uint32_t i = 0; i < n; ++i)
        {
            if (indices[i] >= count)
            {
                MeshEditingLogError(
                    GetInstanceID(),
                    "Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by "
                    "the triangles array.");
                return;
            }
        }
    }
    // Must precede both the reference taken below and the first write, so that the changes land in
    // this mesh's own data and not in data that others still hold.
    UnshareMeshData();
    const VertexData& vertices = m_SharedData->m_VertexData;
    const uint32_t positionBit = 1u << kChannelPosition;
    const ChannelInfo& position = vertices.GetChannel(kChannelPosition);
    // The copy loop writes 12 raw bytes per vertex, so a position channel in any other format has
    // to be converted to three floats first.
    const bool wrongFormat = vertices.HasChannel(kChannelPosition) &&
                             (position.format != static_cast<uint8_t>(VertexFormat::kFloat) || position.dimension != 3);
    const uint32_t others = vertices.GetChannelMask() & ~positionBit;
    if (count != oldCount || wrongFormat || !vertices.HasChannel(kChannelPosition))
    {
        ResizeVertices(count, vertices.GetChannelMask() | positionBit, wrongFormat ? positionBit : 0u,
                       kDefaultChannelFormats, GetStreamsLayout());
        // Vertices added at the end get default values in the channels other than position.
        // Growing from 4 to 6 fills vertices 4 and 5 and leaves 0 to 3 alone.
        if (count > oldCount && oldCount != 0 && others != 0)
            m_SharedData->m_VertexData.FillDefaultChannelValues(oldCount, count - oldCount, others);
    }
    // Fetched after the resize, since that can move the storage. With null positions the new count
    // still takes effect, but no position is written.
    const StridedPointer it = m_SharedData->m_VertexData.GetChannelIterator(kChannelPosition, 0);
    if (it.pointer != nullptr && positions != nullptr)
    {
        for (uint32_t v = 0; v < count; ++v)
            std::memcpy(it.pointer + uint64_t(v) * it.stride, &positions[v], sizeof(Vector3f));
    }
    MarkChanged(positionBit, false);
    // Rewriting the same number of vertices leaves the bounds as they were.
    if (count != oldCount)
        RecalculateBounds();
}

// Lays the vertices out again with the channel's bit taken out of the mask, keeping the count. An
// absent channel costs nothing. SetChannelFromValues has already done the copy-on-write step when
// it calls this.
void Mesh::RemoveChannel(int32_t channel)
{
    const VertexData& vertices = m_SharedData->m_VertexData;
    if (!vertices.HasChannel(channel))
        return;
    ResizeVertices(GetVertexCount(), vertices.GetChannelMask() & ~(1u << channel), 0, kDefaultChannelFormats,
                   GetStreamsLayout());
}

// The shared path of the normal, tangent, colour and UV setters. Null values or a count of 0
// remove the channel, which counts as success; the one failure is a non-zero count that differs
// from the vertex count. Telling the mesh's users is left to the caller, because SetColors32 still
// has to reorder the bytes before they may look.
bool Mesh::SetChannelFromValues(int32_t channel, const void* values, uint32_t count, uint8_t format, uint8_t dimension,
                                const char* channelName)
{
    UnshareMeshData();
    if (values != nullptr && count != 0)
    {
        if (count != GetVertexCount())
        {
            MeshEditingLogError(
                0, "Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
                channelName);
            return false;
        }
        const VertexData& vertices = m_SharedData->m_VertexData;
        const ChannelInfo& info = vertices.GetChannel(channel);
        const bool present = vertices.HasChannel(channel);
        // A channel that exists in another format, such as a UV going from 2 floats to 3, is
        // marked for conversion so that the raw copy below fits its slot.
        const bool wrongFormat = present && (info.format != format || info.dimension != dimension);
        ResizeVertices(count, vertices.GetChannelMask() | (1u << channel), wrongFormat ? (1u << channel) : 0u,
                       MeshEditingFormatsWith(channel, format, dimension), GetStreamsLayout());
        const StridedPointer it = m_SharedData->m_VertexData.GetChannelIterator(channel, 0);
        // The source is tightly packed while the destination advances by the stream's stride,
        // which can also span other channels. Three floats read 12 bytes per vertex from the
        // source whatever that stride is.
        const uint32_t size = GetVertexFormatSize(format) * dimension;
        if (it.pointer != nullptr)
        {
            for (uint32_t v = 0; v < count; ++v)
                std::memcpy(it.pointer + uint64_t(v) * it.stride,
                            static_cast<const uint8_t*>(values) + uint64_t(v) * size, size);
        }
    }
    else
    {
        RemoveChannel(channel);
    }
    m_ChangeFlags |= kMeshVerticesChanged;
    return true;
}

// Null or empty input drops the normals, and the users are notified of that too. A refused count
// notifies nobody.
void Mesh::SetNormals(const Vector3f* normals, uint32_t count)
{
    if (SetChannelFromValues(kChannelNormal, normals, count, static_cast<uint8_t>(VertexFormat::kFloat), 3,
                             kMeshChannelNames[kChannelNormal]))
        NotifyUsers(kOnDidModifyMesh);
}

void Mesh::SetTangents(const Vector4f* tangents, uint32_t count)
{
    if (SetChannelFromValues(kChannelTangent, tangents, count, static_cast<uint8_t>(VertexFormat::kFloat), 4,
                             kMeshChannelNames[kChannelTangent]))
        NotifyUsers(kOnDidModifyMesh);
}

void Mesh::SetColors32(const ColorRGBA32* colors, uint32_t count)
{
    const bool removing = colors == nullptr || count == 0;
    if (!SetChannelFromValues(kChannelColor, colors, count, static_cast<uint8_t>(VertexFormat::kUNorm8), 4,
                              kMeshChannelNames[kChannelColor]))
        return;
    // The bytes have been stored as supplied, so they are put into the device's order here, before
    // the notification lets users read them.
    if (!removing)
        ApplyDeviceColorOrder(false);
    NotifyUsers(kOnDidModifyMesh);
    if (removing)
        SetChangeFlag(kMeshColorsInDeviceOrder, false);
}

void Mesh::SetColors(const ColorRGBAf* colors, uint32_t count)
{
    const bool removing = colors == nullptr || count == 0;
    if (!SetChannelFromValues(kChannelColor, colors, count, static_cast<uint8_t>(VertexFormat::kFloat), 4,
                              kMeshChannelNames[kChannelColor]))
        return;
    // Float colours are stored without reordering. The flag may still be set from earlier 8-bit
    // colours and would misdescribe the new values, so it is cleared before users are notified.
    if (!removing)
        SetChangeFlag(kMeshColorsInDeviceOrder, false);
    NotifyUsers(kOnDidModifyMesh);
    if (removing)
        SetChangeFlag(kMeshColorsInDeviceOrder, false);
}

void Mesh::SetUV(uint32_t index, const float* values, uint32_t dimension, uint32_t count)
{
    // An index or dimension out of range is ignored without a message. The check also keeps the
    // channel number inside the name table.
    if (index > 3 || dimension < 1 || dimension > 4)
        return;
    // Index 2 selects the third texture coordinate channel, named "uv3" in messages; with
    // dimension 3 it stores 12 bytes per vertex.
    const int32_t channel = kChannelTexCoord0 + static_cast<int32_t>(index);
    if (SetChannelFromValues(channel, values, count, static_cast<uint8_t>(VertexFormat::kFloat),
                             static_cast<uint8_t>(dimension), kMeshChannelNames[channel]))
        MarkChanged(1u << channel, false);
}

// The caller's array must have room for one colour per vertex. It is left untouched when the mesh
// has no vertices or no colour channel, so a caller that needs defined values has to fill it
// beforehand.
void Mesh::GetColors32(ColorRGBA32* output) const
{
    const VertexData& vertices = m_SharedData->m_VertexData;
    const uint32_t count = vertices.GetVertexCount();
    if (!vertices.HasChannel(kChannelColor) || count == 0)
        return;
    const ChannelInfo& info = vertices.GetChannel(kChannelColor);
    if (info.format == static_cast<uint8_t>(VertexFormat::kUNorm8))
    {
        const StridedPointer it = vertices.GetChannelIterator(kChannelColor, 0);
        for (uint32_t v = 0; v < count; ++v)
        {
            ColorRGBA32 color;
            std::memcpy(&color, it.pointer + uint64_t(v) * it.stride, std::min<uint32_t>(4, info.dimension));
            output[v] = color;
        }
        return;
    }
    // Other formats are converted by presenting the caller's array as the colour channel of a
    // temporary VertexData, so the results are written straight into it.
    VertexData wrapped;
    wrapped.WrapExternalChannel(output, count, kChannelColor, static_cast<uint8_t>(VertexFormat::kUNorm8), 4);
    vertices.ConvertChannelsTo(count, 1u << kChannelColor, wrapped);
}

// Replaces one submesh's indices and topology. All checks finish before the first write to the
// index buffer, so a bad index at the very end of the input still leaves every submesh as it was.
bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t subMeshIndex, int32_t topology, uint32_t options)
{
    UnshareMeshData();
    // Null is accepted together with a count of 0, which empties the submesh.
    if (indices == nullptr && count != 0)
    {
        MeshEditingLogError(GetInstanceID(), "failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMeshIndex >= GetSubMeshCount())
    {
        MeshEditingLogError(GetInstanceID(), "Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    // Only triangle lists have their count checked; quads and strips are stored with whatever
    // count is given.
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        MeshEditingLogError(
            GetInstanceID(),
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    const bool narrow = (options & kMeshIndices16Bit) != 0;
    // The option describes the width of the caller's array only. The mesh stores 16-bit indices
    // either way.
    const auto indexAt = [&](uint32_t i) -> uint32_t
    { return narrow ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i]; };
    const uint32_t vertexCount = GetVertexCount();
    // Unsigned comparison: a negative script index is a huge value and refused.
    for (uint32_t i = 0; i < count; ++i)
    {
        if (indexAt(i) >= vertexCount)
        {
            MeshEditingLogError(
                GetInstanceID(),
                "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, "
                "VertexCount: %d",
                static_cast<int32_t>(count), static_cast<int32_t>(vertexCount));
            return false;
        }
    }

    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    SubMesh& subMesh = subMeshes[subMeshIndex];
    // Clamped to the buffer's end so that the erase or insert below starts at a valid position
    // even if the stored offset lies beyond it.
    const uint32_t first =
        std::min<uint32_t>(static_cast<uint32_t>(subMesh.firstByte), static_cast<uint32_t>(buffer.size()));
    // Counts only the bytes really present, so the erase cannot run past the buffer.
    const uint32_t oldBytes = MeshEditingAvailableIndices(*m_SharedData, subMesh) * 2u;
    const uint32_t newBytes = count * 2u;
    // The submesh's section is resized in place and the data after it moves along. Going from 6
    // indices at offset 0 to 9 inserts 6 bytes at offset 12. Which bytes go when shrinking does
    // not matter, as the whole section is rewritten below.
    if (newBytes < oldBytes)
        buffer.Erase(first, oldBytes - newBytes);
    else if (newBytes > oldBytes)
        buffer.Insert(first + oldBytes, newBytes - oldBytes, uint8_t(0));
    subMesh.firstByte = static_cast<int32_t>(first);
    subMesh.indexCount = static_cast<int32_t>(count);
    subMesh.topology = static_cast<uint32_t>(topology);
    // The following submeshes are taken to lie end to end in table order, so each offset is
    // derived from its predecessor. After the growth to 9 indices at offset 0, the next submesh
    // starts at byte 18.
    for (size_t s = subMeshIndex + 1; s < subMeshes.size(); ++s)
        subMeshes[s].firstByte = subMeshes[s - 1].firstByte + 2 * subMeshes[s - 1].indexCount;

    // Taken only after the erase or insert, either of which may move the buffer's storage.
    uint16_t* out = reinterpret_cast<uint16_t*>(buffer.data() + first);
    uint32_t smallest = UINT32_MAX;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t value = indexAt(i);
        // Narrowing loses nothing: each value was checked against the vertex count, which
        // SetVertices limits to 65000.
        out[i] = static_cast<uint16_t>(value);
        smallest = std::min(smallest, value);
        largest = std::max(largest, value);
    }
    // The range spans the lowest to the highest index used, with gaps included: indices 4, 7, 5
    // give a first vertex of 4 and a count of 4. An empty submesh needs its own case because
    // smallest is still UINT32_MAX.
    subMesh.firstVertex = count == 0 ? 0 : smallest;
    subMesh.vertexCount = count == 0 ? 0 : largest - smallest + 1;
    if ((options & kMeshDontComputeSubMeshBounds) == 0)
        RecalculateSubMeshBounds(subMeshIndex);
    MarkChanged(0, true);
    return true;
}

// Returns the indices as stored, without turning quads or strips into triangles. The output is
// cleared first, so it is empty after a refusal as well.
void Mesh::GetIndices(uint32_t subMeshIndex, std::vector<uint32_t>& output) const
{
    output.clear();
    if (subMeshIndex >= GetSubMeshCount())
    {
        MeshEditingLogError(GetInstanceID(), "Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    // Limited to what the buffer holds, so an oversized stored count cannot cause a read past its
    // end.
    const uint32_t n = MeshEditingAvailableIndices(*m_SharedData, GetSubMesh(subMeshIndex));
    const uint16_t* indices = GetSubMeshIndices(subMeshIndex);
    output.assign(indices, indices + n);
}

// Appends to the output without clearing it, which GetTriangles uses to gather all submeshes in
// one list. An empty submesh of a supported topology succeeds and adds nothing.
bool Mesh::GetTrianglesForSubMesh(uint32_t subMeshIndex, std::vector<uint32_t>& output) const
{
    if (subMeshIndex >= GetSubMeshCount())
    {
        MeshEditingLogError(GetInstanceID(), "Failed getting triangles. Submesh index is out of bounds.");
        return false;
    }
    const SubMesh& subMesh = GetSubMesh(subMeshIndex);
    const uint32_t n = MeshEditingAvailableIndices(*m_SharedData, subMesh);
    const uint16_t* indices = n == 0 ? nullptr : GetSubMeshIndices(subMeshIndex);
    switch (subMesh.topology)
    {
    case kPrimitiveTriangles:
        if (indices != nullptr)
            output.insert(output.end(), indices, indices + n);
        return true;
    case kPrimitiveQuads:
        // Each quad 0, 1, 2, 3 becomes the triangles 0, 1, 2 and 0, 2, 3, keeping the winding. The
        // loop condition drops an incomplete quad at the end and never touches the null pointer of
        // an empty submesh.
        for (uint32_t q = 0; q + 4 <= n; q += 4)
        {
            const uint16_t* i = indices + q;
            output.insert(output.end(), {i[0], i[1], i[2], i[0], i[2], i[3]});
        }
        return true;
    case kPrimitiveTriangleStrip:
        if (indices != nullptr)
            AppendStripAsTriangleList(indices, static_cast<int32_t>(n), output);
        return true;
    default:
        MeshEditingLogError(GetInstanceID(), "Failed getting triangles. Submesh topology is lines or points.");
        return false;
    }
}

void Mesh::GetTriangles(std::vector<uint32_t>& output) const
{
    output.clear();
    // The result is ignored on purpose of the loop: a submesh of lines or points logs its error
    // and adds nothing, while the others are still collected.
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
        GetTrianglesForSubMesh(s, output);
}

// Changes the length of the submesh table. Shrinking also discards the indices of the removed
// submeshes, and growing adds empty ones that SetIndices can fill later.
void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    dynamic_array<SubMesh>& subMeshes = m_SharedData->m_SubMeshes;
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    if (count == 0)
    {
        buffer.Clear();
        subMeshes.Clear();
        return;
    }
    if (count < subMeshes.size())
    {
        // Read before the table is shortened. The buffer is cut where the first removed submesh
        // begins, which relies on submeshes being stored in table order: with offsets 0, 12 and
        // 24, a reduction to one submesh keeps 12 bytes.
        const uint32_t cut = static_cast<uint32_t>(subMeshes[count].firstByte);
        if (cut < buffer.size())
            buffer.Resize(cut);
        subMeshes.Resize(count);
    }
    else if (count > subMeshes.size())
    {
        while (subMeshes.size() < count)
        {
            SubMesh subMesh;
            // Every new submesh starts at the buffer's end with no indices, so the offsets stay in
            // order when one of them is filled.
            subMesh.firstByte = static_cast<int32_t>(buffer.size());
            subMeshes.PushBack(subMesh);
        }
        if (recalculateBounds)
            RecalculateBounds();
    }
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Read before the vertices go, because the closing MarkChanged call must name the channels
    // that existed until now.
    const uint32_t previousMask = m_SharedData->m_VertexData.GetChannelMask();
    m_SharedData->m_SubMeshes.Clear();
    // One empty submesh remains, so SetIndices accepts submesh 0 right after a clear.
    m_SharedData->m_SubMeshes.PushBack(SubMesh());
    m_Shapes.Clear();
    m_SharedData->m_IndexBuffer.Clear();
    VertexData& vertices = m_SharedData->m_VertexData;
    if (vertices.GetVertexCount() != 0)
    {
        // Keeping the layout resizes to 0 vertices with the current stream masks and channel
        // formats passed back in; the other branch resets the vertex data entirely.
        if (keepVertexLayout)
            vertices.Resize(0, 0, 0, vertices.GetStreamMasks(), vertices.GetChannelFormats());
        else
            vertices.InitEmpty();
        m_ChangeFlags |= kMeshVerticesChanged;
    }
    m_SharedData->m_BoneInfluences.FreeStorage();
    SetChangeFlag(kMeshColorsInDeviceOrder, false);
    ClearDerivedData();
    MarkChanged(previousMask, true);
}

// Computes smooth normals by adding each triangle's normal to its three corners and normalizing
// the sums. Vertices that share a position but have separate indices are not merged, so a seam
// between them stays visible in the shading.
void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    if (count != 0)
    {
        const VertexData& vertices = m_SharedData->m_VertexData;
        uint32_t forced = 0;
        for (int32_t c : {kChannelPosition, kChannelNormal})
        {
            const ChannelInfo& info = vertices.GetChannel(c);
            if (vertices.HasChannel(c) &&
                (info.format != static_cast<uint8_t>(VertexFormat::kFloat) || info.dimension != 3))
                forced |= 1u << c;
        }
        // The mask 3 is the position and normal bits, so a normal channel is created if there was
        // none. Both must be three floats here, since the results are written back as raw Vector3f
        // values.
        ResizeVertices(count, vertices.GetChannelMask() | 3u, forced, kDefaultChannelFormats, GetStreamsLayout());
        std::vector<uint32_t> triangles;
        // Quads and strips arrive as triangles; a submesh of lines or points logs an error and
        // contributes nothing.
        GetTriangles(triangles);
        std::vector<Vector3f> positions(count);
        ExtractPositions(positions.data());
        std::vector<Vector3f> normals(count, Vector3f(0.0f, 0.0f, 0.0f));
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const uint32_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
            // Vertex data can be shorter than the stored indices suggest, and a triangle reaching
            // outside it is skipped instead of indexing past the arrays.
            if (i0 >= count || i1 >= count || i2 >= count)
                continue;
            const Vector3f a = positions[i1] - positions[i0];
            const Vector3f b = positions[i2] - positions[i0];
            // The cross product is left unnormalized: its length is twice the triangle's area, so
            // larger triangles weigh more at shared vertices. The corners (0,0,0), (1,0,0),
            // (0,1,0) give (0,0,1).
            const Vector3f n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
            normals[i0] += n;
            normals[i1] += n;
            normals[i2] += n;
        }
        const StridedPointer it = m_SharedData->m_VertexData.GetChannelIterator(kChannelNormal, 0);
        for (uint32_t v = 0; v < count; ++v)
        {
            Vector3f n = normals[v];
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // A vertex that no triangle uses, or whose contributions cancel out, keeps a zero
            // normal instead of being divided by zero.
            if (length > 0.0f)
                n = n * (1.0f / length);
            if (it.pointer != nullptr)
                std::memcpy(it.pointer + uint64_t(v) * it.stride, &n, sizeof(Vector3f));
        }
    }
    m_ChangeFlags |= kMeshVerticesChanged;
    NotifyUsers(kOnDidModifyMesh);
}

// ---- Copies ---------------------------------------------------------------------

Mesh* Mesh::InstantiateForOwner(Mesh* mesh, Object& owner)
{
    const InstanceID ownerID = owner.GetInstanceID();
    // A mesh that already belongs to this owner is returned as it is, so repeated calls make one
    // instance, not one per call.
    if (mesh != nullptr && mesh->m_InstanceOwner == ownerID)
        return mesh;
    // The message does not stop the call; the instance is still made.
    if (!PlayStateActive())
        EngineLog("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please "
                  "use MeshFilter.sharedMesh instead.",
                  0, "", 0, kLogModeError, ownerID, 0, nullptr);
    // Only a mesh with vertex data is copied. An existing mesh without any is itself renamed and
    // assigned to the owner further down, and a null one is replaced by a new empty mesh.
    const bool hasVertexData =
        mesh != nullptr && mesh->GetVertexCount() != 0 && mesh->GetSharedData().m_VertexData.GetData() != nullptr;
    if (hasVertexData)
    {
        auto* copy =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (copy == nullptr)
            return nullptr;
        CopyObjectFields(*mesh, *copy);
        // Name and owner are set after the field copy, so that it cannot overwrite them.
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        copy->m_InstanceOwner = ownerID;
        return copy;
    }
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh == nullptr)
            return nullptr;
    }
    mesh->SetName(owner.GetName());
    mesh->m_InstanceOwner = ownerID;
    mesh->OnLoaded(4);
    return mesh;
}

namespace
{
// A zero vector stays zero rather than becoming NaN.
Vector3f CopyTransformedNormalize(const Vector3f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v * (1.0f / length) : v;
}
} // namespace

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    // The source's geometry as a whole (same layout and formats, so the colour
    // and texture channels need no conversion); derived skin data is rebuilt.
    SharedMeshData* copy = new SharedMeshData(source.GetSharedData());
    // Released only after the copy has been made, so the source's data is still intact while it is
    // read, even if the source is this mesh.
    m_SharedData->UnrefAndDelete();
    m_SharedData = copy;
    m_SharedData->m_BindPoses.Clear();
    const uint32_t count = GetVertexCount();
    const StridedPointer positions = GetChannelBegin(kChannelPosition, VertexFormat::kFloat, 3);
    if (positions.pointer != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Vector3f p;
            std::memcpy(&p, positions.pointer + static_cast<size_t>(i) * positions.stride, sizeof(p));
            // Positions take the full matrix including its translation; normals and tangents below
            // are directions and use only 3x3 matrices.
            p = matrix.MultiplyPoint3(p);
            std::memcpy(positions.pointer + static_cast<size_t>(i) * positions.stride, &p, sizeof(p));
        }
    }
    Matrix3x3f linear;
    linear.FromMatrix4x4(matrix);
    Matrix3x3f normalMatrix = linear;
    // The inverse transpose keeps normals perpendicular under uneven scale. With x doubled, the
    // surface direction (1,-1,0) becomes (2,-1,0) and the normal (1,1,0) becomes (0.5,1,0), whose
    // dot product is still 0.
    normalMatrix.InvertTranspose();
    const StridedPointer normals = GetChannelBegin(kChannelNormal, VertexFormat::kFloat, 3);
    if (normals.pointer != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Vector3f n;
            std::memcpy(&n, normals.pointer + static_cast<size_t>(i) * normals.stride, sizeof(n));
            n = CopyTransformedNormalize(normalMatrix.MultiplyVector3(n));
            std::memcpy(normals.pointer + static_cast<size_t>(i) * normals.stride, &n, sizeof(n));
        }
    }
    const StridedPointer tangents = GetChannelBegin(kChannelTangent, VertexFormat::kFloat, 4);
    if (tangents.pointer != nullptr)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Vector3f t;
            // Only the first three floats of the four-float tangent are read and written back, so
            // w keeps the value copied from the source.
            std::memcpy(&t, tangents.pointer + static_cast<size_t>(i) * tangents.stride, sizeof(t));
            t = CopyTransformedNormalize(linear.MultiplyVector3(t));
            std::memcpy(tangents.pointer + static_cast<size_t>(i) * tangents.stride, &t, sizeof(t));
        }
    }
    // The colour bytes were copied unchanged, so the flag telling their order has to come along
    // with them.
    SetChangeFlag(kMeshColorsInDeviceOrder, (source.m_ChangeFlags & kMeshColorsInDeviceOrder) != 0);
    m_LocalAABB = source.m_LocalAABB;
    MarkChanged(m_SharedData->m_VertexData.GetChannelMask(), true);
    ClearDerivedData();
}
