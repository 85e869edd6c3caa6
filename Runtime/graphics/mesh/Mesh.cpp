/*
 * Builds and tears down a mesh, prepares its geometry after loading, recomputes bounds and answers
 * queries on submeshes, triangles and vertex channels. Loading runs in a fixed order: collision
 * cooking, format fixes, device upload, and only then the release of arrays that need not stay in
 * memory. Edits to vertices, indices or submesh bounds go through UnshareMeshData first, so
 * pointers into the geometry must be fetched after that call. Changes gather as bits in
 * m_ChangeFlags, which UpdateDeviceBuffers consumes, while users and listeners hear about them
 * through separate notification steps.
 */
#include "Runtime/graphics/mesh/Mesh.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/Containers/GenerationalHandleAllocator.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/LazyStatic.h"

ScriptMessageId kOnDidModifyMesh("OnDidModifyMesh", kMessageNoOptions);
ScriptMessageId kOnDidModifyMeshBounds("OnDidModifyMeshBounds", kMessageNoOptions);
ScriptMessageId kOnDidModifyMeshDelete("OnDidModifyMeshDelete", kMessageNoOptions, Mesh::GetClassInfoStatic());

VELTO_IMPLEMENT_OBJECT_CLASS(Mesh, "Mesh", "", Mesh::kClassID, kClassFlagsNone)

void RegisterMeshClasses()
{
    Mesh::RegisterClass();
}

// ---- Mesh ID pool -------------------------------------------------------------

namespace
{
// The pool needs its label at construction; the lazy static builds T().
struct UniqueIDGenerator
{
    GenerationalHandleAllocator pool{kMemDefault};
};

LazyStatic<UniqueIDGenerator> s_MeshUniqueIDGenerator(kMemDefault);

UniqueIDGenerator& MeshIDGenerator()
{
    // The first caller creates the pool, so no start-up step has to run before the first mesh ID
    // is taken. The check takes no lock.
    if (s_MeshUniqueIDGenerator.Get() == nullptr)
        s_MeshUniqueIDGenerator.Register("UniqueIDGenerator", "Managers", LazyStaticBase::kCreateNow, 0);
    return *s_MeshUniqueIDGenerator;
}

// Keeps the low 24 bits of the value the pool hands out: 0x02000005 would become 5.
constexpr uint32_t kMeshIDMask = 0x00FFFFFFu;
} // namespace

uint32_t AllocateMeshID()
{
    return MeshIDGenerator().pool.AllocateIndex() & kMeshIDMask;
}

// Zero stands for "no ID", so releasing a mesh that never finished loading, or one already cleaned
// up, does nothing to the pool.
void ReleaseMeshID(uint32_t id)
{
    if (id != 0)
        MeshIDGenerator().pool.Free(id);
}

// ---- Construction and lifecycle ----------------------------------------------

Mesh::Mesh(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label)
{
    (void)mode;
    m_SharedData = new SharedMeshData(label);
    // A new mesh has one default submesh rather than none. Its ID stays 0 until OnLoaded.
    m_SharedData->m_SubMeshes.PushBack(SubMesh());
    m_RenderingData = new SharedMeshRenderingData(label);
}

// After CleanupBeforeDestroy both record pointers are null and the ID is 0, so the record and ID
// steps here have nothing left to do and no reference is dropped twice.
Mesh::~Mesh()
{
    m_Collision.Release();
    m_BonesBounds.Clear();
    m_BoneNameHashes.Clear();
    m_Shapes.Clear();
    // A mesh destroyed without its clean-up still lets go of its records.
    if (m_RenderingData != nullptr)
    {
        m_RenderingData->ReleaseBuffers();
        m_RenderingData->UnrefAndDelete();
    }
    if (m_SharedData != nullptr)
        m_SharedData->UnrefAndDelete();
    ReleaseMeshID(m_MeshID);
}

void Mesh::CleanupBeforeDestroy()
{
    // Users are told, then unlinked; a user's handler may touch the list, so
    // it is walked with the next link read after each call.
    NotifyUsers(kOnDidModifyMeshDelete);
    m_Users.UnlinkAll();
    m_Listeners.ForEach(
        [this](IntrusiveUserListNode& node)
        {
            if (node.owner != nullptr)
                static_cast<IMeshListener*>(node.owner)->OnMeshDestroyed(*this);
        });
    m_Listeners.UnlinkAll();
    m_Collision.Release();
    // Has to run while m_RenderingData is still set, because ReleaseDeviceBuffers returns at once
    // on a null record.
    ReleaseDeviceBuffers();
    if (m_SharedData != nullptr)
    {
        m_SharedData->UnrefAndDelete();
        m_SharedData = nullptr;
    }
    if (m_RenderingData != nullptr)
    {
        m_RenderingData->UnrefAndDelete();
        m_RenderingData = nullptr;
    }
    ReleaseMeshID(m_MeshID);
    // Cleared so that the destructor, which also calls ReleaseMeshID, does not hand the same ID
    // back a second time.
    m_MeshID = 0;
    Super::CleanupBeforeDestroy();
}

void Mesh::OnDataLoaded()
{
    m_Collision.CookForFlags(this, m_MeshUsageFlags);
}

void Mesh::OnLoaded(int32_t loadMode)
{
    // The collision forms are cooked from the data as it was read, before
    // anything else sees the mesh and before a mesh that is not readable lets
    // its vertex data go.
    OnDataLoaded();
    Super::OnLoaded(loadMode);
    FinishLoading();
    // Loading the same mesh again keeps the ID it already has.
    if (m_MeshID == 0)
        m_MeshID = AllocateMeshID();
}

void Mesh::FinishLoading()
{
    ClearDerivedData();
    // Comes before the upload: a converted channel sets the vertices bit, so the check below sends
    // the new format to the device.
    FixUnsupportedVertexFormats();
    if ((m_ChangeFlags & (kMeshVerticesChanged | kMeshIndicesChanged)) != 0)
        UpdateDeviceBuffers();
    // A readable mesh keeps its arrays, and so does a mesh with bone influences, whatever the
    // readable flag says.
    if (m_IsReadable || !m_SharedData->m_BoneInfluences.empty())
        return;
    // The upload may have left a reference to this record with the device. Emptying the arrays in
    // place would take the data from that holder, so the mesh drops them from a record of its own.
    UnshareMeshData();
    if (!m_KeepVertices)
        m_SharedData->m_VertexData.InitEmpty();
    if (!m_KeepIndices)
        m_SharedData->m_IndexBuffer.FreeStorage();
}

// ---- Shared data ----------------------------------------------------------------

SharedMeshData* Mesh::AcquireSharedData()
{
    m_SharedData->AddRef();
    return m_SharedData;
}

// A count of 1 means that this mesh is the sole holder and can edit in place. Otherwise
// m_SharedData points to a new copy afterwards, and references or index pointers taken earlier
// still lead into the old record. The copy is made before the old reference is dropped, while the
// source is certain to exist.
void Mesh::UnshareMeshData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    SharedMeshData* copy = new SharedMeshData(*m_SharedData);
    m_SharedData->UnrefAndDelete();
    m_SharedData = copy;
}

void Mesh::UnshareRenderingData()
{
    if (m_RenderingData->GetRefCount() == 1)
        return;
    // Only the record is duplicated; the copy names the same device buffers, streams and vertex
    // format as the old one.
    auto* copy = new SharedMeshRenderingData(m_RenderingData->m_Label);
    copy->m_IndexBuffer = m_RenderingData->m_IndexBuffer;
    std::copy(std::begin(m_RenderingData->m_Streams), std::end(m_RenderingData->m_Streams), copy->m_Streams);
    copy->m_VertexFormat = m_RenderingData->m_VertexFormat;
    m_RenderingData->UnrefAndDelete();
    m_RenderingData = copy;
}

// ---- Messages -------------------------------------------------------------------

void Mesh::NotifyUsers(const ScriptMessageId& message)
{
    // A user's handler may unlink its own node or others (a collider cleans
    // up when the mesh goes), so the users are taken first and each is told
    // only while it is still linked.
    std::vector<IntrusiveUserListNode*> users;
    m_Users.ForEach([&](IntrusiveUserListNode& node) { users.push_back(&node); });
    for (IntrusiveUserListNode* node : users)
    {
        auto* user = static_cast<Object*>(node->owner);
        if (user == nullptr || !node->IsLinked())
            continue;
        MessageData data;
        data.m_ParameterClass = Mesh::GetClassInfoStatic();
        data.m_Pointer = this;
        user->DispatchMessage(message, data);
    }
}

void Mesh::MarkChanged(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_ChangeFlags |= kMeshVerticesChanged;
    if (indicesChanged)
        m_ChangeFlags |= kMeshIndicesChanged;
    // Collision forms and bone boxes depend on positions and indices alone. A change to colours
    // only sets the vertices bit and tells the users, and leaves both in place.
    if (indicesChanged || (channelMask & (1u << kChannelPosition)) != 0)
    {
        m_Collision.MarkDirty();
        m_BonesBounds.Clear();
    }
    NotifyUsers(kOnDidModifyMesh);
}

void Mesh::ReleaseSkinBuffers()
{
    // Iterates by reference to the pointer, so that the member slot itself becomes null and not a
    // local copy of it.
    for (GfxBuffer*& buffer : m_SkinBuffers)
    {
        if (buffer != nullptr)
        {
            if (GfxDevice* device = CurrentGfxDevice())
                device->DeleteBuffer(buffer);
            buffer = nullptr;
        }
    }
}

// Drops what was computed from the bone weights in one go, so that no cached form outlives the
// influences it came from.
void Mesh::ClearDerivedData()
{
    m_BonesBounds.Clear();
    m_SharedData->m_TwoBoneCache.Clear();
    m_SharedData->m_OneBoneCache.Clear();
    m_HighestBoneIndex = -1;
    ReleaseSkinBuffers();
}

// ---- Bounds ---------------------------------------------------------------------

void Mesh::ExtractPositions(Vector3f* output) const
{
    const VertexData& vertices = m_SharedData->m_VertexData;
    const uint32_t count = vertices.GetVertexCount();
    if (count == 0)
        return;
    // Filled first, so that a mesh with vertices but no position channel yields zeros instead of
    // whatever the caller's array held. The array needs room for GetVertexCount() entries.
    std::fill(output, output + count, Vector3f(0.0f, 0.0f, 0.0f));
    if (!vertices.HasChannel(kChannelPosition))
        return;
    // The caller's array is dressed up as vertex data with a single three-float position channel,
    // so the general channel conversion writes straight into it from whatever format is stored.
    VertexData wrapped;
    wrapped.WrapExternalChannel(output, count, kChannelPosition, static_cast<uint8_t>(VertexFormat::kFloat), 3);
    vertices.ConvertChannelsTo(count, 1u << kChannelPosition, wrapped);
}

// Recomputes the mesh box and the box of each submesh from the current positions. It sends no
// message; RecalculateBounds adds that.
void Mesh::ComputeBounds()
{
    UnshareMeshData();
    const uint32_t count = GetVertexCount();
    std::vector<Vector3f> positions(count);
    ExtractPositions(positions.data());
    MinMaxAABB box;
    for (const Vector3f& p : positions)
        box.Encapsulate(p);
    // Blend-shape entries are offsets from their base vertex: a vertex at x = 1 with an offset of
    // 2 also puts x = 3 into the box. Offsets of different shapes are not summed. Entries that
    // name a vertex past the count are skipped.
    for (const BlendShapeVertex& v : m_Shapes.vertices)
    {
        if (v.index < count)
            box.Encapsulate(positions[v.index] + v.vertex);
    }
    // Without vertices the min/max box was never given a point, so a zero box is stored instead.
    // Otherwise min 2 and max 6 on an axis become centre 4 and extent 2, the extent being half the
    // size.
    if (count == 0)
        m_LocalAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    else
        m_LocalAABB = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    for (uint32_t s = 0; s < GetSubMeshCount(); ++s)
    {
        SubMesh& subMesh = m_SharedData->m_SubMeshes[s];
        MinMaxAABB subBox;
        const uint16_t* indices = GetSubMeshIndices(s);
        // Indices left in the buffer from the submesh's start: 12 bytes with firstByte 4 leave 4.
        // A non-null pointer already means that firstByte is below the size, so the subtraction
        // cannot wrap.
        const uint32_t available =
            indices == nullptr ? 0
                               : (static_cast<uint32_t>(m_SharedData->m_IndexBuffer.size()) - subMesh.firstByte) / 2;
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(subMesh.indexCount), available);
        for (uint32_t i = 0; i < n; ++i)
        {
            if (indices[i] < count)
                subBox.Encapsulate(positions[indices[i]]);
        }
        float* b = subMesh.bounds;
        // The box is also empty when every index lies past the vertex count, so that case is
        // stored as zeros too.
        if (n == 0 || subBox.IsEmpty())
        {
            std::fill(b, b + 6, 0.0f);
            continue;
        }
        const Vector3f center = (subBox.m_Min + subBox.m_Max) * 0.5f;
        const Vector3f extent = (subBox.m_Max - subBox.m_Min) * 0.5f;
        b[0] = center.x, b[1] = center.y, b[2] = center.z, b[3] = extent.x, b[4] = extent.y, b[5] = extent.z;
    }
}

void Mesh::RecalculateBounds()
{
    ComputeBounds();
    NotifyUsers(kOnDidModifyMeshBounds);
    m_Listeners.ForEach(
        [this](IntrusiveUserListNode& node)
        {
            if (node.owner != nullptr)
                static_cast<IMeshListener*>(node.owner)->OnMeshBoundsChanged(*this);
        });
}

// Updates the six bounds values of one submesh and leaves m_LocalAABB as it was. An index out of
// range returns before anything is announced; otherwise users and listeners are told even when the
// box ends up zero.
void Mesh::RecalculateSubMeshBounds(uint32_t subMeshIndex)
{
    if (subMeshIndex >= GetSubMeshCount())
        return;
    // Must precede the submesh reference below, which would otherwise point into the record being
    // left behind.
    UnshareMeshData();
    SubMesh& subMesh = m_SharedData->m_SubMeshes[subMeshIndex];
    const uint32_t count = GetVertexCount();
    const uint16_t* indices = GetSubMeshIndices(subMeshIndex);
    float* b = subMesh.bounds;
    std::fill(b, b + 6, 0.0f);
    if (indices != nullptr && subMesh.indexCount > 0 && count > 0)
    {
        std::vector<Vector3f> positions(count);
        ExtractPositions(positions.data());
        const uint32_t available = (static_cast<uint32_t>(m_SharedData->m_IndexBuffer.size()) - subMesh.firstByte) / 2;
        const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(subMesh.indexCount), available);
        MinMaxAABB box;
        for (uint32_t i = 0; i < n; ++i)
        {
            if (indices[i] < count)
                box.Encapsulate(positions[indices[i]]);
        }
        if (!box.IsEmpty())
        {
            const Vector3f center = (box.m_Min + box.m_Max) * 0.5f;
            const Vector3f extent = (box.m_Max - box.m_Min) * 0.5f;
            b[0] = center.x, b[1] = center.y, b[2] = center.z, b[3] = extent.x, b[4] = extent.y, b[5] = extent.z;
        }
    }
    NotifyUsers(kOnDidModifyMeshBounds);
    m_Listeners.ForEach(
        [this](IntrusiveUserListNode& node)
        {
            if (node.owner != nullptr)
                static_cast<IMeshListener*>(node.owner)->OnMeshBoundsChanged(*this);
        });
}

// ---- Queries ----------------------------------------------------------------------

int32_t Mesh::GetPrimitiveCount() const
{
    int32_t total = 0;
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        const int32_t n = subMesh.indexCount;
        // Partial primitives are dropped and a quad counts as two triangles: a strip of 5 indices
        // gives 3, a strip of 1 gives 0, and 9 quad indices give 4. An unknown topology adds
        // nothing.
        switch (subMesh.topology)
        {
        case kPrimitiveTriangles:
            total += n / 3;
            break;
        case kPrimitiveTriangleStrip:
            total += std::max(n - 2, 0);
            break;
        case kPrimitiveQuads:
            total += (n / 4) * 2;
            break;
        case kPrimitiveLines:
            total += n / 2;
            break;
        case kPrimitiveLineStrip:
            total += std::max(n - 1, 0);
            break;
        case kPrimitivePoints:
            total += n;
            break;
        default:
            break;
        }
    }
    return total;
}

// Builds the whole triangle list on each call, so a loop over many triangles is better served by
// one GetTriangles call. The output is left untouched on failure.
bool Mesh::GetTriangle(uint32_t index, uint32_t* outIndices) const
{
    std::vector<uint32_t> triangles;
    GetTriangles(triangles);
    // Tests the last of the three entries, in 64 bits so that a large index cannot wrap. With 6
    // entries, index 1 needs entry 5 and passes; index 2 needs entry 8 and fails.
    if (uint64_t(index) * 3u + 2u >= triangles.size())
        return false;
    std::copy_n(triangles.begin() + uint64_t(index) * 3u, 3, outIndices);
    return true;
}

const uint16_t* Mesh::GetSubMeshIndices(uint32_t subMesh) const
{
    const dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    if (buffer.empty() || subMesh >= GetSubMeshCount())
        return nullptr;
    // A negative start turns into a very large unsigned value and fails the range check. The
    // result carries no length, so callers limit their reads to the buffer themselves.
    const uint32_t firstByte = static_cast<uint32_t>(m_SharedData->m_SubMeshes[subMesh].firstByte);
    if (firstByte >= buffer.size())
        return nullptr;
    return reinterpret_cast<const uint16_t*>(buffer.data() + firstByte);
}

StridedPointer Mesh::GetChannelBegin(int32_t channel, VertexFormat format, uint32_t minimumDimension) const
{
    const VertexData& vertices = m_SharedData->m_VertexData;
    // Nothing is converted here: the stored format must match exactly, while extra components are
    // accepted. A request for three floats accepts a four-float channel but gets null for a
    // half-float one.
    if (!vertices.HasChannel(channel) || vertices.GetChannel(channel).format != static_cast<uint8_t>(format) ||
        vertices.GetChannel(channel).dimension < minimumDimension)
        return {nullptr, 0};
    StridedPointer it = vertices.GetChannelIterator(channel, 0);
    if (it.pointer == nullptr)
        return {nullptr, 0};
    return it;
}

StridedPointer Mesh::GetChannelEnd(int32_t channel, VertexFormat format, uint32_t minimumDimension) const
{
    StridedPointer it = GetChannelBegin(channel, format, minimumDimension);
    // Points one stride past the last vertex: 10 vertices with a stride of 32 end 320 bytes after
    // the start. A null start stays null, so a loop from begin to end runs zero times.
    if (it.pointer != nullptr)
        it.pointer += uint64_t(it.stride) * GetVertexCount();
    return it;
}

VertexStreamsLayout Mesh::GetStreamsLayout() const
{
    if (!m_SharedData->m_BoneInfluences.empty() || !m_Shapes.channels.empty())
        return kSkinnedStreamLayout;
    VertexStreamsLayout layout = m_SharedData->m_VertexData.GetStreamMasks();
    // Stream 0 takes every channel that streams 1 to 3 do not claim, present or not, so a channel
    // added later has a stream to land in.
    layout.masks[0] = kAllChannelsMask & ~(layout.masks[1] | layout.masks[2] | layout.masks[3]);
    return layout;
}

// ---- Layout -------------------------------------------------------------------------

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t forcedChannels,
                          const VertexChannelsFormats& formats, const VertexStreamsLayout& streams)
{
    const uint32_t present = m_SharedData->m_VertexData.GetChannelMask();
    if (vertexCount == GetVertexCount() && wantedChannels == present && forcedChannels == 0)
        return;
    UnshareMeshData();
    const uint32_t colorBit = 1u << kChannelColor;
    // A byte colour about to be stored in another format is first put back in canonical order,
    // because the device-order bit applies to byte colours only.
    if ((forcedChannels & colorBit) != 0 && (present & colorBit) != 0 &&
        formats.channels[kChannelColor].format != static_cast<uint8_t>(VertexFormat::kUNorm8))
        RestoreCanonicalColorOrder(true);
    // With present 0111, wanted 1011 and nothing forced, include is 1000 and remove is 0100.
    // Forced channels are included even when already present, which is how their format gets
    // changed.
    const uint32_t include = forcedChannels | (wantedChannels & ~present);
    const uint32_t remove = present & ~wantedChannels;
    m_SharedData->m_VertexData.Resize(vertexCount, include, remove, streams, formats);
    dynamic_array<BoneInfluence>& influences = m_SharedData->m_BoneInfluences;
    if (!influences.empty())
    {
        // Keeps one influence per vertex: growth adds default influences at the end, shrinking
        // cuts the tail.
        if (vertexCount > influences.size())
            influences.ResizeFill(vertexCount, BoneInfluence());
        else
            influences.Resize(vertexCount);
    }
    // Sets the bit without telling users; announcing the change is left to the caller, through
    // MarkChanged for instance.
    m_ChangeFlags |= kMeshVerticesChanged;
}

void Mesh::SetVertexCountAndChannels(uint32_t vertexCount, uint32_t channelMask)
{
    ResizeVertices(vertexCount, channelMask, 0, kDefaultChannelFormats, GetStreamsLayout());
}

namespace
{
// The colour byte order the device reads; the devices of this edition read
// r, g, b, a, so both rewrites keep every colour as it is.
bool MeshDeviceUsesSwappedColorOrder()
{
    return false;
}
} // namespace

void Mesh::RestoreCanonicalColorOrder(bool convert)
{
    (void)convert; // the device order equals the canonical one here
    m_ChangeFlags &= static_cast<uint8_t>(~kMeshColorsInDeviceOrder);
}

void Mesh::ApplyDeviceColorOrder(bool convert)
{
    (void)convert;
    const VertexData& vertices = m_SharedData->m_VertexData;
    if (!vertices.HasChannel(kChannelColor) ||
        vertices.GetChannel(kChannelColor).format != static_cast<uint8_t>(VertexFormat::kUNorm8))
    {
        m_ChangeFlags &= static_cast<uint8_t>(~kMeshColorsInDeviceOrder);
        return;
    }
    SetChangeFlag(kMeshColorsInDeviceOrder, MeshDeviceUsesSwappedColorOrder());
}

void Mesh::SwapIndexBytes()
{
    UnshareMeshData();
    dynamic_array<uint8_t>& buffer = m_SharedData->m_IndexBuffer;
    // Stops before a lone last byte. The pair 34 12 becomes 12 34, and a second call restores the
    // original order.
    for (size_t i = 0; i + 1 < buffer.size(); i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}
