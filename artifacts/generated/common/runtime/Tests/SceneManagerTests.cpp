// The scene manager in the natives' test world, with the engine services'
// destruction rules and a build of five scenes. Loads run through the real
// loading queue; without a persistent manager a scene loads with no objects.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveStorageReader.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleManager.h"
#include "Runtime/files/loading/LoadSceneOperation.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/PostLoadQueue.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Scripts/VeltoEngine/AsyncOperation.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

// A level manager with no data of its own. The fixture puts its class in the first level-manager
// slot, so loading a scene has something to create, install and later destroy.
class SmtLevelSettings : public LevelGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(SmtLevelSettings, LevelGameManager)

    SmtLevelSettings(MemoryLabel label, ObjectCreationMode)
        : LevelGameManager(label)
    {
    }
};
VELTO_IMPLEMENT_OBJECT_CLASS(SmtLevelSettings, "SmtLevelSettings", "", 9311, kClassFlagsNone)

namespace
{
const TestClassRegistration s_SmtRegisterLevelSettings(&SmtLevelSettings::RegisterClass);
const TestClassRegistration s_SmtRegisterAssetBundle(&AssetBundle::RegisterClass);

// One list shared by all the callbacks below, so that it records the order of notices of different
// kinds. SetUp empties it, and tests empty it again to leave out the notices of their preparation.
std::vector<std::string>& SmtEvents()
{
    static std::vector<std::string> s_Events;
    return s_Events;
}

void SmtOnUnloading(int32_t handle)
{
    SmtEvents().push_back("unloaded " + std::to_string(handle));
}

void SmtOnActiveChanged(int32_t previous, int32_t current)
{
    SmtEvents().push_back("active " + std::to_string(previous) + " -> " + std::to_string(current));
}

void SmtOnObjectsLoaded(int32_t, LoadedObjectList*, int32_t)
{
    // The scene being integrated stands in for the active one until it is loaded.
    RuntimeSceneManager* manager = RuntimeSceneManagerInstance();
    // Both conditions are needed: outside a load both scenes could be null and would compare
    // equal.
    VeltoScene* active = manager->GetActiveScene();
    SmtEvents().push_back(active != nullptr && active == manager->GetIntegratingScene() ? "integrating is active"
                                                                                        : "no integrating scene");
}

// The engine objects service with the scene pass replaced (below); the rest
// goes to the service registered before.
class SmtEngineObjects final : public IEngineObjectService
{
public:
    // Keeps a reference and not ownership, so the service given here has to outlive this object.
    explicit SmtEngineObjects(IEngineObjectService& real)
        : m_Real(real)
    {
    }
    // Ends the scenes without a pass over all game objects, so objects that other tests keep alive
    // are left alone.
    void UnloadAllSceneObjects() override { UnloadAllScenesThroughManager(); }
    void SendLevelWasLoaded(int32_t buildIndex) override { m_Real.SendLevelWasLoaded(buildIndex); }
    bool DeleteObjectsByInstanceID(const InstanceID* instanceIDs, int32_t count) override
    {
        return m_Real.DeleteObjectsByInstanceID(instanceIDs, count);
    }
    void MarkScriptReferences(UnusedAssetMarker& marker) override { m_Real.MarkScriptReferences(marker); }

private:
    IEngineObjectService& m_Real;
};

// Builds the surroundings for scene loads: a five-scene build list, a level-manager class, a scene
// manager and recorders for its notices. What it replaces in the shared tables is remembered and
// put back in TearDown.
class SceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        // The engine's pass over every game object would reach the objects
        // other tests of this world keep; here it only ends the old scenes,
        // as the real pass does once it has destroyed their objects.
        m_Objects.emplace(EngineObjectServiceSlot().Get());
        // The forwarding object has already read the slot at this point. Registered first, it
        // would find itself there and forward each call to itself.
        m_ObjectsScope.emplace(EngineObjectServiceSlot(), &*m_Objects);
        m_Build = std::make_unique<BuildSettings>(kMemBaseObject, kCreateObjectDefault);
        // A scene's place in this list is its build index, so index 3 is Level3 and 5 is the first
        // index outside it.
        for (int i = 0; i < 5; ++i)
            m_Build->m_Scenes.PushBack(core::string(("Assets/Scenes/Level" + std::to_string(i) + ".velto").c_str()));
        m_PreviousBuild = GetManagerFromTable(kBuildSettingsSlot);
        SetManagerInTable(kBuildSettingsSlot, m_Build.get());
        m_PreviousClass = GetManagerTable().classes[kFirstLevelManagerSlot];
        // The class in this slot decides what kind of level manager a scene gets when its load
        // brings none.
        GetManagerTable().classes[kFirstLevelManagerSlot] = SmtLevelSettings::GetClassInfoStatic();
        InstallRuntimeSceneManager();
        SmtEvents().clear();
        GetEngineCallbacks().SceneUnloading.Register(&SmtOnUnloading);
        GetEngineCallbacks().ActiveSceneChanged.Register(&SmtOnActiveChanged);
    }

    void TearDown() override
    {
        // Unregistered before the scenes are ended, so the clean-up doesn't record notices of its
        // own.
        GetEngineCallbacks().SceneUnloading.Unregister(&SmtOnUnloading);
        GetEngineCallbacks().ActiveSceneChanged.Unregister(&SmtOnActiveChanged);
        // Frees the scenes' level managers too.
        Manager().UnloadAllScenes();
        // Comes after the scenes are ended, because Manager() dereferences the instance that this
        // removes.
        UninstallRuntimeSceneManager();
        PreloadQueue::Instance().Drain();
        GetManagerTable().classes[kFirstLevelManagerSlot] = m_PreviousClass;
        // The level manager in this slot was destroyed with its scene, so the slot is emptied
        // rather than left pointing at it.
        SetManagerInTable(kFirstLevelManagerSlot, nullptr);
        SetManagerInTable(kBuildSettingsSlot, m_PreviousBuild);
        // The scope goes first because it has the slot pointing into m_Objects; the other order
        // would leave a dead service registered for a moment.
        m_ObjectsScope.reset();
        m_Objects.reset();
    }

    static RuntimeSceneManager& Manager() { return *RuntimeSceneManagerInstance(); }

    // Loads at once instead of through a queued request, and returns the scene. The empty name
    // makes the build index decide which scene it is.
    static VeltoScene* LoadNow(int32_t buildIndex, int32_t mode)
    {
        SceneLoadInfo info;
        EXPECT_TRUE(ResolveSceneLoadInfo("", buildIndex, info));
        return Manager().LoadSceneNow(info.path, info.levelFile, info.sharedAssetsFile, info.buildIndex, mode);
    }

    std::optional<SmtEngineObjects> m_Objects;
    std::optional<ScopedOwnerService<IEngineObjectService>> m_ObjectsScope;
    std::unique_ptr<BuildSettings> m_Build;
    GameManager* m_PreviousBuild = nullptr;
    const RuntimeClassInfo* m_PreviousClass = nullptr;
};

// Covers the three ways a request can fail: an index of 0 or more outside the list, a negative
// index without a name, and a negative index with a name that matches nothing.
TEST_F(SceneManagerTest, RequestsThatNameNoSceneAreRefusedWithTheirMessageAndNoScene)
{
    struct Case
    {
        const char* name;
        int32_t buildIndex;
        const char* message;
    };
    // The second case has a valid name and still fails with the index message: once the index is
    // not negative, the name isn't consulted.
    const Case cases[] = {
        {"", 7,
         "Scene with build index: 7 couldn't be loaded because it has not been added to the build settings.\n"
         "To add a scene to the build settings use the menu File->Build Settings..."},
        {"Level1", 5,
         "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings.\n"
         "To add a scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
        // Below the list: refused like any index outside it, never read.
        {"", -3, "Cannot load scene: Invalid scene name (empty string) and invalid build index -3"},
        {"Nowhere", -1,
         "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle "
         "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"Nowhere", -2,
         "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle "
         "has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the error list has to hold exactly that case's one
        // message.
        ScopedLogCapture log;
        EXPECT_EQ(Manager().LoadSceneAsync(c.name, c.buildIndex, 0, false), nullptr) << c.buildIndex;
        // A refused request must not leave a half-made scene in the list.
        EXPECT_EQ(Manager().GetSceneCount(), 0u) << c.buildIndex;
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.message}) << c.buildIndex;
    }
}

TEST_F(SceneManagerTest, RequestsResolveByNameOrIndexToTheBuildSettingsEntry)
{
    SceneLoadInfo info;
    // With a negative index the name decides. "Level2" matches the entry without its folder and
    // extension, and the entry's position, 2, then gives the level and shared-assets file names.
    ASSERT_TRUE(ResolveSceneLoadInfo("Level2", -1, info));
    EXPECT_EQ(info.buildIndex, 2);
    EXPECT_STREQ(info.path.c_str(), "Assets/Scenes/Level2.velto");
    EXPECT_STREQ(info.levelFile.c_str(), "level2");
    EXPECT_STREQ(info.sharedAssetsFile.c_str(), "sharedassets2.assets");
    // The name matches nothing, but index 4 is valid and takes precedence.
    ASSERT_TRUE(ResolveSceneLoadInfo("ignored", 4, info));
    EXPECT_EQ(info.buildIndex, 4);
    EXPECT_STREQ(info.sharedAssetsFile.c_str(), "sharedassets4.assets");

    LoadSceneOperation* operation = Manager().LoadSceneAsync("Level2", -1, 1, false);
    ASSERT_NE(operation, nullptr);
    // The scene is in the list as soon as the request is made, with its name and build index set,
    // though its state is still loading until the queue has run.
    ASSERT_EQ(Manager().GetSceneCount(), 1u);
    VeltoScene* scene = Manager().GetSceneAt(0);
    EXPECT_EQ(scene->GetBuildIndex(), 2);
    EXPECT_STREQ(scene->GetName().c_str(), "Level2");
    EXPECT_EQ(scene->GetLoadState(), VeltoScene::kLoading);
    EXPECT_EQ(scene->GetFileMemoryLabel(), kMemSceneLoad);
    PreloadQueue::Instance().Drain();
    EXPECT_EQ(scene->GetLoadState(), VeltoScene::kLoaded);
    // The caller holds a reference to the returned operation and has to give it back, even after
    // the load has finished.
    operation->Release();
}

TEST_F(SceneManagerTest, FirstFinishedLoadBecomesActiveAndTheLastLoadedSceneStays)
{
    GetEngineCallbacks().SceneObjectsLoaded.Register(&SmtOnObjectsLoaded);
    VeltoScene* first = LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    // Unregistered right after the load, before the first assertion that could leave the test
    // early and keep the callback in place for others.
    GetEngineCallbacks().SceneObjectsLoaded.Unregister(&SmtOnObjectsLoaded);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Manager().GetActiveScene(), first);
    EXPECT_EQ(first->GetLoadState(), VeltoScene::kLoaded);
    EXPECT_EQ(Manager().FindSceneByHandle(first->GetHandle()), first);
    // Handle 0 stands for no scene, so looking it up gives null. The notice below uses the same 0
    // for the earlier active scene.
    EXPECT_EQ(Manager().FindSceneByHandle(0), nullptr);
    VeltoScene& kept = Manager().GetDontDestroyOnLoadScene();
    // The scene for kept objects can be found by handle, yet GetSceneCount doesn't include it: the
    // count below is 1.
    EXPECT_EQ(Manager().FindSceneByHandle(kept.GetHandle()), &kept);
    // The scene's level manager of the registered class was made and installed.
    ASSERT_NE(first->GetLevelManager(0), nullptr);
    EXPECT_EQ(GetManagerFromTable(kFirstLevelManagerSlot), first->GetLevelManager(0));
    // The order shows the two stages: objects are announced while the scene merely stands in as
    // active, and the change of active scene is reported afterwards, from 0 to its handle.
    EXPECT_EQ(SmtEvents(),
              (std::vector<std::string>{"integrating is active", "active 0 -> " + std::to_string(first->GetHandle())}));

    ScopedLogCapture log;
    // A refusal has to leave everything as it was, so the count and the load state are checked
    // again after the warning.
    EXPECT_FALSE(Manager().UnloadScene(*first));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{
                                  "Unloading the last loaded scene Assets/Scenes/Level0.velto(build index: 0), is not "
                                  "supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to "
                                  "switch to another scene."});
    EXPECT_EQ(Manager().GetSceneCount(), 1u);
    EXPECT_EQ(first->GetLoadState(), VeltoScene::kLoaded);
}

TEST_F(SceneManagerTest, UnloadingTheActiveSceneActivatesTheOtherBeforeItReportsTheUnload)
{
    VeltoScene* first = LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    VeltoScene* second = LoadNow(3, LoadSceneOperation::kLoadAdditive);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Manager().GetActiveScene(), first) << "an additive load leaves the active scene";
    GameObject* root = NewTransformObject("root of the first");
    // Confirms that the new root was put in the active scene; otherwise unloading the first scene
    // would say nothing about its roots.
    ASSERT_EQ(root->GetTransform()->GetRootListScene(), first);
    // The ID and the handles are read now because the scene and its root are gone after the
    // unload, and the checks can't go through their pointers.
    const InstanceID rootID = root->GetInstanceID();
    const int32_t firstHandle = first->GetHandle();
    const int32_t secondHandle = second->GetHandle();
    SmtEvents().clear();

    EXPECT_TRUE(Manager().UnloadScene(*first));
    // The other scene is made active before the unload is reported, so a handler of the unload
    // notice finds a valid active scene.
    EXPECT_EQ(SmtEvents(),
              (std::vector<std::string>{"active " + std::to_string(firstHandle) + " -> " + std::to_string(secondHandle),
                                        "unloaded " + std::to_string(firstHandle)}));
    EXPECT_EQ(Manager().GetActiveScene(), second);
    EXPECT_EQ(Manager().GetSceneCount(), 1u);
    EXPECT_EQ(Manager().FindSceneByHandle(firstHandle), nullptr);
    EXPECT_EQ(FindInstanceIDInMemory(rootID), nullptr) << "its roots are destroyed";
}

TEST_F(SceneManagerTest, UnloadWalksItsRootsOnceAndUnlinksThoseLeftBehind)
{
    VeltoScene* first = LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    VeltoScene* second = LoadNow(1, LoadSceneOperation::kLoadAdditive);
    ASSERT_NE(second, nullptr);
    GameObject* a = NewTransformObject("a");
    GameObject* b = NewTransformObject("b");
    // A destruction that leaves every root where it was.
    static int s_Calls = 0;
    // The lambda below has to convert to a plain function pointer and so can't capture, which is
    // why the counter is static. It is reset here because it outlives the test body.
    s_Calls = 0;
    // Copies the current services and changes one function, so the rest keep working as installed.
    SceneManagerServices services = GetSceneManagerServices();
    services.destroyObject = [](Object*, bool) { ++s_Calls; };
    SetSceneManagerServices(services);

    ScopedLogCapture log;
    EXPECT_TRUE(Manager().UnloadScene(*first));
    // The roots stay linked because nothing destroys them. A loop that ran until the list was
    // empty would not end; three calls show that each of the two roots is tried once.
    EXPECT_EQ(s_Calls, 2 + 1) << "each root once, then the level manager";
    // One error for each root that was still in the scene after its destruction was asked for.
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(a->GetTransform()->GetRootListScene(), nullptr);
    EXPECT_FALSE(b->GetTransform()->GetRootListNode().IsInList());
    // The replaced function destroyed nothing, so both objects are still alive and have to be
    // removed by the test.
    DestroyTransformObject(a);
    DestroyTransformObject(b);
}

TEST_F(SceneManagerTest, DontDestroyOnLoadMovesRootsToTheFrontAndRefusesChildren)
{
    LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    GameObject* first = NewTransformObject("first");
    GameObject* second = NewTransformObject("second");
    GameObject* child = NewTransformObject("child");
    // Gives second a child, so that there is an object that isn't a root to be refused below.
    ASSERT_TRUE(child->GetTransform()->SetParent(second->GetTransform(), 0));
    VeltoScene& kept = Manager().GetDontDestroyOnLoadScene();

    // One call takes a transform and the next a game object; both forms have to move the root.
    EXPECT_TRUE(Manager().DontDestroyOnLoad(*first->GetTransform()));
    EXPECT_TRUE(Manager().DontDestroyOnLoad(*second));
    EXPECT_EQ(kept.GetRootList().GetNext()->GetOwner(), second->GetTransform()) << "marked last, listed first";
    EXPECT_EQ(first->GetTransform()->GetRootListScene(), &kept);
    EXPECT_TRUE(Manager().DontDestroyOnLoad(*first));
    EXPECT_EQ(kept.GetRootList().GetNext()->GetOwner(), first->GetTransform()) << "marking again moves to the front";

    ScopedLogCapture log;
    EXPECT_FALSE(Manager().DontDestroyOnLoad(*child));
    EXPECT_EQ(log.Warnings(), std::vector<std::string>{"DontDestroyOnLoad only work for root GameObjects or "
                                                       "components on root GameObjects."});
    ASSERT_FALSE(log.Entries().empty());
    // Tests the warning bit alone, so other bits in the mode don't matter.
    EXPECT_EQ(log.Entries()[0].mode & kLogModeWarning, static_cast<uint32_t>(kLogModeWarning));

    // A single load replaces the scenes; the marked objects stay in theirs.
    VeltoScene* next = LoadNow(2, LoadSceneOperation::kLoadSingle);
    // The load has removed the first scene. Had the marked roots still belonged to it, they would
    // have been destroyed with it.
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(Manager().GetSceneCount(), 1u);
    EXPECT_EQ(Manager().GetActiveScene(), next);
    EXPECT_EQ(first->GetTransform()->GetRootListScene(), &kept);
    // The marked objects outlive scene changes by design, so the test removes them itself.
    DestroyTransformObject(first);
    DestroyTransformObject(second);
}

TEST_F(SceneManagerTest, DuplicateLevelManagersKeepTheFirst)
{
    VeltoScene* scene = Manager().CreateEmptyScene();
    SmtLevelSettings* one = NewTestObject<SmtLevelSettings>();
    SmtLevelSettings* two = NewTestObject<SmtLevelSettings>();
    PostLoadQueue loaded;
    // The order of adding matters: the first manager of a class gets the slot, and the second is
    // reported.
    loaded.Add(one);
    loaded.Add(two);
    ScopedLogCapture log;
    RuntimeSceneManager::AssignLevelManagers(*scene, &loaded);
    EXPECT_EQ(scene->GetLevelManagerID(0), one->GetInstanceID());
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Multiple managers are loaded of type: SmtLevelSettings"});
    // The scene didn't take the second manager, so it is still the test's to destroy. The first
    // belongs to the scene and goes with it.
    DestroyObject(two);
}
} // namespace

namespace
{
TEST_F(SceneManagerTest, SceneNativesAnswerByHandle)
{
    static InternalCall<int32_t(int32_t)> s_IsLoaded(
        "VeltoEngine.SceneManagement.Scene::GetIsLoadedInternal(System.Int32)");
    static InternalCall<void(int32_t*)> s_Active(
        "VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene(VeltoEngine.SceneManagement.Scene&)");
    // Starts at a value that is not a valid answer, so the 0 read back must have been written by
    // the native.
    int32_t active = -1;
    s_Active(&active);
    EXPECT_EQ(active, 0) << "no scene yet";
    EXPECT_EQ(s_IsLoaded(0), 0);

    VeltoScene* scene = LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    s_Active(&active);
    EXPECT_EQ(active, scene->GetHandle());
    EXPECT_EQ(s_IsLoaded(scene->GetHandle()), 1);
    // The scene for kept objects counts as loaded although it was never requested from the build
    // list.
    EXPECT_EQ(s_IsLoaded(Manager().GetDontDestroyOnLoadScene().GetHandle()), 1);
    EXPECT_EQ(s_IsLoaded(1), 0) << "no scene has an odd handle";
}
} // namespace

namespace
{
using SmtAsyncOperation = VeltoEngine::AsyncOperation;

// The integers after the name are the build index, whether the load is additive, and whether it
// must complete in the next frame. The last two are script booleans passed as int32_t.
InternalCall<SmtAsyncOperation*(System::String*, int32_t, int32_t, int32_t)>& SmtLoadSceneAsync()
{
    static InternalCall<SmtAsyncOperation*(System::String*, int32_t, int32_t, int32_t)> s_Call(
        "VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,"
        "System.Boolean,System.Boolean)");
    return s_Call;
}

TEST_F(SceneManagerTest, ScriptSceneLoadsGiveAnOperationWrapperOrNullWhenRefused)
{
    static InternalCall<int32_t(SmtAsyncOperation*)> s_IsDone("VeltoEngine.AsyncOperation::get_isDone()");
    static InternalCall<void(SmtAsyncOperation*)> s_Destroy("VeltoEngine.AsyncOperation::InternalDestroy()");
    static InternalCall<System::String*(int32_t)> s_Name(
        "VeltoEngine.SceneManagement.Scene::GetNameInternal(System.Int32)");
    {
        // The inner scope ends the capture, so the error expected here isn't mixed with the rest
        // of the test.
        ScopedLogCapture log;
        EXPECT_EQ(SmtLoadSceneAsync()(nullptr, 7, 0, 0), nullptr);
        EXPECT_EQ(log.Errors().size(), 1u);
    }
    // An unknown handle gives a null string, not an empty one.
    EXPECT_EQ(s_Name(12345), nullptr);

    LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    // The boolean arrives as 2, which as a load mode would be kLoadFirstScene. The native
    // therefore has to test for nonzero instead of copying the number into the mode.
    Ref<SmtAsyncOperation> wrapper =
        Ref<SmtAsyncOperation>::FromObject(SmtLoadSceneAsync()(System::String::New("Level3"), -1, 2, 0));
    ASSERT_TRUE(wrapper);
    // The field is read as the base operation and then cast down to the scene load, because the
    // wrapper serves operations of any kind.
    auto* operation = static_cast<LoadSceneOperation*>(static_cast<::AsyncOperation*>(wrapper->m_NativeOperation));
    ASSERT_NE(operation, nullptr);
    EXPECT_EQ(operation->GetLoadMode(), LoadSceneOperation::kLoadAdditive) << "boolean 2 is additive";
    PreloadQueue::Instance().Drain();
    EXPECT_EQ(s_IsDone(wrapper.Get()), 1);
    EXPECT_EQ(Manager().GetSceneCount(), 2u);
    EXPECT_EQ(s_Name(Manager().GetSceneAt(1)->GetHandle())->ToUtf8(), "Level3");

    // The wrapper's reference is the only one left; one more keeps it alive
    // for the check.
    operation->AddRef();
    // The count is compared before and after, so the check holds whatever number of references
    // there is; destroying the wrapper's side must drop exactly one.
    const int32_t before = operation->GetRefCount();
    s_Destroy(wrapper.Get());
    EXPECT_EQ(operation->GetRefCount(), before - 1);
    operation->Release();

    // A zero field: nothing happens.
    wrapper->m_NativeOperation = nullptr;
    s_Destroy(wrapper.Get());
    s_Destroy(nullptr);
}

TEST_F(SceneManagerTest, NegativePrioritiesAreLoggedAndStoredAsZeroEvenBeforeTheWrapperIsChecked)
{
    static InternalCall<void(SmtAsyncOperation*, int32_t)> s_SetPriority(
        "VeltoEngine.AsyncOperation::set_priority(System.Int32)");
    static InternalCall<int32_t(SmtAsyncOperation*)> s_GetPriority("VeltoEngine.AsyncOperation::get_priority()");
    Ref<SmtAsyncOperation> wrapper = Ref<SmtAsyncOperation>::FromObject(SmtLoadSceneAsync()(nullptr, 1, 0, 0));
    ASSERT_TRUE(wrapper);
    s_SetPriority(wrapper.Get(), 5);
    EXPECT_EQ(s_GetPriority(wrapper.Get()), 5);
    {
        ScopedLogCapture log;
        // The 5 stored before is replaced by 0, so a negative value is changed and stored, not
        // ignored.
        s_SetPriority(wrapper.Get(), -1);
        EXPECT_EQ(s_GetPriority(wrapper.Get()), 0);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Priority can't be set to negative value"});
    }
    PreloadQueue::Instance().Drain();
    // Gives back the wrapper's reference and empties the field together, so the wrapper neither
    // holds nor later releases a finished operation.
    static_cast<::AsyncOperation*>(wrapper->m_NativeOperation)->Release();
    wrapper->m_NativeOperation = nullptr;

    ScopedLogCapture log;
    // The wrapper is there but names no operation, which raises. The message about the negative
    // value is logged all the same, so that check runs first.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_SetPriority(wrapper.Get(), -1); }), "GetRef");
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Priority can't be set to negative value"});
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_GetPriority(nullptr); }), "GetRef");
}
} // namespace

namespace
{
// Counts the notices sent when unused assets have been marked, which here stand for collections.
int s_SmtCollections = 0;
void SmtCountCollection(ObjectReferenceMapping*)
{
    ++s_SmtCollections;
}

TEST_F(SceneManagerTest, ASingleLoadCollectsUnusedAssetsAfterItAndAnAdditiveOneDoesNot)
{
    LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    // Finishes what the first load queued before the counter is registered, so that work can't be
    // counted as the additive load's.
    PreloadQueue::Instance().Drain();
    GetEngineCallbacks().UnusedAssetsMarked.Register(&SmtCountCollection);
    s_SmtCollections = 0;
    Ref<SmtAsyncOperation> additive = Ref<SmtAsyncOperation>::FromObject(SmtLoadSceneAsync()(nullptr, 1, 1, 0));
    ASSERT_TRUE(additive);
    PreloadQueue::Instance().Drain();
    EXPECT_EQ(s_SmtCollections, 0);

    // Nothing in the world refers to this asset, so a collection has to remove it. The ID is kept
    // because the pointer is of no use afterwards.
    TextAsset* unused = NewTestObject<TextAsset>();
    const InstanceID unusedID = unused->GetInstanceID();
    Ref<SmtAsyncOperation> single = Ref<SmtAsyncOperation>::FromObject(SmtLoadSceneAsync()(nullptr, 2, 0, 0));
    ASSERT_TRUE(single);
    PreloadQueue::Instance().Drain();
    GetEngineCallbacks().UnusedAssetsMarked.Unregister(&SmtCountCollection);
    // Exactly one collection for the single load, since the additive one before it had left the
    // counter at 0.
    EXPECT_EQ(s_SmtCollections, 1);
    EXPECT_EQ(FindInstanceIDInMemory(unusedID), nullptr) << "nothing refers to it";
    EXPECT_EQ(Manager().GetSceneCount(), 1u);
    // The wrappers' references given back here, not by their finalisers.
    for (SmtAsyncOperation* wrapper : {additive.Get(), single.Get()})
    {
        // The field is cleared after the release, so a later finaliser finds nothing to give back
        // a second time.
        static_cast<::AsyncOperation*>(wrapper->m_NativeOperation)->Release();
        wrapper->m_NativeOperation = nullptr;
    }
}

TEST_F(SceneManagerTest, MergingMovesTheRootsInOrderToTheFrontAndUnloadsTheSource)
{
    VeltoScene* first = LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    VeltoScene* second = LoadNow(1, LoadSceneOperation::kLoadAdditive);
    ASSERT_NE(second, nullptr);
    GameObject* kept = NewTransformObject("kept");
    ASSERT_EQ(kept->GetTransform()->GetRootListScene(), first);
    // New roots go to the active scene.
    ASSERT_TRUE(Manager().SetActiveScene(*second));
    // Made after the second scene became active, so a and b belong to the source while kept stays
    // in the destination.
    GameObject* a = NewTransformObject("a");
    GameObject* b = NewTransformObject("b");
    ASSERT_EQ(b->GetTransform()->GetRootListScene(), second);
    const int32_t sourceHandle = second->GetHandle();

    // The first argument is the source, which is emptied and unloaded; the second receives its
    // roots. The source was the active scene, so the destination becomes active as well.
    Manager().MergeScenes(*second, *first);
    EXPECT_EQ(Manager().GetActiveScene(), first);
    EXPECT_EQ(a->GetTransform()->GetRootListScene(), first);
    EXPECT_EQ(Manager().FindSceneByHandle(sourceHandle), nullptr) << "the source is unloaded";
    // Walks the destination's list from the front: a, b, kept. Moving the roots to the front one
    // at a time in list order would have given b, a, kept.
    TransformRootListNode* node = first->GetRootList().GetNext();
    ASSERT_EQ(node->GetOwner(), a->GetTransform());
    EXPECT_EQ(node->GetNext()->GetOwner(), b->GetTransform());
    EXPECT_EQ(node->GetNext()->GetNext()->GetOwner(), kept->GetTransform());
    DestroyTransformObject(a);
    DestroyTransformObject(b);
    DestroyTransformObject(kept);
}
} // namespace

namespace
{
void SmtRecordObjectsLoaded(int32_t, LoadedObjectList*, int32_t mode)
{
    SmtEvents().push_back("objects loaded, mode " + std::to_string(mode));
}

// Stands in for the after-load methods: notes whether the scene was already
// told loaded (the notice script code gets) and active when they run.
void SmtRecordAfterLoadMethods()
{
    VeltoScene* active = RuntimeSceneManagerInstance()->GetActiveScene();
    SmtEvents().push_back(active != nullptr && active->GetLoadState() == VeltoScene::kLoaded
                              ? "after-load methods, scene loaded"
                              : "after-load methods, scene not loaded");
}
} // namespace

// Before-load methods run from the objects-loaded notice of the first scene
// (load modes 2 and 4 only), before the scene's objects wake; after-load
// methods run once the scene is loaded and active. A scene script code asks
// for runs neither.
TEST_F(SceneManagerTest, OnlyTheFirstSceneRunsLoadTimeMethodsAroundItsLoadedNotice)
{
    ASSERT_TRUE(SceneManagerLoadServiceSlot().IsPresent()) << "the scene manager's install registers it";
    // Replaces the service that runs the after-load methods with one that notes when it was asked
    // to.
    struct Recorder final : ISceneManagerLoadService
    {
        void RunLoadTimeMethodsAfterFirstScene() override { SmtRecordAfterLoadMethods(); }
    } recorder;
    // Declared after the recorder, so it is destroyed first and the slot no longer names the
    // recorder when that goes out of scope.
    ScopedOwnerService<ISceneManagerLoadService> scope(SceneManagerLoadServiceSlot(), &recorder);
    GetEngineCallbacks().SceneObjectsLoaded.Register(&SmtRecordObjectsLoaded);

    LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    std::vector<std::string> events;
    // Leaves out the notices that begin with "active", whose text holds a handle that can differ
    // from run to run.
    for (const std::string& event : SmtEvents())
        if (event.rfind("active", 0) != 0)
            events.push_back(event);
    EXPECT_EQ(events, (std::vector<std::string>{"objects loaded, mode 2", "after-load methods, scene loaded"}));

    SmtEvents().clear();
    LoadSceneOperation* operation = Manager().LoadSceneAsync("Level1", -1, 1, false);
    ASSERT_NE(operation, nullptr);
    PreloadQueue::Instance().Drain();
    operation->Release();
    // The additive request still announces its objects, with mode 1, but the recorder gets no
    // call.
    EXPECT_EQ(SmtEvents(), (std::vector<std::string>{"objects loaded, mode 1"}));

    GetEngineCallbacks().SceneObjectsLoaded.Unregister(&SmtRecordObjectsLoaded);
}

// A scene that only a loaded bundle holds is found by name once the bundle's
// scene file is mounted: no build index, the archive's file as the level and
// its ".sharedAssets" beside it.
TEST_F(SceneManagerTest, ASceneOnlyInAMountedBundleResolvesToTheBundlesFileWithoutABuildIndex)
{
    // The test creates a persistent manager and destroys it at the end, so one that existed
    // already would be lost.
    ASSERT_EQ(PersistentManagerInstance(), nullptr);
    // The archive and the mounted file are reached through the file system.
    const bool madeRoot = FileSystemInstance() == nullptr;
    // The root is made here only if there was none, and the same flag decides at the end whether
    // to remove it; one that was already there is left in place.
    if (madeRoot)
        CreateFileSystemRoot();
    TempFolder temp;
    PersistentManager* persistent = CreatePersistentManager();
    persistent->SetFileOpener(&FakeFileStore::Open);

    const std::string archivePath = temp.Join("arena.bundle");
    {
        // The inner scope ends the writer before the reader opens the same file.
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Begin(archivePath.c_str(), false));
        ASSERT_TRUE(writer.BeginBlock(false, kCompressionNone, 0, 65536));
        const char data[8] = {};
        ASSERT_TRUE(writer.AddData(data, sizeof(data)));
        // The node covers all eight bytes written above, from offset 0. Its name without the
        // ".sharedAssets" ending is the name the level file has to carry.
        ASSERT_TRUE(writer.AddNode("BuildPlayer-Arena.sharedAssets", 4, 0, sizeof(data)));
        ASSERT_TRUE(writer.Finish(nullptr));
    }
    ArchiveStorageReader* reader = VELTO_NEW(ArchiveStorageReader, kMemFile);
    ASSERT_EQ(reader->Open(archivePath.c_str(), 0), 0);
    AssetBundle* bundle = static_cast<AssetBundle*>(
        Object::Produce(AssetBundle::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    bundle->SetName("arena");
    bundle->m_IsStreamedSceneAssetBundle = true;
    bundle->m_Container.emplace("Assets/Bundled/Arena.velto", AssetInfo());
    // The container was filled directly, so the lookups have to be rebuilt before the scene can be
    // found by name.
    bundle->RebuildLookups();
    bundle->SetArchive(reader);
    AssetBundleManagerInstance().RegisterBundle(*bundle);

    SceneLoadInfo info;
    // Registered but its file not mounted: nothing to load.
    EXPECT_FALSE(ResolveSceneLoadInfo("Arena", -1, info));

    const core::string sceneFile("archive:/BuildPlayer-Arena/BuildPlayer-Arena");
    const std::string realPath = temp.Join("scene");
    // Creates an empty file at the real path; what the persistent manager reads comes from the
    // entry in the fake store under the same path.
    std::fclose(std::fopen(realPath.c_str(), "wb"));
    FakeFileStore::Files()[realPath] = FakeStoredFile();
    ASSERT_TRUE(persistent->MountSerializedFile(sceneFile, core::string(realPath.c_str()), 0, 0, 8));
    ASSERT_TRUE(ResolveSceneLoadInfo("Arena", -1, info));
    // The scene isn't in the build list, so the index stays -1. A caller can't use it to find a
    // bundle's scene again.
    EXPECT_EQ(info.buildIndex, -1);
    EXPECT_STREQ(info.path.c_str(), "Assets/Bundled/Arena.velto");
    // The level is the archive path under which the file was mounted, not the real path behind it.
    EXPECT_STREQ(info.levelFile.c_str(), sceneFile.c_str());
    EXPECT_STREQ(info.sharedAssetsFile.c_str(), "archive:/BuildPlayer-Arena/BuildPlayer-Arena.sharedAssets");
    // Build-settings scenes still resolve as before.
    ASSERT_TRUE(ResolveSceneLoadInfo("Level3", -1, info));
    EXPECT_EQ(info.buildIndex, 3);

    // Takes things down in reverse of their use: the mounted file, the bundle's registration, its
    // link to the reader, and then the reader and the bundle themselves.
    persistent->CloseFile(sceneFile, true);
    AssetBundleManagerInstance().UnregisterBundle(bundle);
    bundle->SetArchive(nullptr);
    reader->ReleaseFile();
    reader->Release();
    DestroyObject(bundle);
    // The fake store is shared by the process, so its files and recorded requests are cleared for
    // later tests.
    FakeFileStore::Files().clear();
    FakeFileStore::Requests().clear();
    DestroyPersistentManager();
    if (madeRoot)
        DestroyFileSystemRoot();
}

// ---- the script side of scene loading ----

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/corlib/Coroutine.h"
#include "Scripts/VeltoEngine/SceneManagement.h"

namespace SceneScriptTests
{
// Yields an additive load from its start step and notes when it resumes.
class AdditiveLoader : public VeltoEngine::MonoBehaviour
{
public:
    // A coroutine: the body runs up to co_yield, and the rest runs when the yielded operation lets
    // it continue.
    Ref<System::Collections::IEnumerator> Start()
    {
        Ref<VeltoEngine::AsyncOperation> load = VeltoEngine::SceneManagement::SceneManager::LoadSceneAsyncWithMode(
            System::String::New("Level2"), VeltoEngine::SceneManagement::LoadSceneMode::Additive);
        s_Yielded = true;
        co_yield Ref<System::Object>(load);
        // Read at the moment of resuming, so the test can tell a resume after the load from one
        // that came too early.
        s_ResumedDone = load->get_isDone();
        s_Resumed = true;
    }

    // Static, so the test can read them without having the script instance. They keep their values
    // between tests, and whoever uses them has to reset them.
    static inline bool s_Yielded = false;
    static inline bool s_Resumed = false;
    static inline bool s_ResumedDone = false;

    static void DescribeClass(ambrel::ClassBuilder<AdditiveLoader>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); }
};

void DescribeSceneScriptImage(ambrel::ImageBuilder& image)
{
    image.Add<AdditiveLoader>("", "AdditiveLoader");
}
} // namespace SceneScriptTests

namespace
{
using VeltoEngine::SceneManagement::LoadSceneMode;
using VeltoEngine::SceneManagement::Scene;
using VeltoEngine::SceneManagement::SceneManager;

// The flags of one recorded load. The defaulted comparison lets a whole list be compared at once,
// in the order of the calls.
struct SceneScriptLoadCall
{
    int32_t buildIndex;
    int32_t additive;
    int32_t mustCompleteNextFrame;
    bool operator==(const SceneScriptLoadCall&) const = default;
};

using SceneScriptLoadFunction = VeltoEngine::AsyncOperation* (*)(System::String*, int32_t, int32_t, int32_t);
// The native found before the recorder took its name. Null means that the exchange hasn't been
// made yet.
SceneScriptLoadFunction s_SceneScriptRealLoad = nullptr;

std::vector<SceneScriptLoadCall>& SceneScriptLoads()
{
    static std::vector<SceneScriptLoadCall> s_Loads;
    return s_Loads;
}

// Notes the arguments and hands the call to the engine's native.
VeltoEngine::AsyncOperation* SceneScriptRecordLoad(System::String* name, int32_t buildIndex, int32_t additive,
                                                   int32_t mustCompleteNextFrame)
{
    SceneScriptLoads().push_back({buildIndex, additive, mustCompleteNextFrame});
    // The real load still happens, so a test sees true results as well as the recorded arguments.
    return s_SceneScriptRealLoad(name, buildIndex, additive, mustCompleteNextFrame);
}

class SceneScriptTest : public SceneManagerTest
{
protected:
    void SetUp() override
    {
        SceneManagerTest::SetUp();
        constexpr const char* kLoad = "VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal";
        // Done once for the process. A second look-up would find the recorder under this name, and
        // it would then call itself without end.
        if (s_SceneScriptRealLoad == nullptr)
        {
            s_SceneScriptRealLoad =
                reinterpret_cast<SceneScriptLoadFunction>(const_cast<void*>(RuntimeResolveInternalCall(kLoad)));
            ambrel::AddInternalCall(kLoad, &SceneScriptRecordLoad);
        }
        SceneScriptLoads().clear();
    }
    void TearDown() override
    {
        // Finishes loads that a test left queued while the scene manager still exists, since the
        // base class removes it.
        PreloadQueue::Instance().Drain();
        SceneManagerTest::TearDown();
    }
};

Ref<System::String> SceneScriptText(const char* text)
{
    return System::String::New(text);
}

TEST_F(SceneScriptTest, LoadFormsChooseTheirFlagsAndAnUnknownNameGivesNullWithTheEnginesMessage)
{
    LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    Ref<VeltoEngine::AsyncOperation> additive =
        SceneManager::LoadSceneAsyncWithMode(SceneScriptText("Level1"), LoadSceneMode::Additive);
    // The value 2 is neither Single nor Additive. It has to give a load that isn't additive, so
    // the mode is compared with Additive rather than tested for nonzero.
    Ref<VeltoEngine::AsyncOperation> otherMode =
        SceneManager::LoadSceneAsyncWithMode(SceneScriptText("Level2"), static_cast<LoadSceneMode>(2));
    Ref<VeltoEngine::AsyncOperation> single = SceneManager::LoadSceneAsyncByName(SceneScriptText("Level3"));
    SceneManager::LoadSceneByName(SceneScriptText("Level4"));
    SceneManager::LoadSceneByNameWithMode(SceneScriptText("Level1"), LoadSceneMode::Additive);
    EXPECT_TRUE(additive && otherMode && single);
    // The five entries follow the five calls. The index is -1 throughout because each load is by
    // name; the last two, the forms that return no operation, ask for completion in the next
    // frame.
    EXPECT_EQ(SceneScriptLoads(),
              (std::vector<SceneScriptLoadCall>{{-1, 1, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 1}, {-1, 1, 1}}));

    // Starts after the loads above, so the list holds the refused request's error and then the
    // priority's.
    ScopedLogCapture log;
    EXPECT_EQ(SceneManager::LoadSceneAsyncByName(SceneScriptText("Nowhere")).Get(), nullptr);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"Scene 'Nowhere' couldn't be loaded because it has not been added to the build "
                                       "settings or the AssetBundle has not been loaded.\nTo add a scene to the build "
                                       "settings use the menu File->Build Settings..."});
    // Operation members on a live operation; the negative priority is logged
    // and stored as 0.
    additive->set_priority(-5);
    EXPECT_EQ(additive->get_priority(), 0);
    EXPECT_EQ(log.Errors().back(), "Priority can't be set to negative value");
    additive->set_allowSceneActivation(false);
    EXPECT_FALSE(additive->get_allowSceneActivation());
    // Set back to true because TearDown drains the queue, and this load has to be able to activate
    // there.
    additive->set_allowSceneActivation(true);
}

TEST_F(SceneScriptTest, TheBuildListsItsScenesByNameOrPathAndNoOthers)
{
    const std::pair<const char*, bool> cases[] = {
        {"Level2", true}, {"Assets/Scenes/Level2.velto", true}, {"Nowhere", false}, {"", false}};
    for (const auto& [name, listed] : cases)
        EXPECT_EQ(SceneManager::IsSceneInBuild(SceneScriptText(name)), listed) << name;
    // A null name is answered with false, like the empty one in the table, and raises nothing.
    EXPECT_FALSE(SceneManager::IsSceneInBuild(Ref<System::String>()));
}

TEST_F(SceneScriptTest, WithoutAnActiveSceneTheRecordIsHandleZeroWithoutNameAndRecordsCompareByHandle)
{
    // Asking without an active scene gives a record with handle 0, not an exception, so a script
    // has to look at the handle or IsLoaded.
    const Scene none = SceneManager::ActiveScene();
    EXPECT_EQ(none.get_handle(), 0);
    EXPECT_EQ(none.Name().Get(), nullptr);
    EXPECT_FALSE(none.IsLoaded());

    VeltoScene* loaded = LoadNow(1, LoadSceneOperation::kLoadFirstScene);
    ASSERT_NE(loaded, nullptr);
    const Scene active = SceneManager::ActiveScene();
    EXPECT_EQ(active.get_handle(), loaded->GetHandle());
    EXPECT_EQ(active.Name()->ToUtf8(), "Level1");
    EXPECT_TRUE(active.IsLoaded());
    // The hash is the handle itself, which agrees with Equals: records with equal handles have
    // equal hashes.
    EXPECT_EQ(active.GetHashCode(), loaded->GetHandle());

    // A separate record with the same handle and nothing else in common; it has to count as the
    // same scene.
    Scene same;
    same.m_SceneHandle = loaded->GetHandle();
    const int32_t handle = loaded->GetHandle();
    EXPECT_TRUE(active.Equals(Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<Scene>(), &same))));
    // The boxed integer holds the very number that the handle has, so this fails unless Equals
    // checks the type before it compares.
    EXPECT_FALSE(active.Equals(Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &handle))));
    EXPECT_FALSE(active.Equals(nullptr));
}

// Name and IsLoaded called through metadata on boxed records, the way script
// code reaches them on a record held as an object.
TEST_F(SceneScriptTest, BoxedRecordsAnswerNameAndIsLoadedForTheirHandle)
{
    ambrel::Class* sceneClass = ambrel::ClassOf<Scene>();
    // Looked up by name and parameter count, so renaming either method shows up here as null and
    // not as a compile error.
    ambrel::Method* name = RuntimeApiClassGetMethodFromName(sceneClass, "Name", 0);
    ambrel::Method* isLoaded = RuntimeApiClassGetMethodFromName(sceneClass, "IsLoaded", 0);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(isLoaded, nullptr);
    VeltoScene* loaded = LoadNow(1, LoadSceneOperation::kLoadFirstScene);
    ASSERT_NE(loaded, nullptr);
    struct Case
    {
        int32_t handle;
        const char* name; // null: no scene has the handle
        bool isLoaded;
    };
    // One live handle, the 0 that stands for no scene, and 1, which no scene has because handles
    // are even.
    const Case cases[] = {{loaded->GetHandle(), "Level1", true}, {0, nullptr, false}, {1, nullptr, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.handle);
        Scene record;
        record.m_SceneHandle = c.handle;
        // Boxing makes an object from the record, which gives the invoked method an instance to
        // run on.
        Ref<System::Object> boxed(ambrel::BoxValue(sceneClass, &record));
        System::Object* exception = nullptr;
        // A null result is legitimate for a missing scene, so the exception is checked separately
        // to tell it from a failed call.
        Ref<System::Object> text(RuntimeApiInvokeConvertArgs(name, boxed.GetObject(), nullptr, 0, &exception));
        EXPECT_EQ(exception, nullptr);
        if (c.name == nullptr)
            EXPECT_EQ(text.GetObject(), nullptr);
        else
            EXPECT_EQ(As<System::String>(text)->ToUtf8(), c.name);
        // A value result comes back boxed, so it must be non-null for each handle and is unboxed
        // before the comparison.
        Ref<System::Object> flag(RuntimeApiInvokeConvertArgs(isLoaded, boxed.GetObject(), nullptr, 0, &exception));
        EXPECT_EQ(exception, nullptr);
        ASSERT_NE(flag.GetObject(), nullptr);
        EXPECT_EQ(*static_cast<const bool*>(RuntimeApiObjectUnbox(flag.GetObject())), c.isLoaded);
    }
}

TEST_F(SceneScriptTest, SceneCallbacksReachTheirHandlersOnlyWhenSet)
{
    SceneManager::Internal_SceneLoaded(Scene{3}, LoadSceneMode::Single); // no handler: nothing
    std::vector<std::string> heard;
    // The handlers copy this pointer, so they have to be removed before the list goes out of
    // scope.
    std::vector<std::string>* sink = &heard;
    Ref<SceneManager::SceneLoadedAction> loaded = SceneManager::SceneLoadedAction::FromLambda(
        [sink](Scene scene, LoadSceneMode mode)
        { sink->push_back("loaded " + std::to_string(scene.m_SceneHandle) + " " + std::to_string(int(mode))); });
    Ref<SceneManager::ActiveSceneChangedAction> changed = SceneManager::ActiveSceneChangedAction::FromLambda(
        [sink](Scene previous, Scene next) {
            sink->push_back("active " + std::to_string(previous.m_SceneHandle) + " " +
                            std::to_string(next.m_SceneHandle));
        });
    SceneManager::add_sceneLoaded(loaded);
    SceneManager::add_activeSceneChanged(changed);
    SceneManager::Internal_SceneLoaded(Scene{3}, LoadSceneMode::Additive);
    SceneManager::Internal_ActiveSceneChanged(Scene{3}, Scene{4});
    // No handler was added for unloads, so this call has to pass silently and leaves no entry in
    // the list.
    SceneManager::Internal_SceneUnloaded(Scene{3});
    SceneManager::remove_sceneLoaded(loaded);
    SceneManager::remove_activeSceneChanged(changed);
    // Sent after the removal, so handle 5 must not appear. What remains is "loaded 3 1", where 1
    // is Additive, and "active 3 4".
    SceneManager::Internal_SceneLoaded(Scene{5}, LoadSceneMode::Single);
    EXPECT_EQ(heard, (std::vector<std::string>{"loaded 3 1", "active 3 4"}));
}

TEST_F(SceneScriptTest, ACoroutineYieldingAnAdditiveLoadResumesOnceItIsDone)
{
    // A function-local static, so the image is registered once even if the test is repeated in one
    // process.
    static const bool s_Registered =
        RuntimeRegisterImage("Assembly - SceneScripts.dll", &SceneScriptTests::DescribeSceneScriptImage);
    (void)s_Registered;
    ASSERT_NE(RuntimeApiDomainAssemblyOpen(scripting::RootDomain(), "Assembly - SceneScripts.dll"), nullptr);
    LoadNow(0, LoadSceneOperation::kLoadFirstScene);
    // Cleared because the loop below stops as soon as it is true; a value left from an earlier run
    // would end it at once.
    SceneScriptTests::AdditiveLoader::s_Resumed = false;
    GameObject* holder = NewScriptTestObject("loader");
    AddScript<SceneScriptTests::AdditiveLoader>(*holder);
    // One frame takes the script through Start to its yield. The queue hasn't been drained since,
    // so the load can't be done and the script must not have resumed.
    RunScriptTestFrame();
    EXPECT_TRUE(SceneScriptTests::AdditiveLoader::s_Yielded);
    EXPECT_FALSE(SceneScriptTests::AdditiveLoader::s_Resumed);
    // Each round finishes queued loads first and then runs a frame in which the script can resume.
    // The limit of four makes a coroutine that never resumes fail the test instead of hanging it.
    for (int frame = 0; frame < 4 && !SceneScriptTests::AdditiveLoader::s_Resumed; ++frame)
    {
        PreloadQueue::Instance().Drain();
        RunScriptTestFrame();
    }
    EXPECT_TRUE(SceneScriptTests::AdditiveLoader::s_Resumed);
    EXPECT_TRUE(SceneScriptTests::AdditiveLoader::s_ResumedDone);
    // The scene loaded at the start and the additive Level2, which didn't replace it.
    EXPECT_EQ(Manager().GetSceneCount(), 2u);
    DestroyScriptTestObject(holder);
}
} // namespace
