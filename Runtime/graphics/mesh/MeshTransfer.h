/*
 * Passes each mesh record field by field to the back end given as the template argument, so one
 * TransferValue body serves both reading and writing. Where the memory form differs from the
 * stored form, the body copies into locals, transfers those and copies them back, which works in
 * either direction. The order of the calls is the order in which a back end meets the fields, so
 * reordering them changes the stored layout. StoredVertexData needs the strictest sequence: its
 * byte count has to be known before the buffer is sized, and the buffer sized before the bytes are
 * moved.
 */
#pragma once
// Stored forms of the mesh's records (submeshes, bone influences, channel
// records, blend shapes, packed bit vectors and compressed meshes), one
// template for every transfer back end. The mesh itself is in Mesh.h.
#include <type_traits>

#include "Runtime/graphics/mesh/CompressedMesh.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/TransferField.h"
#include "Runtime/serialize/TypelessData.h"

// The string is the type name given to the back ends and need not match the C++ name: the float
// and integer vectors both go by PackedBitVector, and StoredVertexData goes by VertexData.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(SubMesh, "SubMesh", 44)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BoneInfluence, "BoneInfluence", 32)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ChannelInfo, "ChannelInfo", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BlendShapeVertex, "BlendShapeVertex", 40)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(MeshBlendShape, "MeshBlendShape", 10)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(MeshBlendShapeChannel, "MeshBlendShapeChannel", 16)
VELTO_STRUCT_SERIALIZE_TRAITS(BlendShapeData, "BlendShapeData")
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PackedFloatVector, "PackedBitVector", 13)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(PackedIntVector, "PackedBitVector", 9)
VELTO_STRUCT_SERIALIZE_TRAITS(CompressedMesh, "CompressedMesh")

// The stored VertexData, moved through the back ends as plain fields and
// installed with VertexData::AssignStored after a read (meshes and sprites).
struct StoredVertexData
{
    uint32_t currentChannels = 0;
    uint32_t vertexCount = 0;
    // Both arrays use the temporary allocator label, as this record is a staging copy and not the
    // mesh's lasting storage.
    dynamic_array<ChannelInfo> channels{kMemTempAlloc};
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
};
VELTO_STRUCT_SERIALIZE_TRAITS(StoredVertexData, "VertexData")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, SubMesh& value)
{
    TransferSetVersion(transfer, 2);
    // The locals start from the record's current values, so a writing back end sees real data; a
    // reading one overwrites them, and the copies at the end put the result into the record.
    uint32_t firstByte = static_cast<uint32_t>(value.firstByte);
    uint32_t indexCount = static_cast<uint32_t>(value.indexCount);
    int32_t topology = static_cast<int32_t>(value.topology);
    // The six floats are the center (0 to 2) followed by the extent (3 to 5), not a minimum and
    // maximum corner. The copy back below relies on the same split.
    AABB bounds(Vector3f(value.bounds[0], value.bounds[1], value.bounds[2]),
                Vector3f(value.bounds[3], value.bounds[4], value.bounds[5]));
    TransferField(transfer, "firstByte", firstByte);
    TransferField(transfer, "indexCount", indexCount);
    TransferField(transfer, "topology", topology);
    TransferField(transfer, "firstVertex", value.firstVertex);
    TransferField(transfer, "vertexCount", value.vertexCount);
    TransferField(transfer, "localAABB", bounds);
    // The version check is compiled for TolerantBinaryRead alone; other back ends get the current
    // layout with no branch.
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            // Version 1 stored a strip flag instead of the topology.
            uint32_t isTriStrip = 0;
            TransferField(transfer, "isTriStrip", isTriStrip);
            // Replaces whatever the topology transfer above left in the local: a flag of 1 gives a
            // triangle strip, 0 a plain triangle list. This has to run before the local is copied
            // back to the record.
            topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
    }
    value.firstByte = static_cast<int32_t>(firstByte);
    value.indexCount = static_cast<int32_t>(indexCount);
    value.topology = static_cast<uint32_t>(topology);
    value.bounds[0] = bounds.m_Center.x, value.bounds[1] = bounds.m_Center.y, value.bounds[2] = bounds.m_Center.z;
    value.bounds[3] = bounds.m_Extent.x, value.bounds[4] = bounds.m_Extent.y, value.bounds[5] = bounds.m_Extent.z;
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, BoneInfluence& value)
{
    // Every array element is stored as a field of its own, with the index as part of its name. All
    // four weights come before the four bone indices, so the two loops can't be merged without
    // changing the layout.
    static const char* const kWeightNames[4] = {"weight[0]", "weight[1]", "weight[2]", "weight[3]"};
    static const char* const kBoneNames[4] = {"boneIndex[0]", "boneIndex[1]", "boneIndex[2]", "boneIndex[3]"};
    for (int i = 0; i < 4; ++i)
        TransferField(transfer, kWeightNames[i], value.weight[i]);
    for (int i = 0; i < 4; ++i)
        TransferField(transfer, kBoneNames[i], value.boneIndex[i]);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ChannelInfo& value)
{
    TransferField(transfer, "stream", value.stream);
    TransferField(transfer, "offset", value.offset);
    TransferField(transfer, "format", value.format);
    // A dimension of 0 marks the channel as absent; MeshVertexFormat builds its channel mask from
    // this field.
    TransferField(transfer, "dimension", value.dimension);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, BlendShapeVertex& value)
{
    TransferField(transfer, "vertex", value.vertex);
    TransferField(transfer, "normal", value.normal);
    TransferField(transfer, "tangent", value.tangent);
    TransferField(transfer, "index", value.index);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, MeshBlendShape& value)
{
    TransferField(transfer, "firstVertex", value.firstVertex);
    TransferField(transfer, "vertexCount", value.vertexCount);
    TransferField(transfer, "hasNormals", value.hasNormals);
    TransferField(transfer, "hasTangents", value.hasTangents);
    // The two flags are narrower than the counts before them, so the position is aligned again
    // before whatever follows this record.
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, MeshBlendShapeChannel& value)
{
    TransferField(transfer, "name", value.name);
    TransferField(transfer, "nameHash", value.nameHash);
    TransferField(transfer, "frameIndex", value.frameIndex);
    TransferField(transfer, "frameCount", value.frameCount);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, BlendShapeData& value)
{
    TransferField(transfer, "vertices", value.vertices);
    TransferField(transfer, "shapes", value.shapes);
    TransferField(transfer, "channels", value.channels);
    TransferField(transfer, "fullWeights", value.fullWeights);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PackedFloatVector& value)
{
    TransferField(transfer, "m_NumItems", value.m_NumItems);
    TransferField(transfer, "m_Range", value.m_Range);
    TransferField(transfer, "m_Start", value.m_Start);
    TransferField(transfer, "m_Data", value.m_Data);
    // The packed bytes can have any length, so the position is aligned after them, and again after
    // the one-byte bit size. Both calls are part of the layout and have to stay where they are.
    TransferAlign(transfer);
    TransferField(transfer, "m_BitSize", value.m_BitSize);
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, PackedIntVector& value)
{
    // Same layout as the float vector but without range and start, since integers are packed as
    // they are and need no scaling.
    TransferField(transfer, "m_NumItems", value.m_NumItems);
    TransferField(transfer, "m_Data", value.m_Data);
    TransferAlign(transfer);
    TransferField(transfer, "m_BitSize", value.m_BitSize);
    TransferAlign(transfer);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, CompressedMesh& value)
{
    TransferField(transfer, "m_Vertices", value.m_Vertices);
    TransferField(transfer, "m_UV", value.m_UV);
    TransferField(transfer, "m_Normals", value.m_Normals);
    TransferField(transfer, "m_Tangents", value.m_Tangents);
    TransferField(transfer, "m_Weights", value.m_Weights);
    TransferField(transfer, "m_NormalSigns", value.m_NormalSigns);
    TransferField(transfer, "m_TangentSigns", value.m_TangentSigns);
    TransferField(transfer, "m_FloatColors", value.m_FloatColors);
    TransferField(transfer, "m_BoneIndices", value.m_BoneIndices);
    TransferField(transfer, "m_Triangles", value.m_Triangles);
    TransferField(transfer, "m_UVInfo", value.m_UVInfo);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, StoredVertexData& value)
{
    // Stored as a signed integer though the mask is unsigned in memory; the casts keep the bit
    // pattern, so the top bit survives the trip.
    int32_t currentChannels = static_cast<int32_t>(value.currentChannels);
    TransferField(transfer, "m_CurrentChannels", currentChannels);
    value.currentChannels = static_cast<uint32_t>(currentChannels);
    TransferField(transfer, "m_VertexCount", value.vertexCount);
    TransferField(transfer, "m_Channels", value.channels);
    // When writing, this is the real byte count. When reading, it is a starting value that the
    // next call replaces with the stored count.
    int32_t size = static_cast<int32_t>(value.bytes.size());
    TransferTypeless(transfer, size, "m_DataSize", 0);
    if constexpr (kTransferReadsValues<TTransfer>)
    {
        // Compiled for reading back ends alone, since clearing here during a write would destroy
        // the bytes about to be stored. Clearing before the resize makes the fill cover the whole
        // buffer and not just added bytes, and a negative stored count gives an empty buffer.
        // Resizing may move the storage, so data() is taken afterwards.
        value.bytes.Clear();
        value.bytes.ResizeFill(static_cast<size_t>(size > 0 ? size : 0), 0);
    }
    TransferTypelessData(transfer, size, value.bytes.data());
}
