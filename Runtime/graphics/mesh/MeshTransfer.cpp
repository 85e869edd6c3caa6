// The stored form of a mesh, for every transfer back end. Stored meshes are
// outside input: the vertex layout, the packed geometry and, after the read,
// the submesh ranges, indices, skin and blend-shape indices are checked, and a
// damaged mesh becomes an empty valid one with one logged error naming it.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/CompressedMesh.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/MeshTransfer.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/TypelessData.h"

namespace
{
// Readers swap the index bytes and the vertex floats of other-order data.
template <typename TTransfer>
bool MeshTransferNeedsSwap(TTransfer& transfer)
{
    // Resolved per transfer type, so only TolerantBinaryRead needs a NeedsSwap method; it alone
    // decides at run time. Writers get false.
    if constexpr (std::is_same_v<TTransfer, SwappedBinaryRead>)
        return true;
    else if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        return transfer.NeedsSwap();
    else
        return false;
}
} // namespace

VELTO_IMPLEMENT_TRANSFERS(Mesh)

template <typename TransferFunction>
void Mesh::TransferFields(TransferFunction& transfer)
{
    // One body serves reading and writing, so the order of the calls below is the order of the
    // stored fields. Moving, adding or dropping one changes the format.
    constexpr bool kReads = kTransferReadsValues<TransferFunction>;
    constexpr bool kTolerant = std::is_same_v<TransferFunction, TolerantBinaryRead>;
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 8);
    // A read fills the shared data in place, so this mesh needs its own copy first.
    UnshareMeshData();
    // Noted before the colours are put into canonical order, so that stored data has a single
    // colour order and the device order can be applied again at the end.
    const bool colorsWereInDeviceOrder = (m_ChangeFlags & kMeshColorsInDeviceOrder) != 0;
    RestoreCanonicalColorOrder(true);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // A mesh refers to no object.
        if (colorsWereInDeviceOrder)
            ApplyDeviceColorOrder(true);
        return;
    }
    else
    {
        SharedMeshData& data = *m_SharedData;
        TransferField(transfer, "m_SubMeshes", data.m_SubMeshes);
        TransferField(transfer, "m_Shapes", m_Shapes);
        TransferField(transfer, "m_BindPose", data.m_BindPoses);
        TransferField(transfer, "m_BoneNameHashes", m_BoneNameHashes);
        TransferField(transfer, "m_RootBoneNameHash", m_RootBoneNameHash);
        // Levels above 3 have no bit sizes of their own: they are stored as 3.
        uint8_t compression = kReads ? m_MeshCompression : std::min<uint8_t>(m_MeshCompression, 3);
        TransferField(transfer, "m_MeshCompression", compression);
        // The value goes back into the mesh in both directions. A read needs it for the choice of
        // form below; after a write, a mesh at level 5 is itself at level 3.
        m_MeshCompression = compression;
        TransferField(transfer, "m_IsReadable", m_IsReadable);
        TransferField(transfer, "m_KeepVertices", m_KeepVertices);
        TransferField(transfer, "m_KeepIndices", m_KeepIndices);
        TransferAlign(transfer);

        // The choice itself is not stored: a reader derives it from the level just read and its
        // own options. Writer and reader must therefore agree on the option, or the reader looks
        // for the geometry in the wrong fields.
        const bool raw = m_MeshCompression == 0 || (transfer.GetOptions() & kTransferSkipOwnerReferences) != 0;
        const bool swap = MeshTransferNeedsSwap(transfer);
        bool oldLayout = false;
        // Data of version 5 or older holds separate vertex arrays instead of m_VertexData; only
        // the tolerant reader tells versions apart.
        if constexpr (kTolerant)
            oldLayout = transfer.IsVersionAtMost(5);
        CompressedMesh compressed;
        if (raw)
        {
            TransferField(transfer, "m_IndexBuffer", data.m_IndexBuffer);
            TransferAlign(transfer);
            // The indices travel as plain bytes, so the transfer cannot know their width and they
            // are swapped here, before the checks at the end read them.
            if (kReads && swap)
                SwapIndexBytes();
            TransferField(transfer, "m_Skin", data.m_BoneInfluences);
            if (oldLayout)
            {
                TransferOldVertexArrays(transfer);
            }
            else
            {
                StoredVertexData stored;
                // Writing goes through a copy that lists every channel, present or not, so the
                // channel list has a fixed length. A mesh without vertex memory stores no bytes.
                if constexpr (!kReads)
                {
                    const VertexData& vertices = data.m_VertexData;
                    stored.currentChannels = vertices.GetChannelMask();
                    stored.vertexCount = vertices.GetVertexCount();
                    for (int32_t c = 0; c < kChannelCount; ++c)
                        stored.channels.PushBack(vertices.GetChannel(c));
                    if (vertices.GetData() != nullptr)
                    {
                        stored.bytes.ResizeFill(static_cast<size_t>(vertices.GetDataSize()), 0);
                        std::memcpy(stored.bytes.data(), vertices.GetData(),
                                    static_cast<size_t>(vertices.GetDataSize()));
                    }
                }
                TransferField(transfer, "m_VertexData", stored);
                if constexpr (kReads)
                {
                    bool storedPresent = true;
                    // A tolerant read may not find the field; the vertices the mesh already has
                    // are then kept instead of being replaced by an empty set.
                    if constexpr (kTolerant)
                        storedPresent = transfer.DidReadLastField();
                    if (storedPresent)
                    {
                        data.m_VertexData.AssignStored(stored.currentChannels, stored.vertexCount,
                                                       stored.channels.data(),
                                                       static_cast<uint32_t>(stored.channels.size()),
                                                       stored.bytes.data(), stored.bytes.size(), GetName());
                        // Comes after AssignStored, because swapping relies on the channel layout
                        // that call has just set up.
                        if (swap)
                            data.m_VertexData.SwapBytes();
                    }
                }
            }
            TransferAlign(transfer);
            // Stored even in the raw form, where a writer leaves it empty and a reader ignores
            // what it holds, so that both forms have the same fields.
            TransferField(transfer, "m_CompressedMesh", compressed);
        }
        else
        {
            dynamic_array<uint8_t> emptyIndices(kMemTempAlloc);
            dynamic_array<BoneInfluence> emptySkin(kMemTempAlloc);
            StoredVertexData emptyVertices;
            if constexpr (!kReads)
            {
                for (int32_t c = 0; c < kChannelCount; ++c)
                    emptyVertices.channels.PushBack(ChannelInfo());
            }
            TransferField(transfer, "m_IndexBuffer", emptyIndices);
            TransferAlign(transfer);
            TransferField(transfer, "m_Skin", emptySkin);
            TransferField(transfer, "m_VertexData", emptyVertices);
            TransferAlign(transfer);
            if constexpr (std::is_same_v<TransferFunction, DirectBinaryWrite>)
                compressed.Compress(*this, GetCompressionBitSizes(std::min<uint32_t>(m_MeshCompression, 3)));
            TransferField(transfer, "m_CompressedMesh", compressed);
            if constexpr (kReads)
            {
                // If the packed field was not found there is nothing to unpack, and the geometry
                // stays as it was.
                bool present = true;
                if constexpr (kTolerant)
                    present = transfer.DidReadLastField();
                if (present)
                    compressed.Decompress(*this);
            }
        }
        // Whatever was read is in canonical order as well, so both directions convert back, and
        // the flag records it for the next transfer.
        if (colorsWereInDeviceOrder)
        {
            ApplyDeviceColorOrder(true);
            SetChangeFlag(kMeshColorsInDeviceOrder, true);
        }

        // Read after the geometry, so the stored box has the last word over any bounds set while
        // unpacking.
        TransferField(transfer, "m_LocalAABB", m_LocalAABB);
        // The flags are stored as a signed number; the casts keep all 32 bits, so 4294967295
        // travels as -1 and comes back unchanged.
        int32_t usageFlags = static_cast<int32_t>(m_MeshUsageFlags);
        TransferField(transfer, "m_MeshUsageFlags", usageFlags);
        m_MeshUsageFlags = static_cast<uint32_t>(usageFlags);
        // Writers store both arrays empty. A reader passes on only those with content, and the
        // temporary arrays are freed at the end of this block.
        dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
        dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
        TransferField(transfer, "m_BakedConvexCollisionMesh", bakedConvex);
        TransferAlign(transfer);
        TransferField(transfer, "m_BakedTriangleCollisionMesh", bakedTriangles);
        TransferAlign(transfer);
        if constexpr (kReads)
        {
            if (!bakedConvex.empty())
                m_Collision.SetFromBakedData(this, true, bakedConvex.data(), bakedConvex.size());
            if (!bakedTriangles.empty())
                m_Collision.SetFromBakedData(this, false, bakedTriangles.data(), bakedTriangles.size());
            // Checked only once every field has been read: the parts can then be compared with one
            // another, and the transfer ends at the same place for a damaged mesh as for a sound
            // one.
            if (!ValidateStoredGeometry())
                ResetToEmptyGeometry();
            // Set after the check, so the change is flagged for an emptied mesh too.
            m_ChangeFlags |= kMeshVerticesChanged | kMeshIndicesChanged;
        }
    }
}

// Reads the separate arrays of old data and merges them into the present vertex layout. For other
// transfer types the body does nothing and exists so that the call compiles.
template <typename TransferFunction>
void Mesh::TransferOldVertexArrays(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        std::vector<Vector3f> positions, normals;
        std::vector<Vector2f> uv0, uv1;
        std::vector<Vector4f> tangents;
        std::vector<ColorRGBA32> colors;
        TransferField(transfer, "m_Vertices", positions);
        TransferField(transfer, "m_UV", uv0);
        TransferField(transfer, "m_UV1", uv1);
        TransferField(transfer, "m_Tangents", tangents);
        TransferField(transfer, "m_Normals", normals);
        TransferField(transfer, "m_Colors", colors);
        // Positions decide the vertex count. The cap keeps a huge array within 32 bits, and the
        // extra one leaves it visibly past the limit instead of passing for a mesh of exactly the
        // largest size.
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(positions.size(), kMeshMaxVertexCount + 1u));
        // A channel is created only if its array holds something, so a mesh stored without normals
        // gets no normal channel.
        uint32_t channels = 0;
        if (count != 0)
            channels |= 1u << kChannelPosition;
        if (!normals.empty())
            channels |= 1u << kChannelNormal;
        if (!tangents.empty())
            channels |= 1u << kChannelTangent;
        if (!uv0.empty())
            channels |= 1u << kChannelTexCoord0;
        if (!uv1.empty())
            channels |= 1u << kChannelTexCoord1;
        if (!colors.empty())
            channels |= 1u << kChannelColor;
        ResizeVertices(count, channels, 0, kDefaultChannelFormats, GetStreamsLayout());
        const VertexData& vertices = m_SharedData->m_VertexData;
        // Copies one packed array into the strided channel; a channel that was not created is
        // skipped.
        const auto copy = [&](int32_t channel, const void* source, size_t sourceCount, uint32_t bytes)
        {
            const StridedPointer it = vertices.GetChannelIterator(channel, 0);
            if (it.pointer == nullptr)
                return;
            // Arrays may be shorter or longer than the positions. With 100 positions and 80
            // normals, 80 are copied and the last 20 keep what the resize left; surplus entries
            // are ignored.
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(sourceCount, count));
            // Never writes more than the channel's element holds, so neighbouring channels stay
            // intact. The offsets are 64-bit, so a large mesh cannot wrap them.
            const uint32_t size = std::min(bytes, vertices.GetChannelByteSize(channel));
            for (uint32_t v = 0; v < n; ++v)
                std::memcpy(it.pointer + uint64_t(v) * it.stride,
                            static_cast<const uint8_t*>(source) + uint64_t(v) * bytes, size);
        };
        copy(kChannelPosition, positions.data(), positions.size(), 12);
        copy(kChannelNormal, normals.data(), normals.size(), 12);
        copy(kChannelTexCoord0, uv0.data(), uv0.size(), 8);
        copy(kChannelTexCoord1, uv1.data(), uv1.size(), 8);
        copy(kChannelTangent, tangents.data(), tangents.size(), 16);
        copy(kChannelColor, colors.data(), colors.size(), 4);
    }
    else
    {
        (void)transfer;
    }
}

// Finds out whether the parts of the mesh fit together, logs at most one error and changes
// nothing; emptying the mesh is left to the caller.
bool Mesh::ValidateStoredGeometry()
{
    const SharedMeshData& data = *m_SharedData;
    const uint32_t vertexCount = data.GetVertexCount();
    const char* problem = FindStoredIndexProblem(
        data, [](const SubMesh& subMesh)
        { return subMesh.topology > kPrimitivePoints ? "a submesh has an unknown topology" : nullptr; });
    // Having no skin at all is valid.
    if (problem == nullptr && !data.m_BoneInfluences.empty() && data.m_BoneInfluences.size() != vertexCount)
        problem = "the skin does not have one influence per vertex";
    if (problem == nullptr)
    {
        for (const BlendShapeVertex& v : m_Shapes.vertices)
        {
            if (v.index >= vertexCount)
            {
                problem = "a blend-shape vertex refers past the vertices";
                break;
            }
        }
        // These loops run even after a bad vertex index was found, and a later finding replaces
        // the text of an earlier one.
        for (const MeshBlendShape& shape : m_Shapes.shapes)
        {
            // Summed in 64 bits: a first vertex of 4294967295 with a count of 1 would wrap to 0 in
            // 32 bits and pass.
            if (uint64_t(shape.firstVertex) + shape.vertexCount > m_Shapes.vertices.size())
                problem = "a blend shape refers past its vertices";
        }
        for (const MeshBlendShapeChannel& channel : m_Shapes.channels)
        {
            // A channel starting at frame 2 with 3 frames ends at 5, so at least 5 shapes and 5
            // full weights must exist. Negative values become huge in the casts and are refused by
            // their own tests.
            const uint64_t end = uint64_t(static_cast<uint32_t>(channel.frameIndex)) + uint32_t(channel.frameCount);
            if (channel.frameIndex < 0 || channel.frameCount < 0 || end > m_Shapes.shapes.size() ||
                end > m_Shapes.fullWeights.size())
                problem = "a blend-shape channel refers past its frames";
        }
    }
    if (problem == nullptr)
        return true;
    EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Mesh '%s' has damaged stored geometry: %s", GetName(), problem);
    return false;
}

// Leaves a mesh that satisfies the checks above. Everything that refers to vertices or bones goes
// together, since a leftover skin or blend shape would point past the now empty vertices.
void Mesh::ResetToEmptyGeometry()
{
    SharedMeshData& data = *m_SharedData;
    data.m_VertexData.InitEmpty();
    data.m_IndexBuffer.Clear();
    data.m_SubMeshes.Clear();
    // One default submesh remains, so the list is not empty for code that reads the first one.
    data.m_SubMeshes.PushBack(SubMesh());
    data.m_BoneInfluences.Clear();
    data.m_BindPoses.Clear();
    m_Shapes.Clear();
    m_LocalAABB = AABB();
    // Last, so that nothing computed from the damaged geometry outlives it.
    ClearDerivedData();
}
