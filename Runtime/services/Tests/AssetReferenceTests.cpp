// Asset references held outside the object graph, and the script side of the
// unused-asset collection's marking.
#include "Runtime/services/AssetReferenceStorage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/RendererAssetMarking.h"
#include "Runtime/services/UnusedAssetMarking.h"

// A loaded asset nothing in the scene refers to.
class AssetRefTestAsset : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(AssetRefTestAsset, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    AssetRefTestAsset(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(AssetRefTestAsset, "AssetRefTestAsset", "", 9741, kClassFlagsNone)
template <typename TransferFunction>
void AssetRefTestAsset::TransferFields(TransferFunction& transfer)
{
    // The class adds no fields, so its stored form is that of its base.
    Super::TransferFields(transfer);
}
VELTO_IMPLEMENT_TRANSFERS(AssetRefTestAsset)

namespace
{
const TestClassRegistration s_RegisterAssetRefTestAsset(&AssetRefTestAsset::RegisterClass);

// Records every ID it is asked to mark, 0 included.
class AssetRefRecordingMapping final : public ObjectReferenceMapping
{
public:
    void MarkReachableInstanceID(InstanceID instanceID) override { marked.push_back(instanceID); }
    std::vector<InstanceID> marked;
};

// The IDs the collector hands to the deletion queue (which frees nothing here,
// so the rest of the test world survives the collection).
std::vector<InstanceID> s_AssetRefDeleted;
// Appends, so several batches from one collection add up. SetUp and SurvivesCollection empty the
// list beforehand.
void AssetRefRecordDeletion(const InstanceID* ids, int32_t count)
{
    s_AssetRefDeleted.insert(s_AssetRefDeleted.end(), ids, ids + count);
}

// Records the collector's deletions without freeing anything.
class AssetRefDeletionRecorder final : public IEngineObjectService
{
public:
    void UnloadAllSceneObjects() override {}
    void SendLevelWasLoaded(int32_t) override {}
    // Answers true although every object stays in memory, which lets one test run the collection
    // repeatedly over the same assets.
    bool DeleteObjectsByInstanceID(const InstanceID* instanceIDs, int32_t count) override
    {
        AssetRefRecordDeletion(instanceIDs, count);
        return true;
    }
    // Marks nothing, so an asset cannot survive these collections through a script reference.
    void MarkScriptReferences(UnusedAssetMarker&) override {}
};

// Each test gets a new reference storage and an empty deletion list. Objects are remembered by ID
// and cleaned up at the end.
class AssetReferenceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureBridgeForTests();
        CreateAssetReferenceStorage();
        s_AssetRefDeleted.clear();
    }
    void TearDown() override
    {
        // One test has already destroyed the storage itself by this point, so a second destroy has
        // to be accepted.
        DestroyAssetReferenceStorage();
        for (InstanceID id : m_Made)
        {
            // An object the test destroyed is no longer found under its ID and is skipped; a
            // remembered pointer would dangle here.
            if (Object* object = FindInstanceIDInMemory(id))
                DestroyObject(object);
        }
    }
    InstanceID MakeAsset()
    {
        Object* asset = NewBridgeTestObject<AssetRefTestAsset>();
        // Persistent, as an asset loaded from a file would be. Nothing else refers to it, so the
        // test's own retains decide whether the collection keeps it.
        asset->SetIsPersistent(true);
        m_Made.push_back(asset->GetInstanceID());
        return asset->GetInstanceID();
    }
    // Runs the collection; true when the ID was left alive.
    static bool SurvivesCollection(InstanceID id)
    {
        // Declared before the scope that puts it in the slot: locals are destroyed in reverse
        // order, so the scope ends while the recorder still exists.
        AssetRefDeletionRecorder recorder;
        ScopedOwnerService<IEngineObjectService> scope(EngineObjectServiceSlot(), &recorder);
        // Without this, an ID deleted by an earlier run would still count as deleted in this one.
        s_AssetRefDeleted.clear();
        UnusedAssetCollectorState(false).Run();
        // Alive means absent from the deletion list, so an ID that was never loaded would also
        // pass. Ask only about objects that were made.
        return std::find(s_AssetRefDeleted.begin(), s_AssetRefDeleted.end(), id) == s_AssetRefDeleted.end();
    }

    std::vector<InstanceID> m_Made;
};
} // namespace

TEST_F(AssetReferenceTest, CountsGoDownPerReleaseAndTheEntryLeavesAtZero)
{
    struct Case
    {
        int retains;
        int releases;
        int32_t countAfter;
    };
    // {2, 1, 1} leaves one reference and one map entry. {1, 3, 0} releases twice more than it
    // retained and must stay at 0 instead of going to -1.
    const Case cases[] = {{2, 2, 0}, {2, 1, 1}, {1, 1, 0}, {1, 3, 0}, {3, 1, 2}};
    for (const Case& c : cases)
    {
        const InstanceID id = 1234;
        for (int i = 0; i < c.retains; ++i)
            RetainAssetReference(id);
        for (int i = 0; i < c.releases; ++i)
            ReleaseAssetReference(&id);
        EXPECT_EQ(GetAssetReferenceCount(id), c.countAfter) << c.retains << " held, " << c.releases << " released";
        EXPECT_EQ(GetAssetReferenceStorage()->size(), c.countAfter > 0 ? 1u : 0u);
        // Every case uses the same ID, so leftovers must be drained. Otherwise {2, 1, 1} would
        // pass its remaining 1 on to {1, 1, 0}, which would then end at 1.
        while (GetAssetReferenceCount(id) > 0)
            ReleaseAssetReference(&id);
    }
}

TEST_F(AssetReferenceTest, ReleasingNothingOrAnAbsentIDChangesNothing)
{
    const InstanceID held = 88;
    RetainAssetReference(held);
    const InstanceID zero = 0;
    const InstanceID absent = 90;
    // The two key values the map sets aside for empty and erased slots. Retaining either, or 0,
    // must leave no entry behind, so the final size of 1 is the held ID alone.
    const InstanceID reserved[] = {AssetReferenceMap::kEmptyKey, AssetReferenceMap::kErasedKey};
    ReleaseAssetReference(nullptr);
    ReleaseAssetReference(&zero);
    ReleaseAssetReference(&absent);
    for (const InstanceID& id : reserved)
    {
        RetainAssetReference(id);
        ReleaseAssetReference(&id);
    }
    RetainAssetReference(0);
    EXPECT_EQ(GetAssetReferenceStorage()->size(), 1u);
    EXPECT_EQ(GetAssetReferenceCount(held), 1);
}

TEST_F(AssetReferenceTest, TheCollectionKeepsAReferencedAssetUntilItsLastRelease)
{
    const InstanceID kept = MakeAsset();
    const InstanceID other = MakeAsset();
    // Two retains and one release leave a count of 1, which is enough to keep this asset; the
    // other one was never retained.
    RetainAssetReference(kept);
    RetainAssetReference(kept);
    ReleaseAssetReference(&kept);

    EXPECT_TRUE(SurvivesCollection(kept));
    EXPECT_FALSE(SurvivesCollection(other));

    // The count reaches 0 here. The earlier runs only recorded deletions, so the asset is still
    // loaded and the next collection can pick it.
    ReleaseAssetReference(&kept);
    EXPECT_FALSE(SurvivesCollection(kept));
}

TEST_F(AssetReferenceTest, RootMarkingRunsOnlyWhileTheStorageExists)
{
    RetainAssetReference(500);
    RetainAssetReference(502);
    AssetRefRecordingMapping recorder;
    // Invokes the callback directly, without a collector run, so the recorder sees just what the
    // listeners mark.
    GetEngineCallbacks().UnusedAssetsMarked.Invoke(&recorder);
    // Sorted because the order in which the storage hands out its IDs is not part of what is
    // tested.
    std::sort(recorder.marked.begin(), recorder.marked.end());
    EXPECT_EQ(recorder.marked, (std::vector<InstanceID>{500, 502}));

    DestroyAssetReferenceStorage();
    EXPECT_EQ(GetAssetReferenceStorage(), nullptr);
    recorder.marked.clear();
    GetEngineCallbacks().UnusedAssetsMarked.Invoke(&recorder);
    // With no storage there is nowhere to count, so the retain must be ignored and the count must
    // read 0 below.
    RetainAssetReference(500);
    EXPECT_TRUE(recorder.marked.empty());
    EXPECT_EQ(GetAssetReferenceCount(500), 0);
}

TEST_F(AssetReferenceTest, ScriptObjectBatchesMarkTheirEngineObjects)
{
    GameObject* gameObject = NewBridgeTestObject<GameObject>();
    m_Made.push_back(gameObject->GetInstanceID());
    // The null second entry stands for a gap in a batch: it is reported as ID 0 in its place, not
    // skipped.
    ScriptingObjectPtr wrappers[] = {ScriptWrapperOf(gameObject), nullptr};
    ASSERT_NE(wrappers[0], nullptr);

    AssetRefRecordingMapping recorder;
    // A zero or negative count must read no entry, even though the array holds a valid wrapper.
    for (int32_t count : {0, -1})
    {
        MarkScriptObjectBatch(wrappers, count, &recorder);
        EXPECT_TRUE(recorder.marked.empty()) << count;
    }
    MarkScriptObjectBatch(wrappers, 2, &recorder);
    EXPECT_EQ(recorder.marked, (std::vector<InstanceID>{gameObject->GetInstanceID(), 0}));

    // Once the engine object is gone its wrapper yields 0, which marks nothing.
    recorder.marked.clear();
    DestroyObject(gameObject);
    MarkScriptObjectBatch(wrappers, 1, &recorder);
    EXPECT_EQ(recorder.marked, (std::vector<InstanceID>{0}));
}

namespace
{
// A renderer built directly (never registered): the marking reads only its
// material list and its two transform references.
class AssetRefMarkedRenderer final : public Renderer
{
public:
    AssetRefMarkedRenderer()
        : Renderer(1, kMemBaseObject, kCreateObjectDefault)
    {
    }
    // Sets the references from bare IDs; the tests pass made-up ones with no loaded object behind
    // them.
    void SetReferences(const std::vector<InstanceID>& materials, InstanceID anchor, InstanceID root)
    {
        // The list is sized first so that each material below has a slot to go into.
        SetMaterialCount(static_cast<int32_t>(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            SetMaterialAt(materials[i], static_cast<int32_t>(i));
        m_ProbeAnchor.SetInstanceID(anchor);
        m_StaticBatchRoot.SetInstanceID(root);
    }
};
} // namespace

TEST_F(AssetReferenceTest, RenderersMarkTheirMaterialsInOrderThenAnchorAndBatchRoot)
{
    struct Case
    {
        const char* name;
        std::vector<InstanceID> materials;
        InstanceID anchor, root;
        std::vector<InstanceID> marked;
    };
    // The first case stores 30, 10, 20 so that sorted or reversed marking would fail. In the
    // others an ID of 0 must be left out: the recorder keeps zeros, so a marked empty slot would
    // show up in the result.
    const Case cases[] = {
        {"MaterialsAnchorRoot", {30, 10, 20}, 40, 50, {30, 10, 20, 40, 50}},
        {"NoMaterialsOnlyTheAnchor", {}, 40, 0, {40}},
        {"EmptySlotsAndNoAnchorMarkNothing", {0, 0}, 0, 0, {}},
    };
    for (const Case& c : cases)
    {
        AssetRefMarkedRenderer renderer;
        renderer.SetReferences(c.materials, c.anchor, c.root);
        AssetRefRecordingMapping recorder;
        MarkRendererReferences(renderer, recorder);
        EXPECT_EQ(recorder.marked, c.marked) << c.name;
    }
}
