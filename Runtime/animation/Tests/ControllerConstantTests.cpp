/*
 * Checks how controller, state, transition and blend tree records are written and read back. For
 * older data, a small struct with the former fields is written to bytes, described by a type tree
 * under the current type name, and read tolerantly into the current record, which then shows
 * defaults, renames or version upgrades. For current data, the tests check byte layout and round
 * trips in native and swapped byte order. Arrays and child records are placed in an arena that has
 * to outlive the records pointing into it.
 */
#include "Runtime/animation/sorvik/ControllerConstant.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

using namespace sorvik;

namespace
{
// The member order matters: scope is built on arena, so arena must be constructed first and
// destroyed last. Tests that build arrays or child records keep one of these alive until their
// last check.
struct ControllerTestArena
{
    memory::ChainedAllocator arena{4096, kMemAnimation};
    ScopedBlobAllocator scope{arena};
};

// Copies the bytes because the offset need not be aligned for a uint32_t. The word is in the
// host's byte order, and the offset is not checked, so callers assert the size of the array first.
uint32_t ControllerTestWord(const ByteArray& bytes, size_t offset)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + offset, 4);
    return word;
}

// Older stored shapes of the records: the same type names, some fields
// missing or under their former names.
struct LayerWithoutIKPass
{
    uint32_t index = 0;
    float weight = 0.25f;
};
struct TransitionWithoutDefaults
{
    uint32_t destination = 3;
};
struct ConditionWithoutMode
{
    uint32_t eventID = 7;
};
struct ControllerWithHumanLayers
{
    BlobArray<OffsetPtr<LayerConstant>> humanLayers;
};
struct StateWithID
{
    uint32_t id = 0;
};
// A state of an older version, with the leaf lists of its clips.
struct StateWithLeafInfo
{
    StateConstant state;
    BlobArray<LeafInfoConstant> leafInfo;
};
// A version-1 node: the 1D thresholds sat in the node.
struct NodeWithThresholds
{
    BlobArray<float> thresholds;
    uint32_t clipID = kNoClip;
};
} // namespace

// The string is the current record's type name, so the type tree presents the old shape as an
// earlier form of that record. The macros stand at global scope, which is why the unnamed
// namespace closes above and opens again below.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(LayerWithoutIKPass, "LayerConstant", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(TransitionWithoutDefaults, "TransitionConstant", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ConditionWithoutMode, "ConditionConstant", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ControllerWithHumanLayers, "ControllerConstant", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StateWithID, "StateConstant", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(StateWithLeafInfo, "StateConstant", 56)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(NodeWithThresholds, "BlendTreeNodeConstant", 8)

namespace
{
template <typename TTransfer>
void TransferValue(TTransfer& t, LayerWithoutIKPass& v)
{
    TransferField(t, "m_StateMachineIndex", v.index);
    TransferField(t, "m_DefaultWeight", v.weight);
}
template <typename TTransfer>
void TransferValue(TTransfer& t, TransitionWithoutDefaults& v)
{
    TransferField(t, "m_DestinationState", v.destination);
}
template <typename TTransfer>
void TransferValue(TTransfer& t, ConditionWithoutMode& v)
{
    TransferField(t, "m_EventID", v.eventID);
}
template <typename TTransfer>
void TransferValue(TTransfer& t, ControllerWithHumanLayers& v)
{
    // The current record calls this field m_LayerArray, so the read depends on the rename table.
    TransferField(t, "m_HumanLayerArray", v.humanLayers);
}
template <typename TTransfer>
void TransferValue(TTransfer& t, StateWithID& v)
{
    TransferField(t, "m_ID", v.id);
}
template <typename TTransfer>
void TransferValue(TTransfer& t, StateWithLeafInfo& v)
{
    // Calls TransferValue directly instead of TransferField, so the state's fields sit at the same
    // level as m_LeafInfoArray. With TransferField they would be nested under a field of their
    // own, and the stored shape would no longer be that of a state.
    TransferValue(t, v.state);
    TransferField(t, "m_LeafInfoArray", v.leafInfo);
}
template <typename TTransfer>
void TransferValue(TTransfer& t, NodeWithThresholds& v)
{
    TransferField(t, "m_ChildThresholdArray", v.thresholds);
    TransferField(t, "m_ClipID", v.clipID);
}

// Writes the old record, describes it (with the stored version when given)
// and reads it tolerantly into the current record.
template <typename TOld, typename TNew>
void ReadOldRecord(TOld& old, TNew& record, int16_t version = -1)
{
    // The old record is taken by non-const reference because the same transfer code serves reading
    // and writing; writing can also create child records that were null.
    const ByteArray bytes = WriteValue(old);
    TypeTree tree;
    BuildValueTree(old, tree);
    // Entry 0 is the root, so this changes the version of the record itself. The default of -1
    // leaves the version that BuildValueTree put there.
    if (version >= 0)
        tree.GetEntry(0u).m_Version = version;
    // A failed assertion returns from this helper only. The calling test goes on and compares a
    // record that may still hold its defaults.
    ASSERT_TRUE(ReadTolerant(tree, bytes, record));
}

// Places the record in the arena. Its destructor is not run; the memory goes when the arena does.
template <typename T>
T* NewRecord(memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}

TEST(ControllerConstantTest, TolerantReadsOfDataWithoutTheFieldsKeepTheDefaults)
{
    ControllerTestArena blob;
    LayerWithoutIKPass oldLayer;
    LayerConstant layer;
    ReadOldRecord(oldLayer, layer);
    // The stored layer has no such field, so true comes from the constructor. The 0.25 on the next
    // line comes from the data and shows that the read did happen.
    EXPECT_TRUE(layer.m_IKPass);
    EXPECT_EQ(layer.m_DefaultWeight, 0.25f);

    TransitionWithoutDefaults oldTransition;
    TransitionConstant transition;
    ReadOldRecord(oldTransition, transition);
    EXPECT_EQ(transition.m_DestinationState, 3u);
    EXPECT_EQ(transition.m_ExitTime, 0.9f);
    EXPECT_TRUE(transition.m_OrderedInterruption);

    ConditionWithoutMode oldCondition;
    ConditionConstant condition;
    ReadOldRecord(oldCondition, condition);
    EXPECT_EQ(condition.m_EventID, 7u);
    EXPECT_EQ(condition.m_ConditionMode, 1u);
}

TEST(ControllerConstantTest, FormerFieldNamesReadIntoTheCurrentOnes)
{
    RegisterEngineFieldRenames(); // the player does this at start-up
    ControllerTestArena blob;
    ControllerWithHumanLayers oldController;
    ASSERT_TRUE(oldController.humanLayers.Resize(2, blob.arena));
    // The loop takes each pointer by reference, so Set fills the slot in the array and not a copy
    // of it.
    for (auto& layer : oldController.humanLayers)
        layer.Set(NewRecord<LayerConstant>(blob.arena));
    // Only the second layer is changed, so finding 0.5 at index 1 shows that the elements arrived
    // in order.
    oldController.humanLayers[1]->m_DefaultWeight = 0.5f;
    ControllerConstant controller;
    ReadOldRecord(oldController, controller);
    ASSERT_EQ(controller.m_LayerArray.size(), 2u);
    EXPECT_EQ(controller.m_LayerArray[1]->m_DefaultWeight, 0.5f);

    StateWithID oldState{1234};
    StateConstant state;
    ReadOldRecord(oldState, state);
    EXPECT_EQ(state.m_PathID, 1234u);
}

TEST(ControllerConstantTest, LayerFieldNamesAndTheTypeTreeVersions)
{
    LayerConstant layer;
    TypeTree tree;
    BuildValueTree(layer, tree);
    // The cast-like prefix is part of the field name in the tree, so a search has to include it.
    const TypeTreeIterator mode = tree.Root().FindByPath("(int&)m_LayerBlendingMode");
    ASSERT_FALSE(mode.IsNull());
    EXPECT_STREQ(mode.TypeName(), "int");

    StateConstant state;
    TypeTree stateTree;
    BuildValueTree(state, stateTree);
    EXPECT_EQ(stateTree.GetEntry(0u).m_Version, 3);
}

// One stored state version and the cycle offset expected after reading it.
struct CycleOffsetCase
{
    int16_t version;
    float expected;
};

TEST(ControllerConstantTest, OnlyTheFirstStateVersionDropsTheCycleOffset)
{
    // The same bytes are read three times and only the version in the tree differs. Version 1
    // resets the offset to 0, while 2 and 3 keep 0.75.
    for (const CycleOffsetCase c : {CycleOffsetCase{1, 0.0f}, CycleOffsetCase{2, 0.75f}, CycleOffsetCase{3, 0.75f}})
    {
        ControllerTestArena blob;
        StateConstant stored;
        stored.m_CycleOffset = 0.75f;
        StateConstant read;
        ReadOldRecord(stored, read, c.version);
        EXPECT_EQ(read.m_CycleOffset, c.expected) << "version " << c.version;
    }
}

// A version-2 state names clips by identifier and lists the identifiers in its leaf info. Reading
// turns a listed identifier into its position plus the list's index offset: kB is at position 1
// and the offset is 5, so the node gets 6. kUnlisted is in no list and stays as it is. For version
// 3 the same data is left alone, so kB stays kB.
TEST(ControllerConstantTest, OlderStatesTurnClipIdentifiersIntoClipIndices)
{
    constexpr uint32_t kA = 0xA0A0u, kB = 0xB0B0u, kUnlisted = 0xC0C0u;
    for (const int16_t version : {int16_t(2), int16_t(3)})
    {
        ControllerTestArena blob;
        StateWithLeafInfo stored;
        ASSERT_TRUE(stored.state.m_BlendTreeConstantArray.Resize(1, blob.arena));
        BlendTreeConstant* tree = NewRecord<BlendTreeConstant>(blob.arena);
        stored.state.m_BlendTreeConstantArray[0].Set(tree);
        ASSERT_TRUE(tree->m_NodeArray.Resize(2, blob.arena));
        for (auto& node : tree->m_NodeArray)
            node.Set(NewRecord<BlendTreeNodeConstant>(blob.arena));
        tree->m_NodeArray[0]->m_ClipID = kB;
        tree->m_NodeArray[1]->m_ClipID = kUnlisted;
        ASSERT_TRUE(stored.leafInfo.Resize(1, blob.arena));
        ASSERT_TRUE(stored.leafInfo[0].m_IDArray.Resize(2, blob.arena));
        stored.leafInfo[0].m_IDArray[0] = kA;
        stored.leafInfo[0].m_IDArray[1] = kB;
        stored.leafInfo[0].m_IndexOffset = 5;

        StateConstant read;
        ReadOldRecord(stored, read, version);
        ASSERT_EQ(read.m_BlendTreeConstantArray.size(), 1u);
        const BlendTreeConstant& readTree = *read.m_BlendTreeConstantArray[0];
        ASSERT_EQ(readTree.m_NodeArray.size(), 2u);
        EXPECT_EQ(readTree.m_NodeArray[0]->m_ClipID, version == 2 ? 6u : kB);
        EXPECT_EQ(readTree.m_NodeArray[1]->m_ClipID, kUnlisted);
    }
}

TEST(ControllerConstantTest, TransitionIsPaddedTwiceAndLayerEndsOnAFourByteBoundary)
{
    ControllerTestArena blob;
    TransitionConstant transition;
    transition.m_HasExitTime = true;
    transition.m_HasFixedDuration = true;
    transition.m_InterruptionSource = 3;
    transition.m_OrderedInterruption = true;
    transition.m_CanTransitionToSelf = true;
    const ByteArray bytes = WriteValue(transition);
    // count, four IDs, three floats, two bools + 2 padding, the source, two
    // bools + 2 padding.
    ASSERT_EQ(bytes.size(), 44u);
    // The words before this one take 4 + 4 * 4 + 3 * 4 = 32 bytes. Two true bytes followed by two
    // zero bytes read as 0x0101 on a little-endian host, so this also checks that the padding is
    // zero.
    EXPECT_EQ(ControllerTestWord(bytes, 32), 0x0101u);
    EXPECT_EQ(ControllerTestWord(bytes, 36), 3u);
    EXPECT_EQ(ControllerTestWord(bytes, 40), 0x0101u);

    LayerConstant layer;
    layer.m_SyncedLayerAffectsTiming = true;
    const ByteArray layerBytes = WriteWith(
        [&](DirectBinaryWrite& t)
        {
            TransferField(t, "Base", layer);
            uint32_t marker = 0x5A5A5A5Au;
            TransferField(t, "marker", marker);
        });
    // The layer takes 40 bytes and the marker 4. The layer ends in bools, so without padding after
    // them the marker would start off a four-byte boundary.
    ASSERT_EQ(layerBytes.size(), 44u);
    LayerConstant read;
    uint32_t marker = 0;
    // The binary stream is read by position, so the reader must make the same calls in the same
    // order as the writer.
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(layerBytes,
                                           [&](DirectBinaryRead& t)
                                           {
                                               TransferField(t, "Base", read);
                                               TransferField(t, "marker", marker);
                                           }));
    EXPECT_EQ(marker, 0x5A5A5A5Au);
    EXPECT_TRUE(read.m_IKPass);
    EXPECT_TRUE(read.m_SyncedLayerAffectsTiming);
    // No mask was set before writing, yet the layer read back has a mask record.
    EXPECT_NE(read.m_SkeletonMask.Get(), nullptr);
}

TEST(ControllerConstantTest, EmptyControllerKeepsItsValueRecordsInEveryRoundTrip)
{
    ControllerTestArena blob;
    ControllerConstant empty;
    const ByteArray bytes = WriteValue(empty);
    // This is checked after WriteValue because writing is what must leave both value records in
    // place, even for a controller that was given none.
    EXPECT_NE(empty.m_Values.Get(), nullptr);
    EXPECT_NE(empty.m_DefaultValues.Get(), nullptr);
    TypeTree tree;
    BuildValueTree(empty, tree);
    ControllerConstant native, swapped;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, native));
    // Swapping needs the tree, which tells how wide each field is. The swapped bytes must then
    // read back to the same result as the native ones.
    ASSERT_TRUE(ReadValue<SwappedBinaryRead>(SwapByTree(tree, bytes), swapped, kTransferSwapEndianess));
    for (const ControllerConstant* c : {&native, &swapped})
    {
        EXPECT_NE(c->m_Values.Get(), nullptr);
        EXPECT_NE(c->m_DefaultValues.Get(), nullptr);
        EXPECT_EQ(c->m_LayerArray.size(), 0u);
    }
}

TEST(BlendTreeConstantTest, FreshNodeWritesAllBitsAndThreeEmptyDataRecords)
{
    ControllerTestArena blob;
    BlendTreeNodeConstant node;
    const ByteArray bytes = WriteValue(node);
    // 3 words, children, 1D (1), 2D (5), direct (1 + bool word), clip, two
    // floats, bool word.
    ASSERT_EQ(bytes.size(), 64u);
    // Offsets 4 and 8 are the second and third of the leading words, and 48 is the clip, which
    // holds kNoClip with all bits set.
    EXPECT_EQ(ControllerTestWord(bytes, 4), 0xFFFFFFFFu);
    EXPECT_EQ(ControllerTestWord(bytes, 8), 0xFFFFFFFFu);
    EXPECT_EQ(ControllerTestWord(bytes, 48), 0xFFFFFFFFu);
    // The eight zero words from 16 to 44 are the three empty data records: 1 for 1D, 5 for 2D and
    // 2 for direct.
    for (size_t offset = 16; offset < 48; offset += 4)
        EXPECT_EQ(ControllerTestWord(bytes, offset), 0u) << offset;
    EXPECT_NE(node.m_Blend1dData.Get(), nullptr);
    EXPECT_NE(node.m_Blend2dData.Get(), nullptr);
    EXPECT_NE(node.m_BlendDirectData.Get(), nullptr);

    BlendTreeNodeConstant read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, read));
    EXPECT_EQ(read.m_ClipID, kNoClip);
    EXPECT_NE(read.m_BlendDirectData.Get(), nullptr);
}

TEST(BlendTreeConstantTest, VersionOneNodeMovesItsThresholdsIntoA1DRecord)
{
    ControllerTestArena blob;
    NodeWithThresholds stored;
    ASSERT_TRUE(stored.thresholds.Resize(3, blob.arena));
    stored.thresholds[0] = 0.0f;
    stored.thresholds[1] = 0.5f;
    stored.thresholds[2] = 1.0f;
    stored.clipID = 2;
    BlendTreeNodeConstant read;
    ReadOldRecord(stored, read, 1);
    ASSERT_NE(read.m_Blend1dData.Get(), nullptr);
    ASSERT_EQ(read.m_Blend1dData->m_ChildThresholdArray.size(), 3u);
    EXPECT_EQ(read.m_Blend1dData->m_ChildThresholdArray[1], 0.5f);
    // Only the 1D record is made for the moved thresholds. The other two stay null, unlike in a
    // fresh node that has been written, where all three exist.
    EXPECT_EQ(read.m_Blend2dData.Get(), nullptr);
    EXPECT_EQ(read.m_BlendDirectData.Get(), nullptr);
    EXPECT_EQ(read.m_ClipID, 2u);
}

TEST(BlendTreeConstantTest, TwoDimensionalArraysKeepTheirOwnCountsInBothByteOrders)
{
    ControllerTestArena blob;
    Blend2dDataConstant data;
    // The five arrays get the lengths 1 to 5, so a count read for the wrong array shows at once.
    // Values are placed in last elements, such as index 3 of 4 and index 4 of 5, where a slip in
    // an earlier element would have moved them.
    ASSERT_TRUE(data.m_ChildPositionArray.Resize(1, blob.arena));
    ASSERT_TRUE(data.m_ChildMagnitudeArray.Resize(2, blob.arena));
    ASSERT_TRUE(data.m_ChildPairVectorArray.Resize(3, blob.arena));
    ASSERT_TRUE(data.m_ChildPairAvgMagInvArray.Resize(4, blob.arena));
    ASSERT_TRUE(data.m_ChildNeighborListArray.Resize(5, blob.arena));
    data.m_ChildPositionArray[0] = Vector2f(1.5f, -2.0f);
    data.m_ChildPairAvgMagInvArray[3] = 7.0f;
    ASSERT_TRUE(data.m_ChildNeighborListArray[4].m_NeighborArray.Resize(2, blob.arena));
    data.m_ChildNeighborListArray[4].m_NeighborArray[1] = 9;
    const ByteArray bytes = WriteValue(data);
    TypeTree tree;
    BuildValueTree(data, tree);
    Blend2dDataConstant native, swapped;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(bytes, native));
    ASSERT_TRUE(ReadValue<SwappedBinaryRead>(SwapByTree(tree, bytes), swapped, kTransferSwapEndianess));
    for (const Blend2dDataConstant* d : {&native, &swapped})
    {
        EXPECT_EQ(d->m_ChildPositionArray.size(), 1u);
        EXPECT_EQ(d->m_ChildMagnitudeArray.size(), 2u);
        EXPECT_EQ(d->m_ChildPairVectorArray.size(), 3u);
        EXPECT_EQ(d->m_ChildPairAvgMagInvArray.size(), 4u);
        ASSERT_EQ(d->m_ChildNeighborListArray.size(), 5u);
        EXPECT_EQ(d->m_ChildPositionArray[0].y, -2.0f);
        EXPECT_EQ(d->m_ChildPairAvgMagInvArray[3], 7.0f);
        ASSERT_EQ(d->m_ChildNeighborListArray[4].m_NeighborArray.size(), 2u);
        EXPECT_EQ(d->m_ChildNeighborListArray[4].m_NeighborArray[1], 9u);
    }
}

TEST(BlendTreeConstantTest, StreamAfterANodeIsOnAFourByteBoundary)
{
    ControllerTestArena blob;
    BlendTreeNodeConstant node;
    // The node ends in a bool, so the marker that follows is read correctly only if writer and
    // reader skip the same padding.
    node.m_Mirror = true;
    const ByteArray bytes = WriteWith(
        [&](DirectBinaryWrite& t)
        {
            TransferField(t, "Base", node);
            uint32_t marker = 0x12345678u;
            TransferField(t, "marker", marker);
        });
    BlendTreeNodeConstant read;
    uint32_t marker = 0;
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes,
                                           [&](DirectBinaryRead& t)
                                           {
                                               TransferField(t, "Base", read);
                                               TransferField(t, "marker", marker);
                                           }));
    EXPECT_TRUE(read.m_Mirror);
    EXPECT_EQ(marker, 0x12345678u);
}
} // namespace
