/*
 * Exercises the base renderer through the concrete TestMeshRenderer: packed flags and sort keys,
 * material slots, static batching, scene membership and the stored form. Tests that need a live
 * object take one from AddRendererObject, and the fixture destroys it; loose objects made with
 * NewTestObject are destroyed by the test itself. The reference tests run Transfer with an
 * IDRemapTransfer whose functor sees an ID and returns its replacement, so one pass can record and
 * rewrite at once. The stored-form tests write bytes, sometimes damage them, and read them into a
 * fresh renderer. The scene tests step the shared culling scene by explicit calls, so queued
 * changes and visibility frames take effect at known points.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"
#include "Runtime/serialize/IDRemapTransfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
class RendererTest : public RenderersFixture
{
};

TEST_F(RendererTest, NewRendererFlagsSortKeyAndMaterialSlots)
{
    // The low digit of the expected flags is the mesh type, 1. Traced: 1 | 0x540 is 0x541, the
    // mask leaves 0x141, and the last or gives 0x14541. The top byte and the visible bit are left
    // out of the comparison.
    TestMeshRenderer& renderer = AddRendererObject("A");
    // Base constructor: type | 0x540; renderer: mask 0xFC33FF, then or 0x14400.
    EXPECT_EQ(0x014541u, renderer.GetRendererData().settings.flags & 0xFFFFFFu & ~kRendererVisible);
    // The layer fills the upper 16 bits and the order the lower 16, each with 0x8000 added, so 0/0
    // gives 0x8000 in both halves.
    EXPECT_EQ(static_cast<int32_t>(0x80008000u), renderer.GetRendererData().settings.sortingValue);

    // Adding 0x8000 maps the signed range onto 0 to 0xFFFF, so keys compared as unsigned numbers
    // sort by layer first and then by order. Layer -1 with order -32768 becomes 0x7FFF and 0x0000,
    // just below layer 0.
    struct SortCase
    {
        int16_t layer;
        int16_t order;
        uint32_t key;
    };
    // The cases run on one renderer, so each also shows that both halves of the previous key were
    // replaced, with no carry from one half into the other.
    for (const SortCase& c : {SortCase{0, 0, 0x80008000u}, SortCase{-1, -32768, 0x7FFF0000u},
                              SortCase{1, 1, 0x80018001u}, SortCase{0, 32767, 0x8000FFFFu}})
    {
        renderer.SetSortingLayer(c.layer);
        renderer.SetSortingOrder(c.order);
        EXPECT_EQ(c.key, static_cast<uint32_t>(renderer.GetRendererData().settings.sortingValue))
            << c.layer << "/" << c.order;
    }

    // The script setter keeps three slots, makes one from none.
    renderer.SetMaterialCount(3);
    // The material ID comes first and the slot second: this puts 11 into slot 1.
    renderer.SetMaterialAt(11, 1);
    renderer.SetSharedMaterialScript(42);
    EXPECT_EQ(3, renderer.GetMaterialCount());
    EXPECT_EQ(42, renderer.GetMaterial(0));
    EXPECT_EQ(11, renderer.GetMaterial(1));
    // With no slot left the script setter has nowhere to write, so it has to grow the list to one
    // before storing 43.
    renderer.SetMaterialCount(0);
    renderer.SetSharedMaterialScript(43);
    EXPECT_EQ(1, renderer.GetMaterialCount());
    EXPECT_EQ(43, renderer.GetMaterial(0));

    // Slots added by a count are empty, also where the storage held materials.
    renderer.SetMaterialCount(0);
    // Slot 0 held 43 and slot 1 held 11 before the shrinks. Growing again must write zeros, or
    // those old IDs would come back.
    renderer.SetMaterialCount(3);
    for (int32_t slot = 0; slot < 3; ++slot)
        EXPECT_EQ(0, renderer.GetMaterial(slot)) << slot;
}

TEST_F(RendererTest, StaticBatchSubsetsFollowTheMaterialCount)
{
    TestMeshRenderer& renderer = AddRendererObject("A");
    renderer.SetMaterialCount(3);
    // The subset is the first index plus the slot, with the slot held to the batch's count less
    // one: slot 2 gives 10 + min(2, 1) = 11.
    renderer.SetStaticBatchInfo(10, 2);
    EXPECT_EQ(10, renderer.GetSubsetIndex(0));
    EXPECT_EQ(11, renderer.GetSubsetIndex(1));
    EXPECT_EQ(11, renderer.GetSubsetIndex(2)) << "materials past the batch use its last subset";
    // Dropping all materials resets the subset count but keeps the first index. With a count of 0
    // the slot is no longer limited, so slot 4 gives 10 + 4 = 14.
    renderer.SetMaterialCount(0);
    EXPECT_EQ(0, renderer.GetStaticBatchInfo().subMeshCount);
    EXPECT_EQ(10, renderer.GetSubsetIndex(0));
    EXPECT_EQ(14, renderer.GetSubsetIndex(4));
}

// A statically batched renderer is placed by its batch root; once the root
// is gone, by the hidden identity object, never by its own game object.
TEST_F(RendererTest, BatchedRendererWithoutItsRootIsPlacedByTheIdentityTransform)
{
    TestMeshRenderer& renderer = AddRendererObject("batched");
    // The object, the batch root and the origin lie at three different places, so a wrong choice
    // of transform shows up in the position checks below.
    renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(5, 0, 0));
    renderer.SetMaterialCount(1);
    renderer.SetStaticBatchInfo(0, 1);
    GameObject* root = NewTransformObject("root");
    root->GetTransform()->SetPosition(Vector3f(0, 7, 0));
    renderer.SetStaticBatchRoot(root->GetTransform());
    EXPECT_EQ(renderer.GetEffectiveTransform(), root->GetTransform());
    // The renderer still has its batch info but its root no longer exists, which is the case where
    // the identity object steps in.
    DestroyTransformObject(root);

    Transform* identity = renderer.GetEffectiveTransform();
    ASSERT_NE(identity, nullptr);
    EXPECT_STREQ(identity->GetGameObject()->GetName(), "InternalIdentityTransform");
    // 125 and 61 differ by 64, so the shutdown callback below clears that one bit and leaves the
    // other hide flags alone.
    EXPECT_EQ(identity->GetGameObject()->GetHideFlags(), 125u);
    EXPECT_EQ(identity->GetPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(renderer.GetEffectiveTransform(), identity) << "made once";
    AABB world;
    // The box is marked dirty before it is read, so the check sees it placed by the current
    // transform. The local box is centred on the origin; the renderer's own object would have put
    // the centre at (5, 0, 0).
    renderer.MarkTransformDirty();
    renderer.GetWorldAABB(world);
    EXPECT_EQ(world.m_Center, Vector3f(0, 0, 0));
    GetEngineCallbacks().ShutdownCleanupBegin.Invoke();
    EXPECT_EQ(identity->GetGameObject()->GetHideFlags(), 61u) << "shutdown hands it to the final clean-up";
    // The identity object is shared by renderers and not in the fixture's list, so it is destroyed
    // here. This must follow the flag check, which still reads it.
    Renderer::DestroyIdentityTransform();
}

// Without a group component above it a renderer's group bits become all ones
// again, after a new parent as after a sort-key update; the low bits stay.
TEST_F(RendererTest, ParentChangesAndSortKeysResolveTheRendererGroupAgain)
{
    TestMeshRenderer& renderer = AddRendererObject("grouped");
    // A reference into the render data, so the checks below see what the hierarchy change and
    // UpdateSortKey write without fetching it again.
    int32_t& key = renderer.GetRendererData().settings.sortingGroupKey;
    EXPECT_EQ(static_cast<uint32_t>(key), 0xFFFFF000u);
    // Plants group 5 above the low 12 bits and 0x123 in them, giving 0x5123. Resolving without a
    // group must turn this into 0xFFFFF123: the upper 20 bits are replaced and the lower 12
    // survive.
    key = static_cast<int32_t>((5u << 12) | 0x123u);
    GameObject* parent = NewTransformObject("parent");
    ASSERT_TRUE(
        renderer.GetGameObject()->GetTransform()->SetParent(parent->GetTransform(), kTransformWorldPositionStays));
    EXPECT_EQ(static_cast<uint32_t>(key), 0xFFFFF123u) << "the hierarchy system resolved it";

    // This time no parent changes; UpdateSortKey alone has to replace group 7. The low bits start
    // at zero and stay there.
    key = static_cast<int32_t>(7u << 12);
    renderer.UpdateSortKey();
    EXPECT_EQ(static_cast<uint32_t>(key), 0xFFFFF000u);
    // The renderer's object belongs to the fixture, which destroys it in TearDown, so it is
    // detached before the parent above it goes away.
    ASSERT_TRUE(renderer.GetGameObject()->GetTransform()->SetParent(nullptr, kTransformWorldPositionStays));
    DestroyTransformObject(parent);
}

// The renderer's own copy of a material is made once and replaces the shared
// one in its slot; beyond the count it copies the default material.
TEST_F(RendererTest, InstantiatedMaterialIsMadeOnceAndTakesTheSlot)
{
    TestMeshRenderer& renderer = AddRendererObject("instanced");
    auto* shared = NewTestObject<Material>();
    shared->SetName("Shared");
    renderer.SetMaterialCount(1);
    // The slot stores the material's instance ID, not a pointer, which is why the checks below
    // compare IDs.
    renderer.SetMaterialAt(shared->GetInstanceID(), 0);
    // A negative slot yields null and, as the later count of 1 shows, adds no slot.
    EXPECT_EQ(renderer.GetInstantiatedMaterial(-1), nullptr);

    Material* own = renderer.GetInstantiatedMaterial(0);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    EXPECT_STREQ(own->GetName(), "Shared (Instance)");
    EXPECT_EQ(renderer.GetMaterial(0), own->GetInstanceID());
    // After the first call the slot names the copy. The second call must recognise it as the
    // renderer's own, or it would make a copy of the copy.
    EXPECT_EQ(renderer.GetInstantiatedMaterial(0), own) << "the renderer's own copy is kept";
    EXPECT_EQ(renderer.GetMaterialCount(), 1);

    // Collects the copies made here so that the test can destroy them at the end.
    std::vector<Object*> made = {own};
    // The part beyond the count needs a default material to copy from, so it runs just where one
    // is present.
    if (Material::GetDefaultMaterial() != nullptr)
    {
        // Slot 2 with a count of 1 grows the list to 3. Slot 1 lies in the gap and stays empty,
        // with ID 0.
        Material* beyond = renderer.GetInstantiatedMaterial(2);
        ASSERT_NE(beyond, nullptr);
        made.push_back(beyond);
        EXPECT_EQ(renderer.GetMaterialCount(), 3);
        EXPECT_EQ(renderer.GetMaterial(1), 0);
        EXPECT_EQ(renderer.GetMaterial(2), beyond->GetInstanceID());
    }
    for (Object* material : made)
        DestroyObject(material);
    DestroyObject(shared);
}

// Numbers every reference the remap pass visits, in order.
class RendererRemapNumbering final : public GenerateIDFunctor
{
public:
    // Has two modes. With next set, it hands out running numbers whatever came in, so even null
    // references get distinct IDs. With next at 0, it returns the incoming ID plus 1000, so the
    // old value can still be told from the new one.
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags metaFlags) override
    {
        // Keeps just the member bit of the flags, so the expected pairs do not depend on other
        // flags a field may carry.
        visits.push_back({instanceID, metaFlags & kMetaFlagMember});
        return next != 0 ? next++ : instanceID + 1000;
    }
    InstanceID next = 0;
    std::vector<std::pair<InstanceID, FieldMetaFlags>> visits;
};

TEST_F(RendererTest, RemapVisitsMaterialsBatchRootProbeAnchorAndVolumeOverride)
{
    auto* renderer = NewTestObject<TestMeshRenderer>();
    // Two materials, the batch root, the probe anchor and the volume override make the five
    // references that the test looks for at the end of the visits.
    renderer->SetMaterialCount(2);
    RendererRemapNumbering numbering;
    // The first pass fills the references with 100, 101 and so on, which gives the second pass
    // known, distinct values to report.
    numbering.next = 100;
    IDRemapTransfer first(kTransferNoOptions, true);
    first.SetGenerateIDFunctor(&numbering);
    renderer->Transfer(first);
    ASSERT_GE(numbering.visits.size(), 5u);
    const size_t own = numbering.visits.size() - 5; // the component's references come first

    // With next left at 0 this one records what the first pass stored and moves each ID up by
    // 1000.
    RendererRemapNumbering recorder;
    IDRemapTransfer second(kTransferNoOptions, true);
    second.SetGenerateIDFunctor(&recorder);
    renderer->Transfer(second);
    ASSERT_EQ(recorder.visits.size(), numbering.visits.size());
    // The component's own references take the first numbers, so the first material got 100 + own.
    // With one such reference, base would be 101.
    const InstanceID base = static_cast<InstanceID>(100 + own);
    // In visit order: two materials, batch root, probe anchor, volume override. Of the five, just
    // the batch root is visited with the member flag.
    const std::vector<std::pair<InstanceID, FieldMetaFlags>> expected = {
        {base, 0}, {base + 1, 0}, {base + 2, 1}, {base + 3, 0}, {base + 4, 0}};
    const std::vector<std::pair<InstanceID, FieldMetaFlags>> visited(recorder.visits.begin() + own,
                                                                     recorder.visits.end());
    EXPECT_EQ(visited, expected);
    // The getters show that the returned IDs were written back into the fields and not merely
    // counted.
    EXPECT_EQ(renderer->GetMaterial(1), base + 1 + 1000);
    EXPECT_EQ(renderer->GetStaticBatchRootInstanceID(), base + 2 + 1000);
    EXPECT_EQ(renderer->GetProbeAnchorInstanceID(), base + 3 + 1000);
    EXPECT_EQ(renderer->GetRendererData().probeAnchor, base + 3 + 1000) << "the render data follows";
    DestroyObject(renderer);
}

TEST_F(RendererTest, MembershipFollowsEnabledAndActive)
{
    TestMeshRenderer& renderer = AddRendererObject("A", false);
    // A handle of -1 means the renderer is not in the scene; 0 is the first node of an otherwise
    // empty scene.
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_EQ(0, Scene().GetNodeCount());
    renderer.SetEnabled(true);
    EXPECT_EQ(0, renderer.GetSceneHandle());
    renderer.SetEnabled(true);
    EXPECT_EQ(1, Scene().GetNodeCount()) << "enabling twice registers once";
    // Registration is also counted by game object ID. This count and the scene have to move
    // together, here and through the deactivation below.
    EXPECT_EQ(1, GetRegisteredRendererCount(renderer.GetGameObject()->GetInstanceID()));

    // The renderer stays enabled, yet an inactive object takes it out. Reactivating puts it back
    // without another SetEnabled call.
    renderer.GetGameObject()->SetActive(false);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    EXPECT_EQ(0, Scene().GetNodeCount());
    EXPECT_EQ(0, GetRegisteredRendererCount(renderer.GetGameObject()->GetInstanceID()));
    renderer.GetGameObject()->SetActive(true);
    EXPECT_EQ(0, renderer.GetSceneHandle());
}

TEST_F(RendererTest, RegisteringWhileIteratingWaitsForThePendingChanges)
{
    TestMeshRenderer& renderer = AddRendererObject("A", false);
    // While the scene is being iterated its nodes must not change, so enabling queues the
    // registration and the handle stays -1 until ApplyPendingChanges.
    Scene().SetIterating(true);
    renderer.SetEnabled(true);
    EXPECT_EQ(-1, renderer.GetSceneHandle());
    Scene().SetIterating(false);
    Scene().ApplyPendingChanges();
    EXPECT_EQ(0, renderer.GetSceneHandle());

    // Deactivated before the change applies: nothing is registered.
    TestMeshRenderer& other = AddRendererObject("B", false);
    Scene().SetIterating(true);
    other.SetEnabled(true);
    // There is no node to remove yet, so the queued registration itself must come to nothing. The
    // one node counted below is that of A.
    other.GetGameObject()->SetActive(false);
    Scene().SetIterating(false);
    Scene().ApplyPendingChanges();
    EXPECT_EQ(-1, other.GetSceneHandle());
    EXPECT_EQ(1, Scene().GetNodeCount());
}

TEST_F(RendererTest, DeactivatingAVisibleRendererSendsInvisibleOnce)
{
    TestMeshRenderer& renderer = AddRendererObject("A");
    // Event-list observers (animation culling) hear before the visible message
    // and after the invisible one.
    renderer.AddEventCallback([](void*, Object*, int32_t code)
                              { VisibilityRecorder::Log().push_back("event " + std::to_string(code)); },
                              nullptr);
    // The scene names visible nodes by handle, so the handle is read while the renderer is
    // registered; after deactivation it would be -1.
    const int32_t visible[] = {renderer.GetSceneHandle()};
    Scene().MarkVisibleNodes(nullptr, 0, visible, 1);
    EXPECT_TRUE(renderer.IsVisibleInScene());
    // The renderer leaves the scene while still counted as visible, so the invisible message is
    // owed. Finishing two frames would expose a second one.
    renderer.GetGameObject()->SetActive(false);
    Scene().FinishVisibilityFrame();
    Scene().FinishVisibilityFrame();
    EXPECT_EQ((std::vector<std::string>{"event 0", "A:OnBecameVisible", "A:OnBecameInvisible", "event 1"}),
              VisibilityRecorder::Log());
}

// Records the references a remap pass visits and keeps them.
class RendererReferenceRecorder final : public GenerateIDFunctor
{
public:
    // Returns each ID unchanged, so a pass with this functor reads an object's references without
    // altering them.
    InstanceID GenerateInstanceID(InstanceID instanceID, FieldMetaFlags) override
    {
        ids.push_back(instanceID);
        return instanceID;
    }
    std::vector<InstanceID> ids;
};

// Lists the references in transfer order, the component's own ones first and the renderer's five
// or so last, depending on the material count.
std::vector<InstanceID> RendererReferences(Renderer& renderer)
{
    RendererReferenceRecorder recorder;
    IDRemapTransfer visit(kTransferNoOptions, true);
    visit.SetGenerateIDFunctor(&recorder);
    renderer.Transfer(visit);
    return recorder.ids;
}

// All 18 fields, each set away from its default, through the type tree, the
// write and the three reads (the remap pass is the test above).
TEST_F(RendererTest, StoredFormRoundTripsInEveryBackEnd)
{
    auto* source = NewTestObject<TestMeshRenderer>();
    // Renderers from the fixture are enabled by default, so the stored value is set to the
    // opposite.
    source->SetEnabled(false);
    uint32_t& flags = source->GetRendererData().settings.flags;
    // The three fields are cleared together before the new values go in. Or-ing onto the defaults
    // could leave extra bits set and blur the values.
    const uint32_t probeAndMotionBits = static_cast<uint32_t>(kRendererMotionVectorMask) |
                                        static_cast<uint32_t>(kRendererLightProbeUsageMask) |
                                        static_cast<uint32_t>(kRendererReflectionProbeUsageMask);
    // Motion vectors 2, light probes 3, reflection probes 0.
    flags = (flags & ~probeAndMotionBits) | (2u << kRendererMotionVectorShift) | (3u << kRendererLightProbeUsageShift);
    source->SetCastShadows(2);
    source->SetReceiveShadows(false);
    source->GetRendererData().settings.lightmapIndex = 3;
    source->GetRendererData().settings.realtimeLightmapIndex = 4;
    source->GetRendererData().settings.lightmapScaleOffset = Vector4f(2, 3, 4, 5);
    source->GetRendererData().settings.realtimeLightmapScaleOffset = Vector4f(6, 7, 8, 9);
    // Materials come before the batch info, as a change of the material count can reset the subset
    // count.
    source->SetMaterialCount(2);
    source->SetStaticBatchInfo(5, 2);
    source->SetSortingLayerIDForTest(0x1234567);
    // The layer and the stored layer ID are separate fields; both are checked after the read, so
    // setting one must not disturb the other.
    source->SetSortingLayer(-2);
    source->SetSortingOrder(9);
    // Every reference (materials, batch root, probe anchor, volume override)
    // gets an ID of its own.
    RendererRemapNumbering numbering;
    numbering.next = 100;
    IDRemapTransfer remap(kTransferNoOptions, true);
    remap.SetGenerateIDFunctor(&numbering);
    source->Transfer(remap);
    // Snapshot of the IDs after numbering. The reads below must reproduce the last five of them in
    // the same order.
    const std::vector<InstanceID> references = RendererReferences(*source);
    ASSERT_GE(references.size(), 5u);
    EXPECT_NE(0, source->GetStaticBatchRootInstanceID());

    TypeTree tree;
    // The tree describes the field layout of the bytes. The byte swap needs it to find the width
    // of each value, and the tolerant read uses it to match fields.
    TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, source, sizeof(TestMeshRenderer));
    source->Transfer(builder);
    // The readers must get the same skip flag as this write, or they would expect references that
    // the bytes do not hold.
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source->Transfer(t); }, kTransferSkipOwnerReferences);

    auto expect = [&](TestMeshRenderer& read, const char* how)
    {
        SCOPED_TRACE(how);
        EXPECT_FALSE(read.GetEnabled());
        // The visible bit is scene state and is left out on both sides; all other flag bits must
        // match.
        EXPECT_EQ(source->GetRendererData().settings.flags & ~kRendererVisible,
                  read.GetRendererData().settings.flags & ~kRendererVisible);
        EXPECT_EQ(3, read.GetRendererData().settings.lightmapIndex);
        EXPECT_EQ(4, read.GetRendererData().settings.realtimeLightmapIndex);
        EXPECT_EQ(Vector4f(2, 3, 4, 5), read.GetRendererData().settings.lightmapScaleOffset);
        EXPECT_EQ(Vector4f(6, 7, 8, 9), read.GetRendererData().settings.realtimeLightmapScaleOffset);
        EXPECT_EQ(2, read.GetMaterialCount());
        EXPECT_EQ(5, read.GetStaticBatchInfo().firstSubMesh);
        EXPECT_EQ(2, read.GetStaticBatchInfo().subMeshCount);
        EXPECT_EQ(0x1234567, read.GetSortingLayerID());
        EXPECT_EQ(-2, read.GetSortingLayer());
        EXPECT_EQ(9, read.GetSortingOrder());
        const std::vector<InstanceID> readReferences = RendererReferences(read);
        // Guards the end() - 5 below. A failed ASSERT leaves just this lambda, so the remaining
        // back ends are still tried.
        ASSERT_EQ(references.size(), readReferences.size());
        // Owner references were skipped in the write, so the leading entries may differ. The last
        // five are the two materials, batch root, probe anchor and volume override.
        EXPECT_TRUE(std::equal(references.end() - 5, references.end(), readReferences.end() - 5));
    };
    auto* direct = NewTestObject<TestMeshRenderer>();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(
        bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }, kTransferSkipOwnerReferences));
    expect(*direct, "direct");
    auto* swapped = NewTestObject<TestMeshRenderer>();
    // The bytes are reversed value by value along the tree, then read with the swap flag, which
    // must give back the original values.
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); },
        kTransferSkipOwnerReferences | kTransferSwapEndianess));
    expect(*swapped, "swapped");
    auto* tolerant = NewTestObject<TestMeshRenderer>();
    EXPECT_TRUE(ReadTolerantWith(
        tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }, kTransferSkipOwnerReferences));
    expect(*tolerant, "tolerant");
    for (TestMeshRenderer* r : {source, direct, swapped, tolerant})
        DestroyObject(r);
}

TEST_F(RendererTest, FlagBytesAreMaskedOnReadAndLeaveOtherBits)
{
    TestMeshRenderer& source = AddRendererObject("A");
    ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source.Transfer(t); }, kTransferSkipOwnerReferences);
    // Bytes 0 and 1 are m_Enabled and m_CastShadows, byte 2 m_ReceiveShadows.
    bytes[1] = 7;
    // Both bytes now hold bits outside their fields. Cast shadows keeps two bits, so 7 & 3 is 3;
    // receive shadows keeps one, so 2 & 1 is 0 and reads as false although the byte is not zero.
    bytes[2] = 2;
    auto* read = NewTestObject<TestMeshRenderer>();
    // Set before the read, so the check below shows that Transfer replaces the fields it owns and
    // not the whole flag word.
    read->GetRendererData().settings.flags |= 1u << 20; // a bit no field owns
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(
        bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }, kTransferSkipOwnerReferences));
    EXPECT_EQ(3u, read->GetCastShadows());
    EXPECT_FALSE(read->GetReceiveShadows());
    EXPECT_NE(0u, read->GetRendererData().settings.flags & (1u << 20));
    EXPECT_EQ(static_cast<uint32_t>(kRendererMesh), read->GetRendererData().settings.flags & kRendererTypeMask);
    DestroyObject(read);
}

TEST_F(RendererTest, DamagedMaterialCountIsBoundedByTheBytesLeft)
{
    TestMeshRenderer& source = AddRendererObject("A");
    source.SetMaterialCount(1);
    ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { source.Transfer(t); }, kTransferSkipOwnerReferences);
    // After 6 flag bytes, padding to 8, two uint16 and two Vector4f: the count.
    const size_t countOffset = 8 + 4 + 32;
    // Confirms that offset 44 really is the low byte of the count before the next line damages it.
    ASSERT_EQ(1, bytes[countOffset]);
    // Sets the top byte of the little-endian count, turning 1 into 0x7F000001, over two thousand
    // million entries. The reader has to drop this count instead of allocating for it, which
    // leaves no materials.
    bytes[countOffset + 3] = 0x7f;
    auto* read = NewTestObject<TestMeshRenderer>();
    ReadWith<DirectBinaryRead>(
        bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }, kTransferSkipOwnerReferences);
    EXPECT_EQ(0, read->GetMaterialCount());
    DestroyObject(read);
}
} // namespace
