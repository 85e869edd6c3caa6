// Scene loads from writer-made files, pumped frame by frame.
#include "Runtime/files/loading/LoadSceneOperation.h"

#include <cstring>
#include <thread>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/files/loading/Tests/LoadingTestSupport.h"
#include "Runtime/files/persistent/ScriptComponentReadService.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/objects/ManagerTable.h"

// A scene node of variable layout: the stand-in for a script component, whose
// stored script is named to it before its read.
class LsoScriptedNode : public LstSceneNode
{
    VELTO_DECLARE_OBJECT_CLASS(LsoScriptedNode, LstSceneNode)

    LsoScriptedNode(MemoryLabel label, ObjectCreationMode mode)
        : LstSceneNode(label, mode)
    {
    }
    // A variable layout is what marks this node as a script component for the read, so that its
    // script is bound before its data.
    bool HasVariableLayout() const override { return true; }
};

VELTO_IMPLEMENT_OBJECT_CLASS(LsoScriptedNode, "LsoScriptedNode", "", 9652, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterLsoScriptedNode(&LsoScriptedNode::RegisterClass);

// Counts the scripts named to components before their reads (on the loading
// thread) and those that were found.
class LsoScriptBinds final : public IScriptComponentReadService
{
public:
    void BindScriptBeforeRead(Object&, InstanceID, Object* script) override
    {
        // Atomic because the binds happen on the loading thread while the test reads the totals on
        // the main thread.
        m_Calls.fetch_add(1);
        if (script != nullptr)
            m_Bound.fetch_add(1);
    }
    std::atomic<int> m_Calls{0};
    std::atomic<int> m_Bound{0};
};

std::atomic<int32_t> s_LsoUploadTicket{5};
int s_LsoUploadRecord = 0;

// Reports an upload for the texture "tex" alone, with the ticket as it stands at the time of the
// call. Other objects, "leveltex" among them, get false and have no upload to wait for.
bool LsoUploadInFlight(Object& object, void** record, int32_t* ticket)
{
    if (!IsDerivedFrom<LstTexture>(&object) || std::strcmp(object.GetName(), "tex") != 0)
        return false;
    *record = &s_LsoUploadRecord;
    *ticket = s_LsoUploadTicket.load();
    return true;
}

// The counter that a recorded ticket is compared with. A texture recorded at ticket 5 waits while
// this returns 5 and is free once the test raises it to 6.
int32_t LsoCurrentTicket(void*)
{
    return s_LsoUploadTicket.load();
}

class LoadSceneOperationTest : public LoadingFileTest
{
protected:
    // sharedassets0.assets: PreloadData (1) listing the texture, the texture
    // "tex" (2), the material "mat" (3) using it. level0: the scene node "node"
    // (1) using the material, a global manager (2), the texture "leveltex" (3).
    void WriteScene()
    {
        // The preload list names the texture but not the material. The tests still expect "mat" to
        // come up; the node in level0 refers to it.
        PreloadData* preload = Source<PreloadData>("sharedassets0.assets", 1);
        LstTexture* texture = Source<LstTexture>("sharedassets0.assets", 2);
        texture->SetName("tex");
        LstMaterial* material = Source<LstMaterial>("sharedassets0.assets", 3);
        material->SetName("mat");
        material->m_Texture = PPtr<Object>(texture->GetInstanceID());
        preload->m_Assets.PushBack(PPtr<Object>(texture->GetInstanceID()));
        m_SharedPath = WriteSources("sharedassets0.assets");

        LstSceneNode* node = Source<LstSceneNode>("level0", 1);
        node->SetName("node");
        // The reference crosses files: it is built from the shared file's name and path ID 3, the
        // ID under which the material was added above.
        node->m_Ref = PPtr<Object>(IDOf("sharedassets0.assets", 3));
        Source<LstGlobalManager>("level0", 2);
        Source<LstTexture>("level0", 3)->SetName("leveltex");
        m_LevelPath = WriteSources("level0");
    }

    // Finds the first object of the class with this name, or null. The tests read null as "not
    // there yet", so they use it both for objects that must be live and for objects that must
    // still be waiting.
    static Object* Live(const char* name, const RuntimeClassInfo* classInfo)
    {
        dynamic_array<Object*> objects;
        FindObjectsOfType(classInfo, objects, true);
        for (Object* object : objects)
        {
            if (std::strcmp(object->GetName(), name) == 0)
                return object;
        }
        return nullptr;
    }

    // A held gate in front, so the scene's main-thread steps start only when
    // the test opens it.
    LstGateOperation* AddGate()
    {
        LstGateOperation* gate = new LstGateOperation("gate");
        gate->m_Integrable = false;
        PreloadQueue::Instance().Add(*gate);
        // Drops the creation reference and leaves the queue's as the one that keeps the gate
        // alive. The returned pointer is therefore borrowed: a test may open the gate through it,
        // but must not use it after the pump that integrates the gate.
        gate->Release();
        return gate;
    }

    std::string m_SharedPath;
    std::string m_LevelPath;
};
} // namespace

TEST_F(LoadSceneOperationTest, HeldActivationStaysAtNinetyPercentThenFinishesAtTheNextPump)
{
    WriteScene();
    LoadSceneOperation* operation = new LoadSceneOperation(nullptr, m_LevelPath.c_str(), m_SharedPath.c_str(),
                                                           LoadSceneOperation::kLoadAdditive, false);
    // Set before the operation is queued, so no pump can activate the scene before the hold is in
    // place.
    operation->SetAllowSceneActivation(false);
    PreloadQueue::Instance().Add(*operation);
    // The first pump that finds work starts the loading thread. Waiting for the operation to be
    // performed then takes thread timing out of the test: the pumps below meet a finished read.
    PumpLoadQueue();
    LstWaitUntilPerformed(*operation);

    // Repeated pumps must change nothing: progress stays at 0.9 and the operation stays at the
    // front of the queue.
    for (int frame = 0; frame < 4; ++frame)
    {
        PumpLoadQueue();
        EXPECT_FLOAT_EQ(operation->GetProgress(), 0.9f) << frame;
        EXPECT_FALSE(operation->IsDone()) << frame;
    }
    // Assets are active as they arrive; the scene's own objects wait.
    EXPECT_NE(Live("mat", LstMaterial::GetClassInfoStatic()), nullptr);
    EXPECT_NE(Live("leveltex", LstTexture::GetClassInfoStatic()), nullptr);
    // The node has been read but is not yet findable, which is what the hold is for.
    EXPECT_EQ(Live("node", LstSceneNode::GetClassInfoStatic()), nullptr);

    operation->SetAllowSceneActivation(true);
    // A single pump is enough, because activation was the one step left.
    PumpLoadQueue();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    LstSceneNode* node = static_cast<LstSceneNode*>(Live("node", LstSceneNode::GetClassInfoStatic()));
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(node->IsPersistent()) << "scene objects are not persistent";
    // The node's reference must resolve to the material in the shared file, not merely hold an ID.
    EXPECT_NE(ResolveInstanceID(node->m_Ref.GetInstanceID()), nullptr);
    // The global manager in the level file is never read.
    EXPECT_EQ(LstGlobalManager::s_Reads.load(), 0);
    dynamic_array<Object*> managers;
    FindObjectsOfType(LstGlobalManager::GetClassInfoStatic(), managers, false);
    EXPECT_EQ(managers.size(), 0u);
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    // The level file from the data folder is closed afterwards.
    EXPECT_FALSE(m_Manager->IsFileOpen(m_LevelPath.c_str()));
    // The test's own reference from new. It kept the operation readable after the queue dropped
    // its reference at integration.
    operation->Release();
}

TEST_F(LoadSceneOperationTest, TheActivationPumpFindsTheIDMapGrownForTheWholeScene)
{
    // Enough scene objects that a map shrunk to its smallest must grow for them.
    constexpr int kNodes = 60;
    for (int i = 1; i <= kNodes; ++i)
        Source<LstSceneNode>("level0", i)->SetName("node");
    const std::string levelPath = WriteSources("level0");
    LoadSceneOperation* operation =
        new LoadSceneOperation(nullptr, levelPath.c_str(), "", LoadSceneOperation::kLoadAdditive, false);
    operation->SetAllowSceneActivation(false);
    PreloadQueue::Instance().Add(*operation);
    PumpLoadQueue();
    LstWaitUntilPerformed(*operation);
    // All 60 nodes have been read and are held by the operation, though activation has not
    // happened.
    ASSERT_EQ(operation->GetSceneObjects().GetTotalCount(), static_cast<size_t>(kNodes));

    InstanceIDMap& map = *GetInstanceIDMap();
    {
        // The map belongs to the object registry, so it is resized under the registry's lock.
        ObjectRegistryLockScope lock;
        map.resize(0);
    }
    // The check takes half the buckets as the room in the map. With 20 objects registered, 20 + 60
    // = 80 must fit, which takes 160 buckets; the shrunk map has to have fewer, or the growth
    // checked below would prove nothing.
    ASSERT_LT(map.bucket_count() / 2, map.size() + kNodes) << "the scene must not fit the shrunk map";
    for (int frame = 0; frame < 2; ++frame)
        PumpLoadQueue();
    ASSERT_FALSE(operation->IsDone());
    // The map grew while activation waited, so the pump that registers the
    // whole scene has no rehash to do on top.
    const size_t reserved = map.bucket_count();
    // The same sum the other way round: in the example at least 160 buckets must now be there,
    // while the operation is still not done.
    EXPECT_GE(reserved / 2, map.size() + kNodes);

    operation->SetAllowSceneActivation(true);
    PumpLoadQueue();
    ASSERT_TRUE(operation->IsDone());
    // An unchanged bucket count shows that registering 60 objects caused no rehash in the
    // activation pump.
    EXPECT_EQ(map.bucket_count(), reserved);
    dynamic_array<Object*> nodes;
    FindObjectsOfType(LstSceneNode::GetClassInfoStatic(), nodes, false);
    EXPECT_EQ(nodes.size(), static_cast<size_t>(kNodes));
    operation->Release();
}

// Outside data whose script components each name the next as their script:
// were each script read as it is named, the reads would nest as deep as the
// chain is long, past the loading thread's stack. The level loads on the
// loading thread with every component bound to no script and one error.
TEST_F(LoadSceneOperationTest, AChainOfScriptReferencesLoadsUnboundOnTheLoadingThread)
{
    constexpr int kComponents = 2000;
    std::map<int64_t, int64_t> scripts;
    for (int i = 1; i <= kComponents; ++i)
    {
        Source<LsoScriptedNode>("level0", i)->SetName("link");
        // Component 1 names 2, component 2 names 3, and so on up to 2000, which names the missing
        // 2001. Each link but the last points to a real object that is not a script.
        scripts[i] = i + 1; // the last names a path ID the file lacks
    }
    const std::string levelPath = WriteSources("level0", scripts);
    LsoScriptBinds binds;
    // The service slot holds a pointer to binds, which is declared first and so outlives the
    // scope.
    ScopedOwnerService<IScriptComponentReadService> bindScope(ScriptComponentReadServiceSlot(), &binds);
    ScopedLogCapture log;
    LoadSceneOperation* operation =
        new LoadSceneOperation(nullptr, levelPath.c_str(), "", LoadSceneOperation::kLoadAdditive, false);
    PreloadQueue::Instance().Add(*operation);
    PumpLoadQueue();
    LstWaitUntilPerformed(*operation);
    // The pump count is bounded so that a load that never finishes fails the assertion below
    // instead of hanging the run.
    for (int pump = 0; pump < 10 && !operation->IsDone(); ++pump)
        PumpLoadQueue();
    ASSERT_TRUE(operation->IsDone());
    // Every component is still offered to the service once, but with a null script: 2000 calls and
    // no script bound.
    EXPECT_EQ(binds.m_Calls.load(), kComponents);
    EXPECT_EQ(binds.m_Bound.load(), 0);
    // Comparing the whole list also proves the error is not repeated: 2000 bad references give one
    // message. It names path ID 2, the script of component 1.
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"The script of a script component in '" + levelPath +
                                       "' is not a script (path ID 2, class LsoScriptedNode); components naming "
                                       "such an object load without a script."});
    dynamic_array<Object*> links;
    FindObjectsOfType(LsoScriptedNode::GetClassInfoStatic(), links, false);
    EXPECT_EQ(links.size(), static_cast<size_t>(kComponents));
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    operation->Release();
}

TEST_F(LoadSceneOperationTest, MountedLevelFileStaysOpen)
{
    WriteScene();
    const core::string mounted("archive:/CAB-1234abcd/level0");
    // Maps the whole written file, from offset 0 to its full size, to an archive path.
    ASSERT_TRUE(m_Manager->MountSerializedFile(mounted, m_LevelPath.c_str(), 0, 0,
                                               static_cast<int64_t>(GetFileSize(m_LevelPath.c_str()))));
    // With the last argument true the load finishes inside the call, which then returns null. The
    // node is live right after it, without a pump.
    EXPECT_EQ(
        LoadSceneOperation::CreateAndQueue(nullptr, mounted, core::string(), LoadSceneOperation::kLoadAdditive, true),
        nullptr);
    EXPECT_NE(Live("node", LstSceneNode::GetClassInfoStatic()), nullptr);
    // Unlike a level file opened from the data folder, a mounted one must outlast the load.
    EXPECT_TRUE(m_Manager->IsFileOpen(mounted));
}

TEST_F(LoadSceneOperationTest, TextureStillUploadingHoldsEverythingBehindItForTheFrame)
{
    WriteScene();
    TextureUploadHooks textures;
    textures.uploadInFlight = &LsoUploadInFlight;
    textures.currentTicket = &LsoCurrentTicket;
    SetTextureUploadHooks(textures);
    // The ticket is shared by the whole file and this test leaves it at 6, so it is set again
    // before the load records it.
    s_LsoUploadTicket = 5;

    LstGateOperation* gate = AddGate();
    LoadSceneOperation* operation = new LoadSceneOperation(nullptr, m_LevelPath.c_str(), m_SharedPath.c_str(),
                                                           LoadSceneOperation::kLoadAdditive, false);
    PreloadQueue::Instance().Add(*operation);
    PumpLoadQueue();
    LstWaitUntilPerformed(*operation);
    // Opened after the scene has been read, so the next pump is the first to reach the scene's
    // main-thread steps.
    gate->m_Integrable = true;

    // The recorded ticket and the current one are both 5, so the texture is not ready. "leveltex"
    // has no upload of its own and still waits, because objects are taken in order and none may
    // overtake the texture.
    PumpLoadQueue();
    EXPECT_EQ(Live("tex", LstTexture::GetClassInfoStatic()), nullptr);
    EXPECT_EQ(Live("mat", LstMaterial::GetClassInfoStatic()), nullptr) << "behind the upload";
    EXPECT_EQ(Live("leveltex", LstTexture::GetClassInfoStatic()), nullptr) << "behind the upload";
    EXPECT_FALSE(operation->IsDone());

    s_LsoUploadTicket = 6; // the upload finished
    // Once the texture is free, all three assets arrive in one pump. The test asks for completion
    // only after a further pump.
    PumpLoadQueue();
    EXPECT_NE(Live("tex", LstTexture::GetClassInfoStatic()), nullptr);
    EXPECT_NE(Live("mat", LstMaterial::GetClassInfoStatic()), nullptr);
    EXPECT_NE(Live("leveltex", LstTexture::GetClassInfoStatic()), nullptr);
    PumpLoadQueue();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

// The main thread must not stall a frame on the pending lock: if another thread has it, the pump
// gives up the step and tries again next time.
TEST_F(LoadSceneOperationTest, PendingLockHeldElsewhereEndsTheStepWithoutBlocking)
{
    WriteScene();
    LstGateOperation* gate = AddGate();
    LoadSceneOperation* operation = new LoadSceneOperation(nullptr, m_LevelPath.c_str(), m_SharedPath.c_str(),
                                                           LoadSceneOperation::kLoadAdditive, false);
    PreloadQueue::Instance().Add(*operation);
    PumpLoadQueue();
    LstWaitUntilPerformed(*operation);
    gate->m_Integrable = true;

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // The lock is taken and released on a second thread, and the main thread goes on only after
    // held is set, so the pump below surely finds it taken.
    std::thread holder(
        [&]
        {
            m_Manager->GetPendingLock().Acquire();
            held = true;
            while (!release.load())
                sched_yield();
            m_Manager->GetPendingLock().Release();
        });
    while (!held.load())
        sched_yield();
    // The holder lets go only after this pump has returned. A pump that waited for the lock would
    // hang here.
    PumpLoadQueue();
    EXPECT_EQ(Live("mat", LstMaterial::GetClassInfoStatic()), nullptr);
    EXPECT_FALSE(operation->IsDone());
    release = true;
    // After the join the lock is free, so the next pump can carry on where this one stopped.
    holder.join();

    PumpLoadQueue();
    EXPECT_NE(Live("mat", LstMaterial::GetClassInfoStatic()), nullptr);
    PumpLoadQueue();
    EXPECT_TRUE(operation->IsDone());
    operation->Release();
}

// ---- Finishing, with every neighbour recorded -------------------------------

namespace
{
// Kept at file scope because the hooks are plain functions that cannot reach the fixture. SetUp
// fills them anew for each test.
InstanceID s_LsoKeptRoot = 0;
InstanceID s_LsoKeptAsset = 0;
GameManager* s_LsoLevelManagers[4] = {};
constexpr uint32_t kLsoKeepFlag = 4; // object flag bit 15 among the hide flags

// Offers the root alone. The asset it refers to is not listed, so it can be marked as kept only by
// following the root's reference.
void LsoCollectKeptRoots(dynamic_array<InstanceID>& out)
{
    out.PushBack(s_LsoKeptRoot);
}

// Records whether at least one object in the post-load queues can already be found by its ID,
// which shows that registration comes before this hook. It then hands out the fixture's four
// managers, whether or not the load mode will put them in the table.
void LsoTakeLevelManagers(void*, PostLoadQueue& queue, GameManager* out[4])
{
    bool registered = false;
    for (int i = 0; i < PostLoadQueue::kQueueCount; ++i)
    {
        for (const PostLoadQueue::Entry& entry : queue.GetQueue(i))
            registered = registered || FindInstanceIDInMemory(entry.instanceID) == entry.object;
    }
    LoadingRecorder::Add(std::string("managers registered=") + (registered ? "1" : "0"));
    for (int i = 0; i < 4; ++i)
        out[i] = s_LsoLevelManagers[i];
}

// Records whether the kept asset carries the keep flag at the moment the old scenes go. Its own
// hide flags are 32, and 32 & 4 is 0, so "kept=1" can come only from a flag added during the load.
void LsoUnloadScenes()
{
    Object* kept = FindInstanceIDInMemory(s_LsoKeptAsset);
    LoadingRecorder::Add(std::string("destroy kept=") +
                         (kept != nullptr && (kept->GetHideFlags() & kLsoKeepFlag) != 0 ? "1" : "0"));
}

void LsoBeforeActivation(int32_t, LoadedObjectList*, int32_t mode)
{
    LoadingRecorder::Add("before " + std::to_string(mode));
}
void LsoAfterActivation(int32_t, LoadedObjectList*, int32_t mode)
{
    LoadingRecorder::Add("after " + std::to_string(mode));
}
void LsoLevelLoadEnded()
{
    LoadingRecorder::Add("end of level load");
}
void LsoUnusedAssetsMarked(ObjectReferenceMapping*)
{
    LoadingRecorder::Add("unused assets");
}

// Records the steps of finishing a load as a list of strings. Hooks, engine callbacks and
// substitute services all write to the same recorder, so one comparison checks both which steps
// ran and their order across those sources.
class LoadSceneFinishTest : public LoadSceneOperationTest
{
protected:
    void SetUp() override
    {
        LoadSceneOperationTest::SetUp();
        SceneLoadHooks scenes;
        scenes.beginIntegration = [](void*) { LoadingRecorder::Add("begin"); };
        scenes.endIntegration = [](void*, int32_t mode)
        { LoadingRecorder::Add("scene loaded " + std::to_string(mode)); };
        // The build index has to come back in the recorded message "OnLevelWasLoaded 7".
        scenes.buildIndex = [](void*) { return 7; };
        scenes.collectKeptRoots = &LsoCollectKeptRoots;
        scenes.takeLevelManagers = &LsoTakeLevelManagers;
        SetSceneLoadHooks(scenes);
        m_Objects.unloadAll = &LsoUnloadScenes;
        m_Objects.levelWasLoaded = [](int32_t buildIndex)
        { LoadingRecorder::Add("OnLevelWasLoaded " + std::to_string(buildIndex)); };
        GetEngineCallbacks().SceneObjectsLoaded.Register(&LsoBeforeActivation);
        GetEngineCallbacks().SceneObjectsAwakened.Register(&LsoAfterActivation);
        // SceneLoadCompleted belongs to the post-load step (recorded here as
        // "finish level load"): the operation must not invoke it a second time.
        GetEngineCallbacks().SceneLoadCompleted.Register(&LsoLevelLoadEnded);
        GetEngineCallbacks().UnusedAssetsMarked.Register(&LsoUnusedAssetsMarked);

        // A kept root referring to a run-time asset, the scene's level managers,
        // a physics manager and the managers the table held before.
        LstSceneNode* root = NewRuntime<LstSceneNode>("root");
        LstMaterial* kept = NewRuntime<LstMaterial>("kept");
        root->m_Ref = PPtr<Object>(kept->GetInstanceID());
        s_LsoKeptRoot = root->GetInstanceID();
        s_LsoKeptAsset = kept->GetInstanceID();
        // Two sets of managers: one is offered by the level, the other already sits in the table.
        // Which set the table holds after a load tells whether that mode replaced them.
        for (int i = 0; i < 4; ++i)
        {
            s_LsoLevelManagers[i] = NewRuntime<LstGlobalManager>("level manager");
            m_Previous[i] = NewRuntime<LstGlobalManager>("previous manager");
            SetManagerInTable(kFirstLevelManagerSlot + i, m_Previous[i]);
        }
        SetManagerInTable(kPhysicsManagerSlot, NewRuntime<LstGlobalManager>("physics"));

        Source<LstSceneNode>("level0", 1)->SetName("node");
        m_LevelPath = WriteSources("level0");
        // Discards what was recorded during set-up, so that a test's list starts with its own
        // load.
        LoadingRecorder::Take();
    }
    void TearDown() override
    {
        // The callback lists belong to the engine and outlive the fixture. A callback left
        // registered would add its lines to later tests, so each Register in SetUp needs its match
        // here.
        GetEngineCallbacks().SceneObjectsLoaded.Unregister(&LsoBeforeActivation);
        GetEngineCallbacks().SceneObjectsAwakened.Unregister(&LsoAfterActivation);
        GetEngineCallbacks().SceneLoadCompleted.Unregister(&LsoLevelLoadEnded);
        GetEngineCallbacks().UnusedAssetsMarked.Unregister(&LsoUnusedAssetsMarked);
        LoadSceneOperationTest::TearDown();
        for (Object* object : m_Runtime)
        {
            if (Object* live = FindInstanceIDInMemory(object->GetInstanceID()))
                DestroyObject(live);
        }
    }

    // Declared before the scopes below, which hold pointers to them. Members are destroyed in
    // reverse order, so each scope ends before the object it installed goes away.
    RecordingEngineObjects m_Objects;
    RecordingLoadNeighbours m_Neighbours;
    ScopedOwnerService<IEngineObjectService> m_ObjectsScope{EngineObjectServiceSlot(), &m_Objects};
    ScopedOwnerService<IPlatformLoadingService> m_PlatformScope{PlatformLoadingServiceSlot(), &m_Neighbours};
    ScopedOwnerService<IAudioLevelLoadService> m_AudioScope{AudioLevelLoadServiceSlot(), &m_Neighbours};
    ScopedOwnerService<IPostLoadService> m_PostLoadScope{PostLoadServiceSlot(), &m_Neighbours};
    ScopedOwnerService<ISceneManagerLoadService> m_SceneManagerScope{SceneManagerLoadServiceSlot(), &m_Neighbours};

    // Makes an object that comes from no file, and lists it in m_Runtime for TearDown.
    template <typename T>
    T* NewRuntime(const char* name)
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->SetName(name);
        // Kept alive through the unused-asset pass that single loads queue.
        object->SetHideFlags(32);
        m_Runtime.push_back(object);
        return object;
    }

    // Runs a whole load inside the call and returns the steps it recorded. The mode's number
    // appears in the entries: 0 for a single load, 1 for an additive one, 2 for the first scene.
    std::vector<std::string> Load(int32_t mode)
    {
        ScopedLogCapture log;
        LoadSceneOperation::CreateAndQueue(nullptr, m_LevelPath.c_str(), core::string(), mode, true);
        return LoadingRecorder::Take();
    }

    GameManager* m_Previous[4] = {};
    std::vector<Object*> m_Runtime;
};
} // namespace

// The order matters in several places: kept assets are flagged before the old scenes are
// destroyed, the new objects are registered before the managers are taken, and unused assets are
// collected last, when the new scene already refers to what it needs.
TEST_F(LoadSceneFinishTest, SingleLoadReplacesTheScenesThenCollectsUnusedAssets)
{
    EXPECT_EQ(Load(LoadSceneOperation::kLoadSingle),
              (std::vector<std::string>{"begin", "keyboard", "audio", "destroy kept=1", "managers registered=1",
                                        "before 0", "loaded node 3", "after 0", "finish level load",
                                        "OnLevelWasLoaded 7", "time", "scene loaded 0", "unused assets"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetManagerFromTable(kFirstLevelManagerSlot + i), s_LsoLevelManagers[i]);
    // The flag lasts for the load alone: the asset is back to 32, and 32 & 4 is 0.
    EXPECT_EQ(FindInstanceIDInMemory(s_LsoKeptAsset)->GetHideFlags() & kLsoKeepFlag, 0u) << "flag cleared again";
}

// Nothing is torn down or reset here: no keyboard, audio, destroy, time or unused-asset entry. The
// managers hook is still called, but its result must not reach the table.
TEST_F(LoadSceneFinishTest, AdditiveLoadOnlyActivatesAndKeepsTheLevelManagers)
{
    EXPECT_EQ(Load(LoadSceneOperation::kLoadAdditive),
              (std::vector<std::string>{"begin", "managers registered=1", "before 1", "loaded node 3", "after 1",
                                        "scene loaded 1"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetManagerFromTable(kFirstLevelManagerSlot + i), m_Previous[i]);
}

// Differs from a single load in four entries: no level message and no unused-asset pass, but a
// notice to the physics manager before "scene loaded 2" and the load-time methods after it. The
// level managers are replaced as in a single load.
TEST_F(LoadSceneFinishTest, FirstSceneSendsNoMessageAndNotifiesThePhysicsManager)
{
    EXPECT_EQ(Load(LoadSceneOperation::kLoadFirstScene),
              (std::vector<std::string>{"begin", "keyboard", "audio", "destroy kept=1", "managers registered=1",
                                        "before 2", "loaded node 3", "after 2", "finish level load", "time",
                                        "manager loaded 0", "scene loaded 2", "load-time methods"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetManagerFromTable(kFirstLevelManagerSlot + i), s_LsoLevelManagers[i]);
}
