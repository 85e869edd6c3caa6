#include "Runtime/player/PlayerStartup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "Platform/proctex/ProcTexKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/Mono/RuntimeSceneManager.h"
#include "Runtime/Mono/ScriptAttributeManager.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/analytics/AnalyticsModule.h"
#include "Runtime/analytics/VeltoAnalyticsManager.h"
#include "Runtime/analytics/VeltoConnectClient.h"
#include "Runtime/animation/AnimationMixerPlayables.h"
#include "Runtime/animation/AnimationPlayableOutput.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/LogOnce.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/assetbundles/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellGraphicsServices.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellOwnerServices.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/EngineClassRegistrations.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/player/PlayerFramePhases.h"
#include "Runtime/player/PlayerShellServices.h"
#include "Runtime/player/PlayerSplashHooks.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"
#include "Runtime/renderers/BuiltinResourceTable.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/DirectBinaryWrite.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/services/Screenshot.h"
#include "Runtime/services/ScreenshotShellService.h"
#include "Runtime/services/UnusedAssetMarking.h"
#include "Runtime/substance/ProceduralMaterial.h"
#include "Runtime/substance/ProceduralTexture.h"
#include "Runtime/substance/SubstanceSystem.h"
#include "Runtime/transform/RenderGroupManager.h"
#include "Runtime/transform/Transform.h"

// A component that answers "OnApplicationQuit", clearing both quit flags when
// the test asks it to cancel the quit.
class PlayerTestQuitReceiver : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(PlayerTestQuitReceiver, Velto::Component)

    PlayerTestQuitReceiver(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }

    static bool s_CancelQuit;
    static int s_QuitCount;

private:
    static void OnQuit(Object*, int32_t, MessageData&)
    {
        ++s_QuitCount;
        if (s_CancelQuit)
            if (InputManager* input = InputManagerInstance())
                input->SetQuitRequested(false, false);
    }
    static void InitializeClass()
    {
        GetMessageRegistry().RegisterHandler(GetClassInfoStatic(), OnApplicationQuitMessage(), &OnQuit, nullptr);
    }
};
bool PlayerTestQuitReceiver::s_CancelQuit = false;
int PlayerTestQuitReceiver::s_QuitCount = 0;
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(PlayerTestQuitReceiver, "PlayerTestQuitReceiver", "", 990001,
                                            kClassFlagsNone, &PlayerTestQuitReceiver::InitializeClass, nullptr, nullptr)

namespace
{
std::vector<std::string> g_PlayerOrder;

void PlayerOrderRecord(const char* step)
{
    g_PlayerOrder.push_back(step);
}

class PlayerStartupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_PlayerOrder.clear();
        SetBatchMode(true);
        AddEngineClassRegistration(&PlayerTestQuitReceiver::RegisterClass);
    }

    // Runtime, engine without graphics and graphics on a bundle whose settings
    // hold what files() gives.
    bool StartEngine(FakeSettingsFiles (*files)() = &CompleteSettingsFiles, bool graphics = true)
    {
        m_Bundle = MakeTestBundle(true);
        StartRuntimeWithFakeSettings(files);
        if (!PlayerInitEngineNoGraphics((m_Bundle + "/Data").c_str(), m_Bundle.c_str()))
            return false;
        return !graphics || PlayerInitEngineGraphics();
    }

    GameObject* NewGameObjectWithTransform(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetName(name);
        Object* transform = Object::Produce(Transform::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        transform->Reset();
        gameObject->AddComponentInternal(static_cast<Transform*>(transform));
        gameObject->SetActive(true);
        return gameObject;
    }

    std::string m_Bundle;
};

TEST_F(PlayerStartupTest, MissingSettingsFilePrintsTheDataFolderAndLoadsNoManager)
{
    const std::string bundle = MakeTestBundle(false);
    StartRuntimeWithFakeSettings(&CompleteSettingsFiles);
    ScopedLogCapture log;
    EXPECT_FALSE(PlayerInitEngineNoGraphics((bundle + "/Data").c_str(), bundle.c_str()));
    // The archive step prints its own notice first (there is no archive either).
    const std::string expected = "No GlobalGameManagers file was found at " + bundle + "/Data, quitting player!\n";
    const std::string console = log.ConsoleText();
    ASSERT_GE(console.size(), expected.size());
    EXPECT_EQ(console.substr(console.size() - expected.size()), expected);
    EXPECT_EQ(FakeSettingsRequests(), 0);
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        EXPECT_FALSE(ManagerTableSlotIsSet(slot)) << "slot " << slot;
}

struct PlayerStartFailureCase
{
    const char* name;
    FakeSettingsFiles (*files)();
    const char* gpuReason;
    bool failsWithoutGraphics;
    const char* console;
};

FakeSettingsFiles PlayerWrongInputManagerFiles()
{
    FakeSettingsFiles files = CompleteSettingsFiles();
    files.managers[2] = TimeManager::GetClassInfoStatic();
    return files;
}

FakeSettingsFiles PlayerNoPreloadFiles()
{
    FakeSettingsFiles files = CompleteSettingsFiles();
    files.preloadData = false;
    return files;
}

class PlayerStartFailureTest : public PlayerStartupTest, public testing::WithParamInterface<PlayerStartFailureCase>
{
};

TEST_P(PlayerStartFailureTest, PrintsItsTextAndFails)
{
    const PlayerStartFailureCase& failure = GetParam();
    SetBatchMode(failure.gpuReason == nullptr);
    // A desktop-core device older than the 3.2 the player needs.
    RecordingGfxDevice device;
    device.SetRenderer(kGfxRendererOpenGLCore);
    GetGraphicsCaps().gles.contextMajorVersion = failure.gpuReason != nullptr ? 2 : 4;
    GetGraphicsCaps().gles.contextMinorVersion = 1;
    GetGraphicsCaps().gpuName = "Test GPU";
    SetCurrentGfxDevice(&device);
    m_Bundle = MakeTestBundle(true);
    StartRuntimeWithFakeSettings(failure.files);
    std::string console;
    {
        ScopedLogCapture log;
        const bool started = PlayerInitEngineNoGraphics((m_Bundle + "/Data").c_str(), m_Bundle.c_str());
        EXPECT_EQ(started, !failure.failsWithoutGraphics);
        if (started)
        {
            log.Clear();
            EXPECT_FALSE(PlayerInitEngineGraphics());
        }
        console = log.ConsoleText();
    }
    SetCurrentGfxDevice(nullptr);
    // Graphics start-up prints its banner first; the failure is the last line.
    // "<data>" stands for the data folder the case started from.
    std::string expected = failure.console;
    if (const size_t at = expected.find("<data>"); at != std::string::npos)
        expected.replace(at, 6, m_Bundle + "/Data");
    ASSERT_GE(console.size(), expected.size());
    EXPECT_EQ(console.substr(console.size() - expected.size()), expected);
}

const PlayerStartFailureCase kPlayerStartFailures[] = {
    {"WrongClassForInputManager", &PlayerWrongInputManagerFiles, nullptr, true,
     "PlayerInitEngineNoGraphics settings: Failed to load InputManager (internal index #1).\r\nMost likely data "
     "file is corrupted, or built with mismatching\r\neditor and platform support versions.\n"
     "The InputManager was read from <data>/globalgamemanagers, object (path ID) 2.\n"},
    {"NoPreloadData", &PlayerNoPreloadFiles, nullptr, false,
     "PlayerInitEngineGraphics: PreloadData is missing. It should always be there.\n"},
    {"GpuNotSupported", &CompleteSettingsFiles, "old", false,
     "PlayerInitEngineGraphics: GPU not supported; OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers "
     "only supports OpenGL 2.1\n"},
};
INSTANTIATE_TEST_SUITE_P(Player, PlayerStartFailureTest, testing::ValuesIn(kPlayerStartFailures),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(PlayerStartupTest, BatchModeSkipsTheGpuCheck)
{
    RecordingGfxDevice device;
    device.SetRenderer(kGfxRendererOpenGLCore);
    GetGraphicsCaps().gles.contextMajorVersion = 2;
    SetCurrentGfxDevice(&device);
    ScopedLogCapture log;
    EXPECT_TRUE(StartEngine());
    SetCurrentGfxDevice(nullptr);
}

// Observed from inside the modules' start-up list: where the steps before it
// and after it stand.
struct PlayerModuleStartupView
{
    bool batchDeleteThreadRunning = false;
    bool tempTexturePoolMade = false;
    bool typeIndicesAssigned = false;
    bool corePhasesRegistered = false;
    bool classInitCallbacksRan = false;
    bool screenManagerMade = false;
    bool attributeManagerMade = false;
};
PlayerModuleStartupView g_PlayerModuleStartupView;
bool g_PlayerBitTableAtManagersLoaded = false;

TEST_F(PlayerStartupTest, EngineStartRunsItsStepsInOrderWithThePhasesLast)
{
    PlayerInitRuntime();
    ModuleLifecycleCallbacksInstance()->lists[0].Register(
        [](ModuleLifecycleCallbacks*)
        {
            PlayerOrderRecord("modules");
            g_PlayerModuleStartupView.batchDeleteThreadRunning = IsBatchDeleteThreadRunning();
            g_PlayerModuleStartupView.tempTexturePoolMade = GetTempRenderTexturePool() != nullptr;
            g_PlayerModuleStartupView.typeIndicesAssigned =
                PlayerTestQuitReceiver::GetClassInfoStatic()->GetTypeIndex() != kUnassignedTypeIndex;
            g_PlayerModuleStartupView.corePhasesRegistered = GetPlayerLoopSlot(56) != nullptr;
            g_PlayerModuleStartupView.classInitCallbacksRan = GetAdvanceFixedStepFunction() != nullptr;
            g_PlayerModuleStartupView.screenManagerMade = ScreenManagerInstance() != nullptr;
            g_PlayerModuleStartupView.attributeManagerMade = ScriptAttributeManagerExists();
        });
    ASSERT_TRUE(InitializeEngine());
    EXPECT_EQ(g_PlayerOrder, (std::vector<std::string>{"modules"}));
    EXPECT_TRUE(g_PlayerModuleStartupView.batchDeleteThreadRunning);
    EXPECT_TRUE(g_PlayerModuleStartupView.tempTexturePoolMade);
    EXPECT_TRUE(g_PlayerModuleStartupView.typeIndicesAssigned);
    EXPECT_FALSE(g_PlayerModuleStartupView.corePhasesRegistered);
    EXPECT_FALSE(g_PlayerModuleStartupView.classInitCallbacksRan);
    // Made after the modules' start-up, before the classes' init callbacks.
    EXPECT_FALSE(g_PlayerModuleStartupView.screenManagerMade);
    EXPECT_NE(ScreenManagerInstance(), nullptr);
    EXPECT_TRUE(g_PlayerModuleStartupView.attributeManagerMade);
    EXPECT_NE(GetAdvanceFixedStepFunction(), nullptr);
    for (int slot : kCorePlayerLoopSlots)
        EXPECT_NE(GetPlayerLoopSlot(slot), nullptr) << "slot " << slot;
}

TEST_F(PlayerStartupTest, GraphicsStartPrintsTheBannerOnceAndBuildsTheBitTableBeforeManagersLoad)
{
    GetEngineCallbacks().GlobalManagersLoaded.Register(
        []
        {
            const uint32_t typeIndex = PlayerTestQuitReceiver::GetClassInfoStatic()->GetTypeIndex();
            g_PlayerBitTableAtManagersLoaded = GetMessageRegistry().CanHandle(typeIndex, OnApplicationQuitMessage());
        });
    ScopedLogCapture log;
    ASSERT_TRUE(StartEngine());
    EXPECT_TRUE(PlayerInitEngineGraphics());
    EXPECT_TRUE(g_PlayerBitTableAtManagersLoaded);
    const std::string console = log.ConsoleText();
    const std::regex banner("Initialize engine version: 5\\.6\\.3f1 \\([0-9a-f]{12}\\)\n");
    EXPECT_EQ(std::distance(std::sregex_iterator(console.begin(), console.end(), banner), std::sregex_iterator()), 1)
        << console;
}

int g_PlayerRuntimeInits = 0;
int g_PlayerRuntimeCleanups = 0;
const int g_PlayerRuntimeCounter = RuntimeInitRegistration(
    0, [](void*) { ++g_PlayerRuntimeInits; }, [](void*) { ++g_PlayerRuntimeCleanups; }, 0, nullptr);

TEST_F(PlayerStartupTest, RuntimeStartAndCleanupEachActOnce)
{
    (void)g_PlayerRuntimeCounter;
    PlayerInitRuntime();
    PlayerInitRuntime();
    EXPECT_EQ(g_PlayerRuntimeInits, 1);
    EXPECT_TRUE(IsRuntimeInitialized());
    PlayerCleanupRuntime();
    PlayerCleanupRuntime();
    EXPECT_EQ(g_PlayerRuntimeCleanups, 1);
    EXPECT_FALSE(IsRuntimeInitialized());
}

TEST_F(PlayerStartupTest, TheShellsFirstScenePreloadIsTheSceneManagersQueuedLoad)
{
    ASSERT_TRUE(StartEngine());
    RegisterPlayerShellServices();
    ASSERT_TRUE(FirstScenePreloadServiceSlot().IsPresent());
    IFirstScenePreloadService& preload = FirstScenePreloadServiceSlot().Get();
    void* operation = preload.Preload();
    ASSERT_NE(operation, nullptr);
    preload.AllowActivation(operation, false);
    EXPECT_FALSE(preload.IsActivationAllowed(operation));
    preload.AllowActivation(operation, true);
    EXPECT_TRUE(preload.IsActivationAllowed(operation));
    // Finished in the one call, with no frame pumping the queue.
    preload.FinishLoad(operation);
    EXPECT_TRUE(preload.IsDone(operation));
    dynamic_array<VeltoScene*> scenes(kMemTempAlloc);
    RuntimeSceneManagerInstance()->CollectScenes(scenes);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]->GetBuildIndex(), 0);
    preload.Release(operation);
    // Nothing started: counted as done and activated, and released quietly.
    EXPECT_TRUE(preload.IsDone(nullptr));
    EXPECT_TRUE(preload.IsActivationAllowed(nullptr));
    preload.Release(nullptr);
    preload.FinishLoad(nullptr);
    UnregisterPlayerShellServices();
    EXPECT_FALSE(FirstScenePreloadServiceSlot().IsPresent());
}

int32_t g_PlayerDelayedCalls = 0;

int32_t g_PlayerLoadsCompleted = 0;
void PlayerCountLoadCompleted()
{
    ++g_PlayerLoadsCompleted;
}

int32_t PlayerOncePerLevelLines(const ScopedLogCapture& log)
{
    int32_t lines = 0;
    for (const std::string& message : log.Messages())
        lines += message.find("once per level") != std::string::npos ? 1 : 0;
    return lines;
}

// Each completed scene load runs the player's post-load step once: the
// end-of-load list fires once per load (not once more by the operation) and
// the messages logged once may be logged again afterwards.
TEST_F(PlayerStartupTest, EveryCompletedSceneLoadRunsThePostLoadStepOnce)
{
    ASSERT_TRUE(StartEngine());
    ASSERT_TRUE(PostLoadServiceSlot().IsPresent());
    g_PlayerLoadsCompleted = 0;
    GetEngineCallbacks().SceneLoadCompleted.Register(&PlayerCountLoadCompleted);
    ScopedLogCapture log;
    const core::string line("once per level");
    LogUnlessRepeated(line, kLogModeLog, 0);
    LogUnlessRepeated(line, kLogModeLog, 0);
    EXPECT_EQ(PlayerOncePerLevelLines(log), 1);
    for (int32_t load = 1; load <= 2; ++load)
    {
        PlayerLoadFirstLevel(false);
        EXPECT_EQ(g_PlayerLoadsCompleted, load);
        LogUnlessRepeated(line, kLogModeLog, 0);
        LogUnlessRepeated(line, kLogModeLog, 0);
        EXPECT_EQ(PlayerOncePerLevelLines(log), 1 + load) << "after load " << load;
    }
    GetEngineCallbacks().SceneLoadCompleted.Unregister(&PlayerCountLoadCompleted);
}

TEST_F(PlayerStartupTest, StartWiresTheWaitingRegistrations)
{
    ASSERT_TRUE(StartEngine());
    PlayerLoadFirstLevel(false);
    // The first scene is loaded at once and is the one active scene.
    ASSERT_NE(RuntimeSceneManagerInstance(), nullptr);
    dynamic_array<VeltoScene*> scenes(kMemTempAlloc);
    RuntimeSceneManagerInstance()->CollectScenes(scenes);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]->GetLoadState(), VeltoScene::kLoaded);
    EXPECT_EQ(scenes[0]->GetBuildIndex(), 0);
    EXPECT_EQ(RuntimeSceneManagerInstance()->GetActiveScene(), scenes[0]);
    // The common-name index answers.
    ASSERT_NE(CommonStringIndexInstance(), nullptr);
    EXPECT_NE(CommonStringIndexInstance()->Find("m_Name"), nullptr);
    // Transforms are registered: one reparents under another.
    GameObject* parent = NewGameObjectWithTransform("parent");
    GameObject* child = NewGameObjectWithTransform("child");
    EXPECT_TRUE(child->GetTransform()->SetParent(parent->GetTransform(), 0));
    EXPECT_EQ(child->GetTransform()->GetParent(), parent->GetTransform());
    // The render group manager updates in its slot.
    EXPECT_NE(GetRenderGroupManager(), nullptr);
    EXPECT_EQ(GetPlayerLoopSlot(85), &RenderGroupManagerUpdate);
    // Physics is a module of the player: its manager comes from the settings
    // and its kit scene exists.
    EXPECT_NE(ModuleRegistry::Physics(), nullptr);
    ASSERT_NE(GetPhysicsManager(), nullptr);
    EXPECT_NE(PhysicsManager::GetScene(), nullptr);
    // Meshes and mesh colliders are classes of the player, and a mesh cooks
    // its shared collision form through the physics module.
    EXPECT_NE(FindClassByID(Mesh::kClassID), nullptr);
    EXPECT_NE(FindClassByID(64), nullptr);
    // Bundles are a class of the player: every bundle load produces one.
    ASSERT_NE(FindClassByID(AssetBundle::kClassID), nullptr);
    EXPECT_NE(FindClassByID(AssetBundle::kClassID)->m_Factory, nullptr);
    // A bundle without type trees is checked against the build's layout hashes.
    EXPECT_EQ(GetBundleTypeHashLookup(), &BuildSettingsBundleTypeHash);
    // Fonts and text meshes are classes of the player; the text module is loaded.
    EXPECT_NE(FindClassByID(128), nullptr);
    EXPECT_NE(FindClassByID(102), nullptr);
    EXPECT_NE(ModuleRegistry::TextRendering(), nullptr);
    // The renderer kinds scenes hold: mesh filter and renderer, line, trail.
    for (int32_t classID : {33, 23, 120, 96})
        EXPECT_NE(FindClassByID(classID), nullptr) << classID;
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f corners[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)};
    const uint16_t triangle[] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit);
    EXPECT_NE(mesh->GetSharedTriangleCollisionMesh(), nullptr);
    DestroyObject(mesh);
    // Scene loads and unused-asset collection reach the engine services.
    EXPECT_TRUE(EngineObjectServiceSlot().IsPresent());
    // A delayed call fires on the time manager's game clock.
    static double s_Now = 0.0;
    TimeManagerInstance()->SetRealtimeClock([] { return s_Now; });
    TimeManagerInstance()->ResetTime(true);
    DelayedCallManagerInstance()->CallDelayed([](Object*, void*) { return ++g_PlayerDelayedCalls; },
                                              parent->GetInstanceID(), nullptr, nullptr, 2, 0.5f, 0.0f);
    for (int frame = 0; frame < 10; ++frame)
    {
        PlayerLoop();
        s_Now += 0.1;
    }
    EXPECT_EQ(g_PlayerDelayedCalls, 1);
    EXPECT_GT(TimeManagerInstance()->GetFrameTime(), 0.5);
}

// The player makes the procedural-material system at start-up: the classes
// are registered, both services are present, a scene load completes once the
// system's start-up work has run, and a material built as a loaded file builds
// it gets its textures from the player loop's own generation phase.
TEST_F(PlayerStartupTest, APlayerLoadedProceduralMaterialGeneratesItsTexturesOnThePlayerLoop)
{
    ASSERT_TRUE(StartEngine());
    PlayerLoadFirstLevel(false);
    ASSERT_NE(RuntimeSceneManagerInstance(), nullptr);
    dynamic_array<VeltoScene*> scenes(kMemTempAlloc);
    RuntimeSceneManagerInstance()->CollectScenes(scenes);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0]->GetLoadState(), VeltoScene::kLoaded);
    for (const char* name : {"ProceduralMaterial", "ProceduralTexture", "SubstanceArchive"})
        EXPECT_NE(FindClassByName(name, 0), nullptr) << name;
    ASSERT_NE(SubstanceSystemInstance(), nullptr);
    EXPECT_TRUE(ProceduralMaterialServiceSlot().IsPresent());
    EXPECT_TRUE(ProceduralTexturesServiceSlot().IsPresent());

    // A package with a 16 x 16 output size and two outputs, its material and
    // one texture per output.
    const auto produce = [](const RuntimeClassInfo* classInfo)
    {
        Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        return object;
    };
    auto* archive = static_cast<SubstanceArchive*>(produce(SubstanceArchive::GetClassInfoStatic()));
    archive->SetPackageBytes(
        ptxWritePackage({{1, kProcTexInputFloat1, {0, 0, 0, 0}}, {2, kProcTexInputInteger2, {4, 4, 0, 0}}},
                        {{10, 0xFF102030u}, {11, 0x80405060u}}));
    auto* material = static_cast<ProceduralMaterial*>(produce(ProceduralMaterial::GetClassInfoStatic()));
    material->SetName("Crate");
    material->m_SubstancePackage = PPtr<SubstanceArchive>(archive->GetInstanceID());
    std::vector<ProceduralTexture*> textures;
    for (uint32_t uid : {10u, 11u})
    {
        auto* texture = static_cast<ProceduralTexture*>(produce(ProceduralTexture::GetClassInfoStatic()));
        texture->SetName("Crate_output");
        texture->Output().storedUID = texture->Output().runtimeUID = uid;
        texture->Output().format = 1;
        texture->Output().mipmaps = 1;
        texture->m_SubstanceMaterial = PPtr<ProceduralMaterial>(material->GetInstanceID());
        texture->OnLoaded(0);
        material->m_Textures.push_back(PPtr<ProceduralTexture>(texture->GetInstanceID()));
        textures.push_back(texture);
    }
    ProceduralMaterialData& data = material->Data();
    data.prototypeName = "Crate";
    data.loadingBehavior = 1; // generated when loaded
    SubstanceInput size;
    size.name = "$outputsize";
    size.internalType = size.type = 8;
    size.internalIndex = 1;
    size.internalIdentifier = 2;
    size.alteredTexturesUID = {10, 11};
    size.value.scalar[0] = size.value.scalar[1] = 4;
    data.inputs.push_back(size);
    material->OnLoaded(0);
    for (ProceduralTexture* texture : textures)
        EXPECT_NE(texture->Output().uploadState, ProceduralTexture::kUploadGenerated);

    // Only the player loop moves the work between the worker and the main
    // thread; the worker's progress, not a clock, ends the wait.
    const auto generated = [&]
    {
        for (ProceduralTexture* texture : textures)
            if (texture->Output().uploadState != ProceduralTexture::kUploadGenerated)
                return false;
        return true;
    };
    for (int frame = 0; frame < 20000 && (!generated() || SubstanceSystemInstance()->HasPendingWork()); ++frame)
    {
        PlayerLoop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(material->IsBroken());
    EXPECT_TRUE(generated());
    for (ProceduralTexture* texture : textures)
    {
        EXPECT_EQ(texture->GetDataWidth(), 16);
        EXPECT_EQ(texture->GetDataHeight(), 16);
    }
    EXPECT_FALSE(ProceduralMaterialsBusy());
}

// The particle-system component as the player registers it: a system added in
// code plays on the player loop's own particle phases, on the fake clock, and
// the cameras' particle service is present.
TEST_F(PlayerStartupTest, AParticleSystemAddedInCodePlaysThroughThePlayerLoop)
{
    ASSERT_TRUE(StartEngine());
    RegisterParticleServices();
    const RuntimeClassInfo* particleClass = GetClassRegistry()->FindByClassID(198);
    ASSERT_NE(particleClass, nullptr);
    EXPECT_EQ(particleClass, ParticleSystem::GetClassInfoStatic());
    EXPECT_NE(ModuleRegistry::ParticleSystem(), nullptr);
    EXPECT_TRUE(ParticleSystemsServiceSlot().IsPresent());
    EXPECT_EQ(GetPlayerLoopSlot(67), &ParticleSystem::UpdateAllBegin);
    EXPECT_EQ(GetPlayerLoopSlot(78), &ParticleSystem::UpdateAllEnd);

    static double s_Now = 0.0;
    TimeManagerInstance()->SetRealtimeClock([] { return s_Now; });
    TimeManagerInstance()->ResetTime(true);
    GameObject* gameObject = NewGameObjectWithTransform("fountain");
    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    system->Reset();
    system->GetMainSettings().autoRandomSeed = false;
    system->GetMainSettings().randomSeed = 7;
    system->GetModules().emission.rateOverTime.scalar = 100.0f;
    system->GetModules().initial.startLifetime.scalar = 0.3f;
    gameObject->AddComponentInternal(system);
    ASSERT_TRUE(system->IsPlaying()) << "plays on awake";
    for (int frame = 0; frame < 10; ++frame)
    {
        s_Now += 0.05;
        PlayerLoop();
    }
    // Emitted by rate, aged out after 0.3 s, completed by the end phase.
    EXPECT_GT(system->GetParticleCount(), 20u);
    EXPECT_LT(system->GetParticleCount(), 40u);
    EXPECT_FALSE(system->jobScheduled);
    EXPECT_GT(system->GetWorldBounds().m_Extent.z, 1.0f);
    system->Stop(kParticleStopEmittingAndClear);
    UnregisterParticleServices();
}

// A playable that keeps the time the traversal gave it, and an output that
// feeds nothing further.
class PlayerTestPlayable : public Playable
{
public:
    PlayerTestPlayable()
        : Playable(kPlayableOutputTypeAnimation)
    {
    }
    void PrepareFrame(PlayableTraversalNode&) override { ++prepareCount; }
    int32_t prepareCount = 0;
};
class PlayerTestPlayableOutput : public PlayableOutput
{
public:
    PlayerTestPlayableOutput()
        : PlayableOutput(0u)
    {
    }
    int32_t GetOutputType() const override { return kPlayableOutputTypeAnimation; }
    void CollectCallbacks(dynamic_array<PlayableOutputCallbackStage>&) override {}
    void OnSourceChanged() override {}
};

// Graphs built in code and played through the player's own loop on the fake
// clock: the graph of the default stage advances by the frames' game time,
// the render-stage graph runs in the rendering frames, and a destroyed graph
// is gone after the frame.
TEST_F(PlayerStartupTest, APlayableGraphBuiltInCodePlaysThroughThePlayerLoop)
{
    RegisterDirectorServices();
    ASSERT_TRUE(StartEngine());
    ASSERT_NE(GetPlayableGraphManager(), nullptr);
    for (int slot : {31, 35, 38, 43, 57, 60, 62, 74, 76, 87})
        EXPECT_NE(GetPlayerLoopSlot(slot), nullptr) << slot;

    static double s_Now = 0.0;
    TimeManagerInstance()->SetRealtimeClock([] { return s_Now; });
    TimeManagerInstance()->ResetTime(true);
    PlayerTestPlayable* roots[2] = {};
    PlayableGraph* graphs[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        graphs[i] = PlayableGraph::Create();
        roots[i] = CreatePlayable<PlayerTestPlayable>(*graphs[i]);
        CreatePlayableOutput<PlayerTestPlayableOutput>(*graphs[i])->SetSourcePlayable(roots[i]);
    }
    graphs[1]->SetEvaluationStage(6);
    for (PlayableGraph* graph : graphs)
        graph->Play();
    // The render stage asks the device whether it is ready to draw.
    InstallRecordingDevice();
    double frameDeltas = 0.0;
    for (int frame = 0; frame < 10; ++frame)
    {
        s_Now += 0.05;
        SetIsRenderingEnabledThisFrame(frame < 8 ? 1 : 0);
        PlayerLoop();
        frameDeltas += TimeManagerInstance()->GetFrameClock().deltaTime;
    }
    EXPECT_EQ(roots[0]->prepareCount, 10);
    EXPECT_NEAR(roots[0]->GetTime(), frameDeltas, 1e-5) << "advanced by every frame's game-time step";
    EXPECT_GT(roots[0]->GetTime(), 0.4);
    EXPECT_EQ(roots[1]->prepareCount, 8) << "the render stage runs in the rendering frames only";
    EXPECT_EQ(GetPlayableGraphManager()->GetPlayingGraphCount(), 2);

    PlayableGraph::Destroy(graphs[0]->GetHandle());
    SetIsRenderingEnabledThisFrame(1);
    s_Now += 0.05;
    PlayerLoop();
    EXPECT_EQ(GetPlayableGraphManager()->GetPlayingGraphCount(), 1);
    PlayableGraph::Destroy(graphs[1]->GetHandle());
    RemoveRecordingDevice();
}

// Stands in for the Animator: its evaluate pass evaluates each bound output's
// tree into one evaluation output, as the Animator's job does.
class PlayerAnimationTarget final : public IAnimationOutputTarget
{
public:
    const Object* GetTargetObject() const override { return nullptr; }
    int32_t GetUpdateMode() const override { return 0; }
    void AddBoundOutput(AnimationPlayableOutput& added) override { bound = &added; }
    void RemoveBoundOutput(AnimationPlayableOutput& removed) override
    {
        if (bound == &removed)
            bound = nullptr;
    }
    void OnOutputSourceChanged(Playable*, int32_t) override {}
    void ProcessOutputs(bool update, bool evaluate) override
    {
        updates += update ? 1 : 0;
        auto* source = bound != nullptr ? dynamic_cast<AnimationPlayable*>(bound->GetLiveSourcePlayable()) : nullptr;
        if (!evaluate || source == nullptr)
            return;
        PlayableEvaluationOutput result{output};
        PrepareEvaluationOutput(*info, input, result);
        source->Evaluate(*info, input, result);
        FinishEvaluationOutput(*info, input, result);
        ++evaluations;
    }

    AnimationPlayableOutput* bound = nullptr;
    const AnimatorEvaluationInfo* info = nullptr;
    PlayableEvaluationInput input;
    sorvik::AnimationEvaluationOutput* output = nullptr;
    int32_t updates = 0;
    int32_t evaluations = 0;
};

// An animation graph built in code (a mixer over a clip playable, an animation
// output) played by the player's loop on the fake clock: the default stage
// advances the clip, and the output's evaluate pass after stage 4 samples it.
TEST_F(PlayerStartupTest, AnAnimationGraphBuiltInCodeSamplesItsClipThroughThePlayerLoop)
{
    RegisterDirectorServices();
    ASSERT_TRUE(StartEngine());
    static double s_Now = 0.0;
    TimeManagerInstance()->SetRealtimeClock([] { return s_Now; });
    TimeManagerInstance()->ResetTime(true);

    // "Slide": position x from 0 to 1 over its one second, looping.
    auto* clip = static_cast<AnimationClip*>(
        Object::Produce(AnimationClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->Reset();
    dynamic_array<uint8_t> bytes;
    MemoryCacheWriter writer(bytes);
    DirectBinaryWrite transfer(kTransferNoOptions);
    transfer.GetCursor().Init(writer);
    clip->Transfer(transfer); // gives the clip its default muscle clip
    transfer.GetCursor().Finish();
    clip->m_MuscleClipSize = 1024;
    clip->GetMuscleClip()->m_LoopTime = true;
    sorvik::DenseClip& dense = clip->GetMuscleClip()->m_Clip->m_DenseClip;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 1.0f;
    dense.m_FrameCount = 2;
    dense.m_SampleArray.Resize(6, clip->GetMuscleClipAllocator());
    const float frames[6] = {0, 0, 0, 1, 0, 0};
    for (uint32_t i = 0; i < 6; ++i)
        dense.m_SampleArray[i] = frames[i];

    sorvik::memory::ChainedAllocator arena(4096, kMemAnimation);
    sorvik::ValueArrayConstant* constant =
        sorvik::CreateValueArrayConstant(static_cast<uint32_t>(sorvik::ValueType::Position), 1, arena);
    sorvik::AnimationSet* set = sorvik::CreateAnimationSet(1, arena);
    int16_t positionMap[1] = {0};
    set->m_ClipConstArray[0].m_Clip = clip;
    set->m_ClipConstArray[0].m_CurveCount = 3;
    set->m_ClipConstArray[0].m_PositionMap = positionMap;
    AnimatorEvaluationInfo info;
    info.valuesConstant = constant;
    info.defaultValues = sorvik::CreateValueArray(*constant, arena);
    info.animationSet = set;
    sorvik::AvatarEvalInput avatar;
    PlayerAnimationTarget target;
    target.info = &info;
    target.input.avatarInput = &avatar;
    target.output = sorvik::CreateAnimationEvaluationOutput(*constant, false, false, true, arena);

    PlayableGraph* graph = PlayableGraph::Create();
    AnimationMixerPlayable* mixer = AnimationMixerPlayable::Create(*graph);
    AnimationClipPlayable* leaf = AnimationClipPlayable::Create(*graph);
    leaf->SetClip(clip);
    ConnectPlayables(leaf, mixer, 0, -1);
    mixer->Allocate(info);
    leaf->Allocate(info);
    auto* output = CreatePlayableOutput<AnimationPlayableOutput>(*graph, 0u);
    output->SetTarget(&target);
    output->SetSourcePlayable(mixer);
    ASSERT_EQ(target.bound, output);
    graph->Play();
    for (int frame = 0; frame < 6; ++frame)
    {
        s_Now += 0.05;
        PlayerLoop();
    }
    EXPECT_EQ(target.evaluations, 6);
    EXPECT_EQ(target.updates, 6);
    EXPECT_GT(leaf->GetTime(), 0.1);
    const float x = target.output->m_Values->m_PositionValues[0].x;
    EXPECT_NEAR(x, static_cast<float>(leaf->GetTime()), 1e-5f) << "sampled at the clip's time";
    // After the finish the mask marks the values that took defaults: none.
    EXPECT_EQ(target.output->m_ValueMask->m_PositionValues[0], 0);

    PlayableGraph::Destroy(graph->GetHandle());
    s_Now += 0.05;
    PlayerLoop();
    EXPECT_EQ(target.bound, nullptr) << "the output let its target go with the graph";
    DestroyObject(clip);
}

// Graphics start fills the built-in catalogue against the remapped built-in
// file; graphics shutdown empties it. Screenshots are wired to the services. The resource manager's class is there
// for the global settings to name.
TEST_F(PlayerStartupTest, GraphicsStartFillsTheBuiltinCatalogueAndShutdownEmptiesIt)
{
    RegisterScreenshotServices();
    ASSERT_TRUE(StartEngine());
    // An earlier test's start may have left graphics up: start them afresh.
    CleanupEngineGraphics();
    ASSERT_TRUE(InitializeEngineGraphics());
    BuiltinResourceTable* table = BuiltinResourceTableInstance();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsReady());
    ASSERT_EQ(table->GetRows().size(), 56u);
    PersistentManager* persistent = PersistentManagerInstance();
    ASSERT_NE(persistent, nullptr);
    const int32_t index = persistent->IndexForPath(core::string("library/velto default resources"), false);
    ASSERT_GE(index, 0);
    EXPECT_EQ(table->GetRows()[0].instanceID,
              persistent->InstanceIDForPath(core::string("Library/velto default resources"),
                                            table->GetRows()[0].localIdentifier));
    EXPECT_EQ(FindClassByID(ResourceManager::kClassID), ResourceManager::GetClassInfoStatic());
    CleanupEngineGraphics();
    EXPECT_TRUE(table->GetRows().empty());
    // The shell's screenshot service (registered by the screenshot manager).
    RegisterScreenshotServices();
    EXPECT_TRUE(ShellScreenshotServiceSlot().IsPresent());
    UnregisterScreenshotServices();
}

TEST_F(PlayerStartupTest, PauseFollowsItsRules)
{
    static std::vector<bool> s_Changes;
    GetEngineCallbacks().PauseStateChanged.Register([](bool paused) { s_Changes.push_back(paused); });
    PlayerInitRuntime();
    PlayerSetPause(2, true); // no build settings yet: nothing
    EXPECT_EQ(GetPlayerPauseState(), 0u);
    ASSERT_TRUE(StartEngine());
    PlayerSetPause(1, true);
    EXPECT_EQ(GetPlayerPauseState(), 1u);
    PlayerSetPause(2, true);
    PlayerSetPause(1, true); // one step while paused: nothing
    PlayerSetPause(2, true); // already paused: nothing
    EXPECT_EQ(GetPlayerPauseState(), 2u);
    PlayerSetPause(0, false);
    PlayerSetPause(2, true);
    EXPECT_EQ(s_Changes, (std::vector<bool>{true, true}));
}

TEST_F(PlayerStartupTest, AStopCancelledByScriptLeavesThePlayerRunning)
{
    ASSERT_TRUE(StartEngine());
    GameObject* receiver = NewGameObjectWithTransform("receiver");
    Object* component =
        Object::Produce(PlayerTestQuitReceiver::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    receiver->AddComponentInternal(static_cast<Velto::Component*>(component));
    PlayerTestQuitReceiver::s_CancelQuit = true;
    EXPECT_FALSE(PlayerStop(false));
    EXPECT_EQ(GetPlayerPauseState(), 0u);
    EXPECT_EQ(PlayerTestQuitReceiver::s_QuitCount, 1);
    EXPECT_NE(GetManagerFromTable(kPlayerSettingsSlot), nullptr);
    EXPECT_TRUE(PlayerStop(true));
    EXPECT_EQ(PlayerTestQuitReceiver::s_QuitCount, 2);
    dynamic_array<int32_t> left(kMemDynamicArray);
    FindInstanceIDsOfType(Object::GetClassInfoStatic(), left, false);
    EXPECT_TRUE(left.empty());
    PlayerCleanupRuntime();
}

// The screen manager, the script attribute manager and the script-field
// transfer tables live from the engine's start to its stop.
TEST_F(PlayerStartupTest, StopReleasesTheScreenAndAttributeManagersAndTheFieldTables)
{
    ASSERT_TRUE(StartEngine());
    ASSERT_NE(ScreenManagerInstance(), nullptr);
    ASSERT_TRUE(ScriptAttributeManagerExists());
    // What the script runtime's start does once its classes are loaded.
    CreateManagedTransferTables();
    ASSERT_NE(ManagedTransferTableFor(kManagedKeyJsonRead), nullptr);
    EXPECT_TRUE(PlayerStop(true));
    EXPECT_EQ(ScreenManagerInstance(), nullptr);
    EXPECT_FALSE(ScriptAttributeManagerExists());
    for (int32_t kind : {1, 2, 3, 5, 6, 7, int32_t(kManagedKeyJsonRead), int32_t(kManagedKeyJsonWrite)})
        EXPECT_EQ(ManagedTransferTableFor(static_cast<uint16_t>(kind)), nullptr) << "kind " << kind;
    PlayerCleanupRuntime();
}

std::vector<int32_t> g_PlayerDeletedSlots;
void PlayerRecordManagerDeletion(void* userData, Object*, int32_t)
{
    g_PlayerDeletedSlots.push_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(userData)));
}

TEST_F(PlayerStartupTest, CleanupClearsManagerSlotsDownwardsAndDeletesPlayerSettingsLast)
{
    ASSERT_TRUE(StartEngine());
    GameObject* root = NewGameObjectWithTransform("root");
    GameObject* child = NewGameObjectWithTransform("child");
    child->GetTransform()->SetParent(root->GetTransform(), 0);
    std::vector<int32_t> filled;
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        if (GameManager* manager = GetManagerFromTable(slot))
        {
            filled.push_back(slot);
            manager->AddEventCallback(&PlayerRecordManagerDeletion,
                                      reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
        }
    ASSERT_GE(filled.size(), 7u);
    CleanupAllObjects();
    std::vector<int32_t> expected(filled.rbegin(), filled.rend());
    EXPECT_EQ(g_PlayerDeletedSlots, expected);
    EXPECT_EQ(g_PlayerDeletedSlots.back(), kPlayerSettingsSlot);
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        EXPECT_FALSE(ManagerTableSlotIsSet(slot)) << "slot " << slot;
    dynamic_array<int32_t> left(kMemDynamicArray);
    FindInstanceIDsOfType(Object::GetClassInfoStatic(), left, false);
    EXPECT_TRUE(left.empty());
}
// A prefab (a persistent game object) outlives the scene's objects until the
// last deletion pass: its renderer's clean-up reads its transform and its
// sibling components, which must not have been deleted before it.
TEST_F(PlayerStartupTest, CleanupDeletesAPrefabsComponentsBeforeItAndNeverReadsADeletedSibling)
{
    ASSERT_TRUE(StartEngine());
    GameObject* prefab = NewGameObjectWithTransform("prefab");
    for (const RuntimeClassInfo* kind : {MeshRenderer::GetClassInfoStatic(), MeshFilter::GetClassInfoStatic()})
    {
        Object* component = Object::Produce(kind, 0, kMemBaseObject, kCreateObjectDefault);
        component->Reset();
        prefab->AddComponentInternal(static_cast<Velto::Component*>(component));
    }
    for (size_t i = 0; i < prefab->GetComponentCount(); ++i)
        prefab->GetComponentAtIndex(i)->SetIsPersistent(true);
    prefab->SetIsPersistent(true);
    CleanupAllObjects();
    dynamic_array<int32_t> left(kMemDynamicArray);
    FindInstanceIDsOfType(Object::GetClassInfoStatic(), left, false);
    EXPECT_TRUE(left.empty());
}

// A scene's mesh renderer reads its game object's transform while it leaves
// the scene: shutdown destroys the scene's roots with the engine's rules,
// which take every component off before its game object goes, and the
// sweeps after find nothing left pointing at a freed object.
TEST_F(PlayerStartupTest, CleanupDestroysASceneWithAMeshRendererWithTheEnginesRules)
{
    ASSERT_TRUE(StartEngine());
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    const Vector3f corners[] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)};
    const uint16_t triangle[] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit);
    GameObject* root = NewGameObjectWithTransform("root");
    GameObject* child = NewGameObjectWithTransform("child");
    child->GetTransform()->SetParent(root->GetTransform(), 0);
    for (GameObject* owner : {root, child})
    {
        auto* filter = static_cast<MeshFilter*>(
            Object::Produce(MeshFilter::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        filter->Reset();
        owner->AddComponentInternal(filter);
        auto* renderer = static_cast<MeshRenderer*>(
            Object::Produce(MeshRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        renderer->Reset();
        owner->AddComponentInternal(renderer);
        filter->SetSharedMesh(mesh->GetInstanceID());
    }
    const int32_t rootID = root->GetInstanceID();
    const int32_t childID = child->GetInstanceID();
    CleanupAllObjects();
    EXPECT_EQ(FindInstanceIDInMemory(rootID), nullptr);
    EXPECT_EQ(FindInstanceIDInMemory(childID), nullptr);
    dynamic_array<int32_t> left(kMemDynamicArray);
    FindInstanceIDsOfType(Object::GetClassInfoStatic(), left, false);
    EXPECT_TRUE(left.empty());
}

// A service of the test's own: absent until the test registers it.
class IPlayerTestProbeService
{
public:
    virtual ~IPlayerTestProbeService() = default;
    virtual void Probe() = 0;
};
class PlayerTestProbe final : public IPlayerTestProbeService
{
public:
    void Probe() override {}
};
PlayerTestProbe g_PlayerNullProbe;
PlayerTestProbe g_PlayerRealProbe;
OwnerServiceSlot<IPlayerTestProbeService> g_PlayerProbeSlot("PlayerTestProbe", g_PlayerNullProbe);

std::string PlayerServicesLineOf(const std::string& console)
{
    const std::string prefix = "Services not present: ";
    const size_t at = console.rfind(prefix);
    return at == std::string::npos ? std::string() : console.substr(at, console.find('\n', at) - at);
}

TEST_F(PlayerStartupTest, LevelLoadsQueueTheSceneLoadEventWithoutConnectSettings)
{
    // As the player's start-up registers them; without connect settings the
    // client sends nothing and keeps what it is handed.
    RegisterAnalyticsServices();
    ASSERT_TRUE(StartEngine());
    // The analytics manager, as the player's settings hold it.
    auto* manager = static_cast<VeltoAnalyticsManager*>(
        Object::Produce(VeltoAnalyticsManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    SetManagerInTable(kVeltoAnalyticsManagerSlot, manager);
    // A build list naming the first scene (its name is its file's).
    ASSERT_NE(BuildSettingsInstance(), nullptr);
    BuildSettingsInstance()->m_Scenes.PushBack(core::string("Assets/Scenes/Arena.scene"));
    BuildSettingsInstance()->m_Scenes.PushBack(core::string("Assets/Scenes/Camp.scene"));
    PlayerLoadFirstLevel(false);
    PlayerLoadFirstLevel(false);
    VeltoEngine::Connect::VeltoConnectClient* client = VeltoEngine::Connect::VeltoConnectClientInstance();
    ASSERT_NE(client, nullptr);
    std::vector<std::string> loads;
    for (const core::string& text : client->GetPendingTexts())
        if (std::string(text.c_str()).find("velto.sceneLoad") != std::string::npos)
            loads.emplace_back(text.c_str());
    // The first load starts the session, which makes the analytics object;
    // from then on every level load is reported.
    ASSERT_FALSE(loads.empty());
    EXPECT_NE(loads.back().find("\"level_name\":\"Arena\",\"level_num\":0,\"total_levels\":2"), std::string::npos)
        << loads.back();
    SetManagerInTable(kVeltoAnalyticsManagerSlot, nullptr);
    DestroyObject(manager);
    UnregisterAnalyticsServices();
}

TEST_F(PlayerStartupTest, GraphicsStartNamesTheServicesNotPresent)
{
    // As the player's start-up registers it.
    RegisterSocialResultService();
    std::string console;
    {
        ScopedLogCapture log;
        ASSERT_TRUE(StartEngine());
        console = log.ConsoleText();
    }
    const std::string absent = PlayerServicesLineOf(console);
    EXPECT_EQ(absent, ServicesNotPresentLine());
    EXPECT_NE(absent.find("PlayerTestProbe"), std::string::npos) << absent;
    // The modules this build lacks are named; the game-centre results the
    // player registers itself are not.
    EXPECT_NE(absent.find("HalosAndFlares"), std::string::npos) << absent;
    EXPECT_EQ(absent.find("SocialResults"), std::string::npos) << absent;

    ScopedOwnerService<IPlayerTestProbeService> registered(g_PlayerProbeSlot, &g_PlayerRealProbe);
    ScopedLogCapture log;
    ASSERT_TRUE(PlayerInitEngineGraphics());
    const std::string present = PlayerServicesLineOf(log.ConsoleText());
    EXPECT_EQ(present.find("PlayerTestProbe"), std::string::npos) << present;
    EXPECT_NE(present.find("HalosAndFlares"), std::string::npos) << present;
}
} // namespace

// The shell's splash hooks read the player settings and the time manager's
// clock: without an engine logo or project logos the splash goes straight to
// its 0.5 s fade, measured on that clock, and then lets input and the first
// scene through.
TEST_F(PlayerStartupTest, TheSplashFadesOnTheTimeManagersClock)
{
    ASSERT_TRUE(StartEngine());
    InstallSplashHooks();
    static double s_SplashNow = 50.0;
    TimeManagerInstance()->SetRealtimeClock([] { return s_SplashNow; });
    TimeManagerInstance()->ResetTime(true);
    ASSERT_TRUE(EngineSplashServiceSlot().IsPresent());
    IEngineSplashService& shell = EngineSplashServiceSlot().Get();
    ASSERT_TRUE(shell.IsEnabled());
    shell.Start();
    EXPECT_FALSE(shell.IsFinished());
    EXPECT_TRUE(shell.PassedFirstPhase());
    s_SplashNow += 0.4;
    RenderSplashFrame();
    EXPECT_FALSE(shell.IsFinished());
    // Loading the first scene restarts the time manager's real time; the
    // splash carries on from where it was.
    TimeManagerInstance()->ResetTime(true);
    // A frozen timer holds the fade however long the scene takes.
    shell.FreezeTimer(true);
    s_SplashNow += 5.0;
    EXPECT_FALSE(shell.IsFinished());
    shell.FreezeTimer(false);
    EXPECT_FALSE(shell.IsFinished());
    s_SplashNow += 0.2;
    EXPECT_TRUE(shell.IsFinished());
}

// The tools' start-up: the engine with the player's whole class list and the
// persistent manager, without graphics, once per process.
TEST(HeadlessStartupTest, StartsTheEngineWithThePlayersClassesAndThePersistentManagerOnce)
{
    PersistentManager* persistent = StartHeadlessEngine();
    ASSERT_NE(persistent, nullptr);
    EXPECT_EQ(persistent, PersistentManagerInstance());
    EXPECT_TRUE(IsRuntimeInitialized());
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    for (const RuntimeClassInfo* info :
         {AudioSource::GetClassInfoStatic(), MeshRenderer::GetClassInfoStatic(), PhysicsManager::GetClassInfoStatic()})
    {
        EXPECT_EQ(GetClassRegistry()->FindByClassID(info->m_ClassID), info) << info->GetName();
        EXPECT_NE(info->m_TypeIndex, kUnassignedTypeIndex) << info->GetName();
    }
    // The engine's start also makes the method-name cache and hands preloaded
    // clips' opens to the job system.
    EXPECT_NE(GetLazyMethodCache(), nullptr);
    EXPECT_EQ(GetAudioClipLoadingThreadHook(), &OpenAudioClipOnJobWorker);
    EXPECT_EQ(StartHeadlessEngine(), persistent);
}
