/*
 * Builds small object graphs, runs UnloadUnusedAssets over them and checks which instance IDs can
 * still be found, what was logged and how deletions were batched. The fixture records the ID of
 * each object it makes, so TearDown can destroy those that a pass left behind. The classes
 * registered here give the collector leaf types and a component root to work on. Loading hooks,
 * the manager table and the engine callbacks are shared state that has to be put back after use.
 */
#include "Runtime/files/loading/UnusedAssetCollector.h"

#include <regex>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/loading/Tests/LoadingTestSupport.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"

// Stand-ins: a mesh (a leaf class), the resource manager (a leaf manager) and
// a scene component using a material and a mesh.
class UacMesh : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(UacMesh, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    UacMesh(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    PPtr<Object> m_Ref;
};
// Class ID 43 is in the collector's leaf list, so a marked UacMesh is not traversed and a pass
// never follows m_Ref.
VELTO_IMPLEMENT_OBJECT_CLASS(UacMesh, "Mesh", "", 43, kClassFlagsNone)
template <typename TransferFunction>
void UacMesh::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Ref", m_Ref);
}
VELTO_IMPLEMENT_TRANSFERS(UacMesh)

class UacResourceManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(UacResourceManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()
    UacResourceManager(MemoryLabel label, ObjectCreationMode)
        : GlobalGameManager(label)
    {
    }
    PPtr<Object> m_Resource;
};
// 147 is a leaf ID as well: the manager itself is marked, yet m_Resource is not followed.
VELTO_IMPLEMENT_OBJECT_CLASS(UacResourceManager, "ResourceManager", "", 147, kClassFlagsNone)
template <typename TransferFunction>
void UacResourceManager::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Resource", m_Resource);
}
VELTO_IMPLEMENT_TRANSFERS(UacResourceManager)

class UacRenderer : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(UacRenderer, Velto::Component)
    VELTO_DECLARE_TRANSFERS()
    UacRenderer(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    PPtr<Object> m_Material;
    PPtr<Object> m_Mesh;
};
// 9660 is not a leaf ID, so the collector visits both references through the generic transfer.
VELTO_IMPLEMENT_OBJECT_CLASS(UacRenderer, "UacRenderer", "", 9660, kClassFlagsNone)
template <typename TransferFunction>
void UacRenderer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Material", m_Material);
    TransferField(transfer, "m_Mesh", m_Mesh);
}
VELTO_IMPLEMENT_TRANSFERS(UacRenderer)

namespace
{
const TestClassRegistration s_RegisterUacMesh(&UacMesh::RegisterClass);
const TestClassRegistration s_RegisterUacResourceManager(&UacResourceManager::RegisterClass);
const TestClassRegistration s_RegisterUacRenderer(&UacRenderer::RegisterClass);

// Read by the callback during a pass, so a test has to set it first; an ID of 0 is ignored by the
// marker.
InstanceID s_UacScriptReferenced = 0;
void UacMarkScriptReferences(UnusedAssetMarker& marker)
{
    marker.MarkReachableInstanceID(s_UacScriptReferenced);
}

class UnusedAssetCollectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        ResetLoadingHooks();
    }
    void TearDown() override
    {
        ResetLoadingHooks();
        // The table must not keep pointing at a manager that the loop below destroys.
        SetManagerInTable(kResourceManagerSlot, nullptr);
        for (InstanceID id : m_Made)
        {
            // A pass may have destroyed the object already, so it is looked up by ID and skipped
            // when it is gone.
            if (Object* object = FindInstanceIDInMemory(id))
                DestroyObject(object);
        }
    }

    // A loaded asset (persistent) or a run-time object.
    template <typename T>
    T* Make(bool persistent, uint32_t hideFlags = 0)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->SetIsPersistent(persistent);
        object->SetHideFlags(hideFlags);
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    static bool Alive(const Object* object, InstanceID id)
    {
        return object != nullptr && FindInstanceIDInMemory(id) != nullptr;
    }

    std::vector<InstanceID> m_Made;
};
} // namespace

TEST_F(UnusedAssetCollectorTest, UnreferencedAssetsGoAndWhatRootsReachStays)
{
    // An unreferenced material takes its texture with it.
    LstMaterial* material = Make<LstMaterial>(true);
    LstTexture* texture = Make<LstTexture>(true);
    material->m_Texture = PPtr<Object>(texture->GetInstanceID());
    // The resource manager is a leaf: its mesh is not kept.
    UacResourceManager* resources = Make<UacResourceManager>(true);
    UacMesh* resourceMesh = Make<UacMesh>(true);
    resources->m_Resource = PPtr<Object>(resourceMesh->GetInstanceID());
    // Only this slot keeps the manager: it is persistent and has no hide flag, so without the
    // table entry nothing would mark it.
    SetManagerInTable(kResourceManagerSlot, resources);
    // A run-time object that must not be unloaded keeps what it refers to.
    LstSceneNode* keeper = Make<LstSceneNode>(false, 32);
    LstTexture* keptTexture = Make<LstTexture>(true);
    keeper->m_Ref = PPtr<Object>(keptTexture->GetInstanceID());
    // A scene component keeps its material (and the material its texture) and mesh.
    UacRenderer* renderer = Make<UacRenderer>(false);
    LstMaterial* sceneMaterial = Make<LstMaterial>(true);
    LstTexture* sceneTexture = Make<LstTexture>(true);
    UacMesh* sceneMesh = Make<UacMesh>(true);
    // Two steps from the root: traversing the renderer marks the material, and traversing the
    // material marks this texture.
    sceneMaterial->m_Texture = PPtr<Object>(sceneTexture->GetInstanceID());
    renderer->m_Material = PPtr<Object>(sceneMaterial->GetInstanceID());
    renderer->m_Mesh = PPtr<Object>(sceneMesh->GetInstanceID());
    // A mesh is a leaf: what only it refers to goes.
    LstTexture* behindMesh = Make<LstTexture>(true);
    sceneMesh->m_Ref = PPtr<Object>(behindMesh->GetInstanceID());
    // Bundles are never collected.
    AssetBundle* bundle = Make<AssetBundle>(true);

    // Four of the twelve should go: the material and its texture, the manager's mesh and the
    // texture behind the scene mesh.
    const std::vector<std::pair<Object*, bool>> expected = {
        {material, false},    {texture, false},    {resources, true},   {resourceMesh, false},
        {keeper, true},       {keptTexture, true}, {renderer, true},    {sceneMaterial, true},
        {sceneTexture, true}, {sceneMesh, true},   {behindMesh, false}, {bundle, true}};
    // The IDs are read before the pass, as pointers to deleted objects must not be used after it.
    std::vector<InstanceID> ids;
    for (const auto& entry : expected)
        ids.push_back(entry.first->GetInstanceID());

    // The sizes count all loaded objects, so the comparison with the printed numbers holds even if
    // the pass unloads others than those listed.
    const size_t before = GetInstanceIDMap()->size();
    ScopedLogCapture log;
    UnloadUnusedAssets(false);
    const size_t after = GetInstanceIDMap()->size();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(FindInstanceIDInMemory(ids[i]) != nullptr, expected[i].second) << "object " << i;

    EXPECT_TRUE(log.Errors().empty());
    const std::string console = log.ConsoleText();
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        console, match,
        std::regex("\nUnloading ([0-9]+) unused Assets to reduce memory usage\\. Loaded Objects now: ([0-9]+)\\.\n")))
        << console;
    EXPECT_EQ(std::stoul(match[1]), before - after);
    EXPECT_EQ(std::stoul(match[2]), after);
    // Only the shape of the timing line is checked, as the times vary; the two spaces before
    // DeleteObjects belong to the format.
    EXPECT_TRUE(std::regex_search(console, std::regex("Total: [0-9.]+ ms \\(FindLiveObjects: [0-9.]+ ms "
                                                      "CreateObjectMapping: [0-9.]+ ms MarkObjects: [0-9.]+ ms  "
                                                      "DeleteObjects: [0-9.]+ ms\\)\n\n")))
        << console;
}

TEST_F(UnusedAssetCollectorTest, ScriptReferencesKeepAnAssetOnlyWhenAskedFor)
{
    // Declared before the scope, so the service outlives its registration.
    RecordingEngineObjects objects;
    objects.markScriptReferences = [](UnusedAssetMarker& marker) { UacMarkScriptReferences(marker); };
    ScopedOwnerService<IEngineObjectService> scope(EngineObjectServiceSlot(), &objects);
    // Nothing but the script callback reports this persistent material, so the flag alone decides
    // whether it survives.
    LstMaterial* referenced = Make<LstMaterial>(true);
    s_UacScriptReferenced = referenced->GetInstanceID();
    ScopedLogCapture log;
    UnloadUnusedAssets(true);
    EXPECT_NE(FindInstanceIDInMemory(s_UacScriptReferenced), nullptr);
    // Each call builds a new collector state, so the mark from the first pass does not carry over.
    UnloadUnusedAssets(false);
    EXPECT_EQ(FindInstanceIDInMemory(s_UacScriptReferenced), nullptr);
}

namespace
{
InstanceID s_UacLoadedDuringMark = 0;
// Runs after the collector has taken its starting count, so one more object is loaded at the
// check: 40 at the start would be 41 there.
void UacLoadWhileMarking(ObjectReferenceMapping*)
{
    Object* object = Object::Produce(LstTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    object->SetHideFlags(32);
    // The new object is not among the candidates listed at the start of the pass, so that pass
    // does not delete it and the test has to.
    s_UacLoadedDuringMark = object->GetInstanceID();
}
} // namespace

TEST_F(UnusedAssetCollectorTest, MarkingThatLoadsAnObjectIsReported)
{
    GetEngineCallbacks().UnusedAssetsMarked.Register(&UacLoadWhileMarking);
    ScopedLogCapture log;
    UnloadUnusedAssets(false);
    // Unregistered before anything is asserted, so a failure cannot leave the callback active for
    // later tests.
    GetEngineCallbacks().UnusedAssetsMarked.Unregister(&UacLoadWhileMarking);
    // Recorded before ASSERT_EQ, which leaves the test on failure, so TearDown still destroys the
    // object.
    m_Made.push_back(s_UacLoadedDuringMark);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0],
              "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");
}

TEST_F(UnusedAssetCollectorTest, DeletionGoesThroughTheDeletionQueueInBatchesWhenThereIsOne)
{
    // Static, so the lambda below can use it without a capture; clearing it drops the counts of an
    // earlier run in the same process.
    static std::vector<int32_t> s_Batches;
    s_Batches.clear();
    RecordingEngineObjects objects;
    objects.deleteObjects = [](const InstanceID* ids, int32_t count)
    {
        s_Batches.push_back(count);
        for (int32_t i = 0; i < count; ++i)
            DestroyObject(FindInstanceIDInMemory(ids[i]));
    };
    ScopedOwnerService<IEngineObjectService> scope(EngineObjectServiceSlot(), &objects);
    // 300 textures exceed one batch of 256 by 44, so at least two calls are needed.
    for (int i = 0; i < 300; ++i)
        Make<LstTexture>(true);
    ScopedLogCapture log;
    UnloadUnusedAssets(false);
    ASSERT_GE(s_Batches.size(), 2u);
    EXPECT_EQ(s_Batches[0], 256);
    for (int32_t count : s_Batches)
        EXPECT_LE(count, 256);
}
