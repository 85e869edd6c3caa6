// The mesh's skin: bind poses, bone weights in the 4-, 2- and 1-bone forms a
// skinning kernel reads, their device buffers, the bone-index check and the
// per-bone bounds in bind space.
#include <alloca.h>

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/BlendShapes.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/memory/MemoryManager.h"

namespace
{
// The slot indexes both m_SkinBuffers and kSkinElementSizes. Any other bone count gives -1, which
// must be tested before it is used as an index.
int32_t SkinBufferSlot(int32_t bonesPerVertex)
{
    switch (bonesPerVertex)
    {
    case 4:
        return 0;
    case 2:
        return 1;
    case 1:
        return 2;
    default:
        return -1;
    }
}

// Bytes per vertex by slot: four weights and four indices, two weights and two indices, or one
// index alone. These must match the arrays GetSkin returns.
constexpr uint32_t kSkinElementSizes[3] = {32u, 16u, 4u};

// Corner arrays up to this many bytes live on the stack.
constexpr size_t kBoneBoundsStackBytes = 1996;
} // namespace

void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    // Has to precede the write, which would otherwise change data that other meshes may share.
    UnshareMeshData();
    m_SharedData->m_BindPoses.Resize(count);
    if (count != 0)
        std::memcpy(m_SharedData->m_BindPoses.data(), poses, sizeof(Matrix4x4f) * count);
    // Derived data goes before the users are told, so none of them picks up results of the old
    // poses.
    ClearDerivedData();
    NotifyUsers(kOnDidModifyMesh);
}

// A count of 0 removes the skin; any other count must equal the vertex count. A refused array
// leaves the mesh as it was.
void Mesh::SetBoneWeights(const BoneInfluence* influences, uint32_t count)
{
    if (count != 0 && count != GetVertexCount())
    {
        EngineLog("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the "
                  "Mesh.vertices array.",
                  0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    UnshareMeshData();
    m_SharedData->m_BoneInfluences.Resize(count);
    if (count != 0)
        std::memcpy(m_SharedData->m_BoneInfluences.data(), influences, sizeof(BoneInfluence) * count);
    // Skinned meshes keep positions, normals and tangents alone in stream 0, so
    // the skinned copy replaces exactly that stream.
    VertexData& vertices = m_SharedData->m_VertexData;
    // Asked for after the influences are stored, so that it reflects the new skin state.
    const VertexStreamsLayout wanted = GetStreamsLayout();
    const VertexStreamsLayout current = vertices.GetStreamMasks();
    bool sameLayout = true;
    // Only channels the mesh has are compared. If the layouts differ just in where tangents would
    // go and there are none, the vertices stay where they are.
    const uint32_t present = vertices.GetChannelMask();
    for (int32_t s = 0; s < kMaxVertexStreams; ++s)
        sameLayout = sameLayout && (current.masks[s] & present) == (wanted.masks[s] & present);
    if (!sameLayout && vertices.GetVertexCount() != 0)
    {
        // Vertex count and formats are kept; only the division into streams changes. The bytes
        // still move, hence the change flag.
        vertices.Resize(vertices.GetVertexCount(), 0, 0, wanted, vertices.GetChannelFormats());
        m_ChangeFlags |= kMeshVerticesChanged;
    }
    ClearDerivedData();
    NotifyUsers(kOnDidModifyMesh);
}

// The hashes belong to this mesh and not to the shared data, so nothing is unshared here.
void Mesh::SetBoneNameHashes(const uint32_t* hashes, uint32_t count, uint32_t rootHash)
{
    m_BoneNameHashes.Resize(count);
    if (count != 0)
        std::memcpy(m_BoneNameHashes.data(), hashes, sizeof(uint32_t) * count);
    m_RootBoneNameHash = rootHash;
}

// The pointer leads into the mesh's own arrays and is good only until the influences or the caches
// change. Null means no skin or a bone count other than 4, 2 or 1.
const void* Mesh::GetSkin(int32_t bonesPerVertex)
{
    SharedMeshData& data = *m_SharedData;
    if (data.m_BoneInfluences.empty())
        return nullptr;
    const size_t count = data.m_BoneInfluences.size();
    switch (bonesPerVertex)
    {
    case 4:
        return data.m_BoneInfluences.data();
    case 2:
        // A cache counts as current when its size matches, so new weights of the same count are
        // noticed only if the cache was emptied.
        if (data.m_TwoBoneCache.size() != count)
        {
            data.m_TwoBoneCache.Resize(count);
            for (size_t i = 0; i < count; ++i)
            {
                const BoneInfluence& in = data.m_BoneInfluences[i];
                BoneInfluence2& out = data.m_TwoBoneCache[i];
                // The first two weights are scaled to sum to one again: 0.6 and 0.2 sum to 0.8 and
                // become 0.75 and 0.25. They are taken as stored, without looking for the
                // heaviest.
                const float sum = in.weight[0] + in.weight[1];
                // A vertex whose first two weights are both zero follows its
                // first bone rather than collapsing to the origin.
                if (sum > 0.0f)
                {
                    out.weight[0] = in.weight[0] / sum;
                    out.weight[1] = in.weight[1] / sum;
                }
                else
                {
                    out.weight[0] = 1.0f;
                    out.weight[1] = 0.0f;
                }
                out.boneIndex[0] = in.boneIndex[0];
                out.boneIndex[1] = in.boneIndex[1];
            }
        }
        return data.m_TwoBoneCache.data();
    case 1:
        if (data.m_OneBoneCache.size() != count)
        {
            data.m_OneBoneCache.Resize(count);
            for (size_t i = 0; i < count; ++i)
                data.m_OneBoneCache[i] = data.m_BoneInfluences[i].boneIndex[0];
        }
        return data.m_OneBoneCache.data();
    default:
        return nullptr;
    }
}

GfxBuffer* Mesh::GetSkinBuffer(int32_t bonesPerVertex)
{
    const int32_t slot = SkinBufferSlot(bonesPerVertex);
    const void* skin = GetSkin(bonesPerVertex);
    if (skin == nullptr || slot < 0)
        return nullptr;
    MeshBuffers buffers;
    // Runs before the cached skin buffer is looked at, so a call can return null even when that
    // buffer exists.
    if (!PrepareVertexBuffers(buffers, GetVertexData().GetChannelMask(), nullptr, false) ||
        buffers.indexBuffer == nullptr)
        return nullptr;
    if (m_SkinBuffers[slot] != nullptr)
        return m_SkinBuffers[slot];
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return nullptr;
    GfxBufferDesc desc;
    // For 1000 vertices the two-bone form takes 16000 bytes. Creation reads that many from skin,
    // which therefore needs one entry per vertex.
    desc.size = uint64_t(kSkinElementSizes[slot]) * GetVertexCount();
    desc.kind = kGfxBufferVertex;
    desc.usage = 0;
    m_SkinBuffers[slot] = device->CreateBuffer(desc, skin, 0u);
    return m_SkinBuffers[slot];
}

// m_HighestBoneIndex remembers the scan: -2 means a negative index was found, 0 or more is the
// highest index, and any other value means not scanned yet. A highest index of 5 passes for 6
// bones and fails for 5, without another scan.
bool Mesh::VerifyBoneIndices(int32_t boneCount)
{
    if (m_HighestBoneIndex == -2)
        return false;
    if (m_HighestBoneIndex >= 0)
        return m_HighestBoneIndex < boneCount;
    // Set before the loop, so the early return on a negative index leaves the mesh marked as bad.
    m_HighestBoneIndex = -2;
    // Without influences the highest stays 0, so the check then passes for one bone or more.
    // Indices count even where their weight is zero.
    int32_t highest = 0;
    for (const BoneInfluence& influence : m_SharedData->m_BoneInfluences)
    {
        for (int32_t index : influence.boneIndex)
        {
            if (index < 0)
                return false;
            highest = std::max(highest, index);
        }
    }
    m_HighestBoneIndex = highest;
    return highest < boneCount;
}

// The boxes are kept until the bone count no longer matches their number. Bad indices give an
// empty array, so callers must check the size before indexing by bone.
const dynamic_array<MinMaxAABB>& Mesh::GetBoneBounds()
{
    const uint32_t boneCount = GetBindPoseCount();
    if (m_BonesBounds.size() == boneCount)
        return m_BonesBounds;
    if (!VerifyBoneIndices(static_cast<int32_t>(boneCount)))
    {
        EngineLog("Bone influences index is not within the number of bones.", 0, __FILE__, __LINE__, kLogModeError,
                  GetInstanceID());
        m_BonesBounds.Clear();
        return m_BonesBounds;
    }
    m_BonesBounds.Resize(boneCount);
    // Boxes are only ever widened later, so each must start out as a default one; a bone that
    // moves no vertex keeps it.
    for (MinMaxAABB& box : m_BonesBounds)
        box = MinMaxAABB();
    const uint32_t vertexCount = GetVertexCount();
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    positions.Resize(vertexCount);
    if (vertexCount != 0)
        ExtractPositions(positions.data());
    const BoneInfluence* weights =
        m_SharedData->m_BoneInfluences.empty() ? nullptr : m_SharedData->m_BoneInfluences.data();
    ComputeBoneBounds(GetBindPoses(), boneCount, positions.data(), weights, weights != nullptr ? vertexCount : 0,
                      m_Shapes, m_BonesBounds.data());
    return m_BonesBounds;
}

// The caller must have initialised the boxes; without weights they are left untouched.
void ComputeBoneBounds(const Matrix4x4f* bindPoses, uint32_t boneCount, const Vector3f* positions,
                       const BoneInfluence* weights, uint32_t vertexCount, const BlendShapeData& shapes,
                       MinMaxAABB* boxes)
{
    if (weights == nullptr || vertexCount == 0)
        return;
    // Widens the box of each bone that has a positive weight on the vertex, after the bind pose
    // has taken the point from mesh space into that bone's space.
    const auto widen = [&](uint32_t vertex, const Vector3f& point)
    {
        const BoneInfluence& influence = weights[vertex];
        for (int32_t k = 0; k < 4; ++k)
        {
            const int32_t bone = influence.boneIndex[k];
            // The caller verified the indices; this guard keeps a direct caller
            // from writing past the boxes.
            if (influence.weight[k] > 0.0f && bone >= 0 && static_cast<uint32_t>(bone) < boneCount)
                boxes[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(point));
        }
    };
    if (shapes.vertices.empty())
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            widen(v, positions[v]);
        return;
    }
    const size_t bytes = sizeof(Vector3f) * vertexCount;
    // With 12-byte vectors, 166 vertices need 1992 bytes and stay on the stack, while 167 need
    // 2004 and go to the heap. The alloca calls must stay in this function's own body, since their
    // memory is gone once the calling function returns.
    const bool onStack = bytes <= kBoneBoundsStackBytes;
    Vector3f* minimum =
        static_cast<Vector3f*>(onStack ? alloca(bytes) : VELTO_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(float)));
    Vector3f* maximum =
        static_cast<Vector3f*>(onStack ? alloca(bytes) : VELTO_MALLOC_ALIGNED(kMemTempAlloc, bytes, alignof(float)));
    for (uint32_t v = 0; v < vertexCount; ++v)
        minimum[v] = maximum[v] = positions[v];
    for (const BlendShapeVertex& delta : shapes.vertices)
    {
        if (delta.index >= vertexCount)
            continue;
        // Each delta is added to the rest position by itself, not on top of other shapes. For x =
        // 1.0 with deltas 0.5 and -0.2, the range becomes 0.8 to 1.5.
        const Vector3f moved = positions[delta.index] + delta.vertex;
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            minimum[delta.index][axis] = std::min(minimum[delta.index][axis], moved[axis]);
            maximum[delta.index][axis] = std::max(maximum[delta.index][axis], moved[axis]);
        }
    }
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        widen(v, minimum[v]);
        widen(v, maximum[v]);
    }
    // Only heap memory may be freed; the stack arrays vanish on return.
    if (!onStack)
    {
        VELTO_FREE(kMemTempAlloc, minimum);
        VELTO_FREE(kMemTempAlloc, maximum);
    }
}
