// A mesh's device buffers: uploads of what the change bits mark, triangle-list
// copies of strips and quads for devices and programs that cannot draw them,
// the formats converted at load because the device cannot read them, and the
// streams, declaration and range of one draw.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceBatching.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/MeshDrawRecord.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"

void ConvertStripsAndQuadsToTriangles(dynamic_array<uint16_t>& indices, SubMesh* subMeshes, uint32_t subMeshCount)
{
    // Taken before anything is appended, so the limits below refer to source indices only and a
    // later submesh cannot read into an earlier one's copy.
    const size_t sourceCount = indices.size();
    for (uint32_t s = 0; s < subMeshCount; ++s)
    {
        SubMesh& subMesh = subMeshes[s];
        // Byte offset to index position: firstByte 24 is index 12. A submesh that starts past the
        // source is skipped and keeps its old triangle range.
        const uint64_t first = static_cast<uint32_t>(subMesh.firstByte) / 2u;
        if (first >= sourceCount)
            continue;
        const uint32_t n =
            static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint32_t>(subMesh.indexCount), sourceCount - first));
        const size_t before = indices.size();
        if (subMesh.topology == kPrimitiveQuads && n >= 4)
        {
            // Quad a b c d becomes triangles a b c and a c d, so 4 indices turn into 6. With 10
            // indices two quads are written and the last two indices are ignored.
            for (uint32_t q = 0; q + 4 <= n; q += 4)
            {
                // Read through the index each time: PushBack may move the array.
                const uint16_t a = indices[first + q], b = indices[first + q + 1];
                const uint16_t c = indices[first + q + 2], d = indices[first + q + 3];
                for (uint16_t value : {a, b, c, a, c, d})
                    indices.PushBack(value);
            }
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip && n >= 3)
        {
            // Each index from the third on closes one triangle: strip 0 1 2 3 4 gives 0 1 2, then
            // 2 1 3, then 2 3 4. The first two corners are swapped at odd positions so that all
            // triangles keep the same winding.
            for (uint32_t j = 0; j + 2 < n; ++j)
            {
                const uint16_t a = indices[first + j], b = indices[first + j + 1], c = indices[first + j + 2];
                // Triangles with a repeated corner have no area and are left out. Because j still
                // advances, the winding of the following triangles stays right.
                if (a == b || a == c || b == c)
                    continue;
                const bool odd = (j & 1u) != 0;
                for (uint16_t value : {odd ? b : a, odd ? a : b, c})
                    indices.PushBack(value);
            }
        }
        else
        {
            continue;
        }
        // The copies sit behind the source indices in the same array, so the original ranges
        // remain valid. With 12 source indices the first copy starts at byte 24.
        subMesh.triangleFirstByte = static_cast<uint32_t>(2u * before);
        subMesh.triangleIndexCount = static_cast<uint32_t>(indices.size() - before);
    }
}

// Uploads the parts whose change bit is set, then clears those bits. Geometry that needs triangle
// copies is prepared first, then the shared record is pinned for the device, and only then are
// buffers created.
void Mesh::UpdateDeviceBuffers()
{
    GfxDevice* device = CurrentGfxDevice();
    // The change bits stay set without a device, so a later call can still do the upload.
    if (device == nullptr)
        return;
    const bool indicesChanged = (m_ChangeFlags & kMeshIndicesChanged) != 0;
    const bool verticesChanged = (m_ChangeFlags & kMeshVerticesChanged) != 0;

    dynamic_array<uint16_t> converted(kMemTempAlloc);
    bool haveConverted = false;
    if (indicesChanged && m_SharedData->GetIndexCount() >= 1)
    {
        bool needsCopies = false;
        for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
            needsCopies =
                needsCopies || subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip;
        if (needsCopies)
        {
            const uint32_t n = m_SharedData->GetIndexCount();
            // The copies are built in a temporary array, so the index buffer in memory keeps only
            // the source indices. Just the submeshes' triangle ranges are written back to the
            // mesh.
            converted.Resize(n);
            std::memcpy(converted.data(), m_SharedData->GetIndices(), size_t(n) * 2u);
            // The conversion writes into the submeshes, so the mesh needs its own record first.
            UnshareMeshData();
            ConvertStripsAndQuadsToTriangles(converted, m_SharedData->m_SubMeshes.data(), GetSubMeshCount());
            haveConverted = true;
        }
    }

    // Taken after the possible unshare above, so the pinned record is the one with the new
    // triangle ranges. While this reference lives, UnshareMeshData sees a count above 1 and gives
    // the next edit its own copy.
    SharedMeshData* handedOver = AcquireSharedData();
    // The new buffer pointers go into a record that only this mesh holds.
    UnshareRenderingData();
    const uint64_t secondary = (m_ChangeFlags & kMeshSecondaryBufferUsage) != 0 ? 1u : 0u;

    if (verticesChanged)
    {
        ReleaseSkinBuffers();
        const VertexData& vertices = handedOver->m_VertexData;
        for (int32_t s = 0; s < kMaxVertexStreams; ++s)
        {
            const StreamInfo& stream = vertices.GetStream(s);
            // Each used stream gets a vertex buffer of its own, and an unused stream is released.
            // Vertex data without memory behind it counts as unused, so an upload after the arrays
            // were dropped would give up the streams.
            if (stream.channelMask != 0 && vertices.GetVertexCount() != 0 && vertices.GetData() != nullptr)
            {
                VertexStream& entry = m_RenderingData->m_Streams[s];
                if (entry.buffer != nullptr)
                    device->DeleteBuffer(entry.buffer);
                GfxBufferDesc desc;
                // Stride times vertex count, in 64 bits: 1000 vertices of 32 bytes take 32000.
                desc.size = uint64_t(stream.stride) * vertices.GetVertexCount();
                desc.kind = kGfxBufferVertex;
                desc.usage = 0;
                desc.extra = secondary;
                // The data stays valid: the shared data is held until the
                // device has consumed it (ReleaseSharedObject below).
                entry.buffer = device->CreateBuffer(desc, vertices.GetData() + stream.offset, 1u);
                if (entry.buffer != nullptr)
                    device->SetBufferName(entry.buffer, GetName());
                entry.stride = stream.stride;
            }
            else
            {
                m_RenderingData->ReleaseStream(s);
            }
        }
        // Until a format is stored here, the PrepareVertexBuffers functions of the mesh and of its
        // draw records refuse to draw.
        m_RenderingData->m_VertexFormat = GetMeshVertexFormatManager().GetVertexFormat(vertices.GetChannels());
    }

    if (indicesChanged)
    {
        if (handedOver->GetIndexCount() < 1)
        {
            m_RenderingData->ReleaseIndexBuffer();
        }
        else
        {
            GfxBufferDesc desc;
            desc.kind = kGfxBufferIndex;
            desc.usage = 0;
            desc.extra = secondary;
            if (haveConverted)
            {
                // The converted array ends with this function, while the record's own indices stay
                // alive through handedOver. The last argument of SetIndexData differs between the
                // two branches accordingly.
                desc.size = uint64_t(converted.size()) * 2u;
                m_RenderingData->SetIndexData(desc, converted.data(), false);
            }
            else
            {
                desc.size = uint64_t(handedOver->GetIndexCount()) * 2u;
                m_RenderingData->SetIndexData(desc, handedOver->GetIndices(), true);
            }
            if (m_RenderingData->m_IndexBuffer != nullptr)
                device->SetBufferName(m_RenderingData->m_IndexBuffer, GetName());
        }
    }

    // Passes the reference taken above on to the device, so it must not be released here as well.
    device->ReleaseSharedObject(handedOver);
    // Clears the two upload bits only; the buffer usage and colour order bits live in the same
    // byte and must survive.
    m_ChangeFlags &= static_cast<uint8_t>(~(kMeshVerticesChanged | kMeshIndicesChanged));
    ReleaseSkinBuffers();
}

void Mesh::FixUnsupportedVertexFormats()
{
    const VertexData& vertices = m_SharedData->m_VertexData;
    const bool halfSupported = GetGraphicsCaps().halfFloatVertexSupported;
    // Every device of this edition reads signed bytes.
    const bool snormSupported = true;
    VertexChannelsFormats formats = vertices.GetChannelFormats();
    uint32_t forced = 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        const ChannelInfo& info = vertices.GetChannel(c);
        if (info.dimension == 0)
            continue;
        const bool unsupported = (info.format == static_cast<uint8_t>(VertexFormat::kFloat16) && !halfSupported) ||
                                 (info.format == static_cast<uint8_t>(VertexFormat::kSNorm8) && !snormSupported);
        if (!unsupported)
            continue;
        // A normal always becomes three floats, even from a four-component source; other channels
        // keep their dimension.
        formats.channels[c] = {static_cast<uint8_t>(VertexFormat::kFloat),
                               static_cast<uint8_t>(c == kChannelNormal ? 3 : info.dimension)};
        forced |= 1u << c;
    }
    if (forced != 0)
    {
        UnshareMeshData();
        // Reads through m_SharedData again, because after the unshare the vertices reference above
        // may still name the old record. The current stream masks are passed on, so channels stay
        // in their streams.
        m_SharedData->m_VertexData.Resize(GetVertexCount(), forced, 0, m_SharedData->m_VertexData.GetStreamMasks(),
                                          formats);
        m_ChangeFlags |= kMeshVerticesChanged;
    }
    // Follows the conversion because it looks at the format the colour channel ends up with.
    ApplyDeviceColorOrder(true);
}

void Mesh::ReleaseDeviceBuffers()
{
    // The record is already gone when the mesh has been through CleanupBeforeDestroy.
    if (m_RenderingData == nullptr)
        return;
    UnshareRenderingData();
    m_RenderingData->ReleaseBuffers();
    ReleaseSkinBuffers();
    // With the buffers gone, both parts are marked for upload again.
    m_ChangeFlags |= kMeshVerticesChanged | kMeshIndicesChanged;
}

namespace
{
// Appends a mesh's device streams up to its first empty one, as many as the
// draw has room for; answers how many went in.
int32_t AppendMeshStreams(MeshBuffers& buffers, const SharedMeshRenderingData& data)
{
    int32_t added = 0;
    for (const VertexStream& stream : data.m_Streams)
    {
        // Streams after a gap are not used: with 0 and 1 filled, 2 empty and 3 filled, two go in.
        if (stream.buffer == nullptr || buffers.streamCount >= kMaxVertexStreams)
            break;
        buffers.streams[buffers.streamCount++] = stream;
        ++added;
    }
    return added;
}
} // namespace

bool Mesh::PrepareVertexBuffers(MeshBuffers& buffers, uint32_t requestedChannels, Mesh* additional, bool append)
{
    // A mesh that is neither readable nor keeping its vertices may have dropped its arrays after
    // loading. Uploading then would replace good device streams with nothing, so such a mesh draws
    // with the buffers it has.
    if ((m_IsReadable || m_KeepVertices) && (m_ChangeFlags & (kMeshVerticesChanged | kMeshIndicesChanged)) != 0)
        UpdateDeviceBuffers();
    GfxDevice* device = CurrentGfxDevice();
    // Read after the upload, which can replace both the rendering record and its format.
    MeshVertexFormat* format = m_RenderingData->m_VertexFormat;
    if (device == nullptr || format == nullptr || GetVertexCount() == 0)
    {
        // On failure the whole set is reset, including streams that earlier append calls put
        // there.
        buffers = MeshBuffers();
        return false;
    }
    // Appending adds streams only. The index buffer and the declaration stay those of the first,
    // non-appending call.
    if (!append)
    {
        buffers.indexBuffer = m_RenderingData->m_IndexBuffer;
        buffers.streamCount = 0;
    }
    AppendMeshStreams(buffers, *m_RenderingData);
    MeshVertexFormat* second = nullptr;
    uint32_t available = format->GetChannelMask();
    // The second mesh counts only if at least one of its streams found room; otherwise its
    // channels would be reported as available with no data behind them.
    if (additional != nullptr && additional->m_RenderingData != nullptr &&
        AppendMeshStreams(buffers, *additional->m_RenderingData) > 0)
    {
        second = additional->m_RenderingData->m_VertexFormat;
        if (second != nullptr)
            available |= second->GetChannelMask();
    }
    if (!append)
    {
        // Covers requested channels that neither mesh supplies, which is why the available mask
        // has to be complete by now.
        AddDefaultVertexStreams(*device, buffers.streams, buffers.streamCount, kMaxVertexStreams, GetVertexCount(),
                                requestedChannels, available);
        buffers.declaration = format->GetVertexDeclaration(*device, requestedChannels, second, false);
    }
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}

DrawRange Mesh::GetSubMeshDrawRange(uint32_t subMeshIndex, bool stripsReplaced) const
{
    DrawRange range;
    // An unknown submesh gives a default range rather than the nearest valid one.
    if (subMeshIndex >= GetSubMeshCount())
        return range;
    const SubMesh& subMesh = GetSubMesh(subMeshIndex);
    range.topology = subMesh.topology;
    range.firstIndexByte = static_cast<uint32_t>(subMesh.firstByte);
    range.indexCount = static_cast<uint32_t>(subMesh.indexCount);
    range.baseVertex = 0;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    // Quads use their triangle copy when stripsReplaced is false, strips when it is true; other
    // topologies are drawn as stored. The copy's offset refers to the device index buffer, since
    // the index array in memory has no copies.
    const bool useCopy = (!stripsReplaced && subMesh.topology == kPrimitiveQuads) ||
                         (stripsReplaced && subMesh.topology == kPrimitiveTriangleStrip);
    if (useCopy)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.triangleFirstByte;
        range.indexCount = subMesh.triangleIndexCount;
    }
    return range;
}

// ---- MeshDrawRecord ---------------------------------------------------------------

namespace
{
// The layout an extra stream of last frame's skinned positions is read with:
// a Float x3 Normal at offset 0.
const MeshVertexFormat* PreviousPositionVertexFormat()
{
    ChannelInfo channels[kChannelCount] = {};
    channels[kChannelNormal] = {0, 0, static_cast<uint8_t>(VertexFormat::kFloat), 3};
    return GetMeshVertexFormatManager().GetVertexFormat(channels);
}
} // namespace

// Pins the records the mesh has at this moment. Pending changes are not uploaded, so the mesh
// should be brought up to date before a record is made from it.
MeshDrawRecord::MeshDrawRecord(Mesh& mesh, Mesh* additional)
{
    m_SharedData = mesh.AcquireSharedData();
    m_RenderingData = &mesh.GetRenderingData();
    m_RenderingData->AddRef();
    // A mesh passed as its own addition is ignored, so its streams do not go in twice.
    if (additional != nullptr && additional != &mesh)
    {
        m_AdditionalSharedData = additional->AcquireSharedData();
        m_AdditionalRenderingData = &additional->GetRenderingData();
        m_AdditionalRenderingData->AddRef();
    }
}

MeshDrawRecord::~MeshDrawRecord()
{
    Release();
}

// Drops the references held and nulls the pointers, so that the destructor can follow an explicit
// call without releasing anything twice.
void MeshDrawRecord::Release()
{
    if (m_SharedData != nullptr)
        m_SharedData->UnrefAndDelete();
    if (m_RenderingData != nullptr)
        m_RenderingData->UnrefAndDelete();
    if (m_AdditionalSharedData != nullptr)
        m_AdditionalSharedData->UnrefAndDelete();
    if (m_AdditionalRenderingData != nullptr)
        m_AdditionalRenderingData->UnrefAndDelete();
    m_SharedData = nullptr;
    m_RenderingData = nullptr;
    m_AdditionalSharedData = nullptr;
    m_AdditionalRenderingData = nullptr;
}

bool MeshDrawRecord::PrepareVertexBuffers(uint32_t requestedChannels, MeshBuffers& buffers, bool append,
                                          GfxBuffer* replacement, GfxBuffer* extra) const
{
    GfxDevice* device = CurrentGfxDevice();
    // Unlike the mesh's own version, this one never uploads; it works with the buffers the pinned
    // record already has.
    if (device == nullptr || m_RenderingData == nullptr || m_RenderingData->m_VertexFormat == nullptr ||
        m_SharedData->GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    if (!append)
    {
        buffers.indexBuffer = m_RenderingData->m_IndexBuffer;
        buffers.streamCount = 0;
    }
    // Position of this mesh's first stream: 0 for a fresh set, or the number already there when
    // appending. The replacement and extra buffers below are placed relative to it.
    const int32_t first = buffers.streamCount;
    AppendMeshStreams(buffers, *m_RenderingData);
    if (replacement != nullptr)
    {
        // If no stream was appended, a slot is made for the replacement, using the stride recorded
        // for stream 0.
        if (buffers.streamCount == first)
            buffers.streams[buffers.streamCount++] = VertexStream{nullptr, m_RenderingData->m_Streams[0].stride};
        // Only the buffer is swapped and the stride stays, so the replacement must be laid out
        // like the mesh's first stream.
        buffers.streams[first].buffer = replacement;
    }
    const MeshVertexFormat* second = nullptr;
    uint32_t available = m_RenderingData->m_VertexFormat->GetChannelMask();
    if (m_AdditionalRenderingData != nullptr && m_AdditionalRenderingData->m_VertexFormat != nullptr &&
        AppendMeshStreams(buffers, *m_AdditionalRenderingData) > 0)
    {
        second = m_AdditionalRenderingData->m_VertexFormat;
        available |= second->GetChannelMask();
    }
    if (extra != nullptr && buffers.streamCount > first && buffers.streamCount < kMaxVertexStreams)
    {
        // The extra buffer is stepped with the stride of this mesh's first stream, so both need
        // the same size per vertex.
        buffers.streams[buffers.streamCount++] = VertexStream{extra, buffers.streams[first].stride};
        // Normal is requested so that the declaration includes it, and marked available so that it
        // is not treated as a missing channel below.
        requestedChannels |= 1u << kChannelNormal;
        available |= 1u << kChannelNormal;
        second = PreviousPositionVertexFormat();
    }
    if (!append)
    {
        AddDefaultVertexStreams(*device, buffers.streams, buffers.streamCount, kMaxVertexStreams,
                                m_SharedData->GetVertexCount(), requestedChannels, available);
        buffers.declaration =
            m_RenderingData->m_VertexFormat->GetVertexDeclaration(*device, requestedChannels, second, false);
    }
    return buffers.indexBuffer != nullptr || buffers.streamCount > 0;
}

MeshVertexFormat* MeshDrawRecord::GetVertexFormat() const
{
    return m_RenderingData != nullptr ? m_RenderingData->m_VertexFormat : nullptr;
}

const SubMesh* MeshDrawRecord::GetSubMeshes(int32_t& count) const
{
    count = m_SharedData != nullptr ? static_cast<int32_t>(m_SharedData->m_SubMeshes.size()) : 0;
    // Null whenever the count is 0. The pointer leads into the pinned record, so it must not be
    // used after Release.
    return count > 0 ? m_SharedData->m_SubMeshes.data() : nullptr;
}

bool MeshDrawRecord::GetSubMeshDrawRange(uint32_t requestedChannels, uint32_t subMesh, MeshBuffers& buffers,
                                         DrawRange& range, bool append, GfxBuffer* replacement, GfxBuffer* extra) const
{
    // A true result also proves that the device and the shared data exist, so both are used below
    // without another check.
    if (!PrepareVertexBuffers(requestedChannels, buffers, append, replacement, extra) ||
        m_SharedData->m_SubMeshes.empty())
        return false;
    GfxDevice* device = CurrentGfxDevice();
    // An active hull or domain stage makes strips use their triangle copies, while quads are then
    // drawn as quads.
    const bool stripsReplaced = device->IsShaderActive(kShaderStageHull) || device->IsShaderActive(kShaderStageDomain);
    const uint32_t last = static_cast<uint32_t>(m_SharedData->m_SubMeshes.size()) - 1u;
    // An index that is too large falls back to the last submesh: 7 out of 3 gives submesh 2. The
    // subtraction above cannot wrap, because an empty list has already returned.
    const SubMesh& s = m_SharedData->m_SubMeshes[std::min(subMesh, last)];
    range = DrawRange();
    range.topology = s.topology;
    range.firstIndexByte = static_cast<uint32_t>(s.firstByte);
    range.indexCount = static_cast<uint32_t>(s.indexCount);
    range.firstVertex = s.firstVertex;
    range.vertexCount = s.vertexCount;
    if ((!stripsReplaced && s.topology == kPrimitiveQuads) || (stripsReplaced && s.topology == kPrimitiveTriangleStrip))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = s.triangleFirstByte;
        range.indexCount = s.triangleIndexCount;
    }
    return true;
}

// Describes one submesh's data in memory for a batch to copy. The pointers lead into the pinned
// record and are valid only while this record holds it.
bool MeshDrawRecord::GetBatchGeometry(uint32_t subMesh, MeshBatchGeometry& geometry) const
{
    // Reset first, so that a refusal leaves no values from an earlier call.
    geometry = MeshBatchGeometry();
    if (m_SharedData == nullptr || m_RenderingData == nullptr || m_RenderingData->m_VertexFormat == nullptr ||
        m_SharedData->m_SubMeshes.empty())
        return false;
    const VertexData& vertices = m_SharedData->m_VertexData;
    // Fails for a mesh whose vertex arrays were dropped after loading, even though its device
    // buffers can still be drawn.
    if (vertices.GetData() == nullptr || vertices.GetVertexCount() == 0)
        return false;
    // The batch copies one interleaved stream per vertex.
    for (int32_t stream = 1; stream < kMaxVertexStreams; ++stream)
        if (vertices.GetStream(stream).channelMask != 0)
            return false;
    const uint32_t last = static_cast<uint32_t>(m_SharedData->m_SubMeshes.size()) - 1u;
    const SubMesh& s = m_SharedData->m_SubMeshes[std::min(subMesh, last)];
    // Signs are checked before the casts, since a negative value would become huge. A start at
    // byte 24 with 36 indices needs 12 + 36 = 48 stored indices. The sums are made in 64 bits so
    // they cannot wrap.
    if (s.firstByte < 0 || s.indexCount < 0 ||
        static_cast<uint64_t>(s.firstByte) / 2 + static_cast<uint64_t>(s.indexCount) > m_SharedData->GetIndexCount() ||
        static_cast<uint64_t>(s.firstVertex) + s.vertexCount > vertices.GetVertexCount())
        return false;
    const StreamInfo& stream = vertices.GetStream(0);
    geometry.source.vertices = vertices.GetData() + stream.offset;
    geometry.source.stride = stream.stride;
    geometry.source.channelMask = vertices.GetChannelMask();
    geometry.source.channels = vertices.GetChannels();
    // The stored topology is passed on even for strips and quads, because their triangle copies
    // exist only in the device buffer.
    geometry.source.topology = static_cast<int32_t>(s.topology);
    // Halved because the pointer steps in 16-bit indices: byte 24 is index 12.
    geometry.indices = m_SharedData->GetIndices() + s.firstByte / 2;
    geometry.indexCount = static_cast<uint32_t>(s.indexCount);
    geometry.firstVertex = s.firstVertex;
    geometry.vertexCount = s.vertexCount;
    geometry.meshVertexCount = vertices.GetVertexCount();
    geometry.layout = m_RenderingData->m_VertexFormat;
    geometry.batchingFlag = vertices.GetBatchingFlag();
    return true;
}
