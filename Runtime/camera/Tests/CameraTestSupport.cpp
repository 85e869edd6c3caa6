/*
 * Stands in for the surroundings a camera needs, so tests can cull and render without a player, a
 * screen or real textures. The fixture installs fake services for textures, quality and the
 * renderers' side, and the test's scene nodes are copied into the engine's own culling scene, so
 * the real culling code runs on them. The fakes keep requests and settings in one global record,
 * which tests read and change and which SetUp replaces with a fresh one. Recorder components write
 * each camera message to a shared log and can run a test's action from inside it. TearDown undoes
 * the installation while the fixture's members are still alive.
 */
#include "Runtime/camera/Tests/CameraTestSupport.h"

#include <memory>

#include "Runtime/camera/CameraMessages.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

// The class callback named here is what connects the camera messages to the recorder; without it
// the component would never be told of them.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(CameraMessageRecorder, "CameraMessageRecorder", "", 9901, kClassFlagsNone,
                                            &CameraMessageRecorder::InitializeClass, nullptr, nullptr)

namespace
{
const TestClassRegistration s_CameraTestGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_CameraTestClasses(
    []
    {
        GraphicsSettings::RegisterClass();
        Camera::RegisterClass();
        Shader::RegisterClass();
        Material::RegisterClass();
        ScriptMapper::RegisterClass();
        CameraMessageRecorder::RegisterClass();
    });

FakeRenderTextures s_CameraTestTextures;
// The scene whose nodes are currently copied into the culling scene, or null. It is not owned
// here.
CullingSceneFake* s_CullingSceneFake = nullptr;

// Answers from the global record at each call, so a test can change a quality setting between two
// renders.
class FakeCameraQuality final : public ICameraQualityService
{
public:
    int32_t AntiAliasing() override { return s_CameraTestTextures.qualityAntiAliasing; }
    int32_t PixelLightCount() override { return s_CameraTestTextures.qualityPixelLightCount; }
    void SetBillboardCameraParams(GfxDevice&, const Matrix4x4f&, const Vector3f&) override {}
    int32_t ShadowProjection() override { return 0; }
    bool SoftParticles() override { return s_CameraTestTextures.qualitySoftParticles; }
    bool SoftVegetation() override { return s_CameraTestTextures.qualitySoftVegetation; }
};

// The cast is unchecked, so this may be asked only about renderers created as TestRenderer.
GameObject* TestRendererGameObject(BaseRenderer& renderer)
{
    return static_cast<TestRenderer&>(renderer).m_GameObject;
}

struct TestRendererGameObjectService final : IRendererGameObjectService
{
    GameObject* GetRendererGameObject(BaseRenderer& renderer) override { return TestRendererGameObject(renderer); }
};
TestRendererGameObjectService s_TestRendererGameObjectService;

// The renderer side of the cameras' culling: no LOD groups, nothing to update.
class FakeCameraScene final : public ICameraSceneService
{
public:
    void ComputeLODMasks(SceneCullingParameters&) override {}
    void UpdateRenderers() override {}
    void CameraDestroyed(Camera&) override {}
};

void AddToCullingScene(const SceneNode& node, const AABB& bounds)
{
    CullingScene& scene = GetCullingScene();
    const int32_t handle = scene.AddRenderer(node.renderer, static_cast<int32_t>(node.layer));
    // The whole node is overwritten after it is added, so flags and LOD fields set by the test
    // reach the cull, not just the renderer and layer.
    scene.GetNodes()[handle] = node;
    scene.GetBounds()[handle] = bounds;
}

void RemoveFromCullingScene(const CullingSceneFake& fake)
{
    CullingScene* scene = PeekCullingScene();
    // Peeking does not create a scene, and without one there is nothing to take out.
    if (scene == nullptr)
        return;
    // Settles waiting additions and removals first, so the search below sees the final node list.
    scene->ApplyPendingChanges();
    // Nodes are found by renderer pointer because removals can move them, which makes remembered
    // indices useless. A renderer with no node is passed over.
    for (const TestRenderer* renderer : fake.renderers)
        for (int32_t i = scene->GetNodeCount(); i-- > 0;)
            if (scene->GetNodes()[i].renderer == renderer)
            {
                scene->RemoveRenderer(i);
                break;
            }
}

// What the test hooks replaced, put back by RemoveCameraTestHooks.
struct CameraTestServices
{
    // The fakes come before the scoped installations. Members are destroyed in reverse order, so
    // each slot is restored before the fake it pointed to is gone.
    FakeCameraRenderTextures textures;
    FakeCameraQuality quality;
    FakeCameraScene scene;
    ScopedOwnerService<ICameraRenderTextureService> texturesInstalled{CameraRenderTextureServiceSlot(), &textures};
    ScopedOwnerService<ICameraQualityService> qualityInstalled{CameraQualityServiceSlot(), &quality};
    ScopedOwnerService<ICameraSceneService> sceneInstalled{CameraSceneServiceSlot(), &scene};
    // Copied when the hooks are installed, before the test's screen size overwrites the engine's.
    IPhoneScreenState savedScreen = GetScreenState();
};
std::unique_ptr<CameraTestServices> s_CameraTestServices;

// Logs before acting, so messages caused by the action come after the one that set it off. Nothing
// is read from the recorder once the action has run.
void RecorderHandle(Object* receiver, const char* message)
{
    auto* self = static_cast<CameraMessageRecorder*>(receiver);
    CameraMessageRecorder::Log().push_back(self->m_Name + ":" + message);
    if (self->m_Action != nullptr && self->m_ActOn == message)
        self->m_Action(*self);
}
} // namespace

FakeRenderTextures& CameraTestTextures()
{
    return s_CameraTestTextures;
}

// An unknown ID returns false and leaves the info as the caller passed it.
bool FakeCameraRenderTextures::GetInfo(RenderTextureID texture, RenderTextureInfo& info)
{
    auto it = s_CameraTestTextures.textures.find(texture);
    if (it == s_CameraTestTextures.textures.end())
        return false;
    info = it->second;
    return true;
}

RenderTextureID FakeCameraRenderTextures::GetTemporary(const RenderTextureDesc& desc)
{
    // Noted even if the request is then refused, so tests can see what was asked for either way.
    s_CameraTestTextures.requests.push_back(desc);
    if (s_CameraTestTextures.refuse)
        return 0;
    const int32_t id = s_CameraTestTextures.nextTemporary++;
    RenderTextureInfo info;
    // A negative size stands for the screen's: -1 on a 100 pixel wide screen gives 100. Zero is
    // kept as it is.
    info.width = desc.width < 0 ? s_CameraTestTextures.screenWidth : desc.width;
    info.height = desc.height < 0 ? s_CameraTestTextures.screenHeight : desc.height;
    info.colorFormat = desc.colorFormat;
    info.depthFormat = desc.depthFormat;
    info.antiAliasing = desc.antiAliasing;
    info.textureID = id;
    s_CameraTestTextures.textures[id] = info;
    return id;
}

void FakeCameraRenderTextures::ReleaseTemporary(RenderTextureID texture)
{
    // The texture stays in the table, so its info can still be read after the release. Tests look
    // at this list to see what came back.
    s_CameraTestTextures.released.push_back(texture);
}
// Fake textures have no surfaces.
bool FakeCameraRenderTextures::GetSurfaces(RenderTextureID texture, RenderSurfaceBase*& color,
                                           RenderSurfaceBase*& depth)
{
    color = nullptr;
    depth = nullptr;
    // True for a known texture although both surfaces are null, so callers can tell it from an
    // unknown ID.
    return s_CameraTestTextures.textures.count(texture) != 0;
}

void FakeCameraRenderTextures::SetFilterMode(RenderTextureID texture, int32_t mode)
{
    s_CameraTestTextures.filterModes[texture] = mode;
}
RenderTextureID FakeCameraRenderTextures::GetActive()
{
    return s_CameraTestTextures.active;
}
bool FakeCameraRenderTextures::SetActiveTargets(const RenderTextureID* colors, int32_t count, RenderTextureID depthOf,
                                                uint32_t)
{
    FakeRenderTextures& textures = CameraTestTextures();
    // Keeps a copy of each set of colour targets. The first colour counts as the active texture;
    // with none, the set is empty, the active texture becomes 0 and the call returns false.
    textures.targetBindings.emplace_back(colors, colors + count);
    textures.activeDepth = depthOf;
    textures.active = count > 0 ? colors[0] : 0;
    return count > 0;
}

void FakeCameraRenderTextures::SetActive(RenderTextureID texture)
{
    s_CameraTestTextures.active = texture;
}

// Writes the size to both the fake record and the engine's screen state, as temporaries are sized
// from one and the engine reads the other.
void SetCameraTestScreen(int32_t width, int32_t height)
{
    s_CameraTestTextures.screenWidth = width;
    s_CameraTestTextures.screenHeight = height;
    GetScreenState().width = width;
    GetScreenState().height = height;
}

void InstallCameraTestHooks()
{
    // The old set has to be gone before the new one is built. With the assignment alone, the old
    // set's destructors would run last and put their saved services over the new ones.
    s_CameraTestServices.reset();
    s_CameraTestServices = std::make_unique<CameraTestServices>();
    CreateScreenManager();
    SetCameraTestScreen(s_CameraTestTextures.screenWidth, s_CameraTestTextures.screenHeight);
    // This service is a static object and keeps no state, so it can stay registered after the
    // other hooks are removed.
    RendererGameObjectServiceSlot().Register(&s_TestRendererGameObjectService);
}

void RemoveCameraTestHooks()
{
    // The saved screen is part of the services, so it is copied back before they are destroyed.
    // Calling this without an installation is allowed.
    if (s_CameraTestServices != nullptr)
        GetScreenState() = s_CameraTestServices->savedScreen;
    s_CameraTestServices.reset();
}

int32_t TestRenderer::FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item)
{
    return FillRenderNodeDefault(queue, item);
}

// Installs one scene at a time: the previous nodes are taken out before the new ones go in, and
// null just takes them out. The caller keeps ownership, and nodes and bounds must have equal
// length.
void SetCullingSceneFake(CullingSceneFake* scene)
{
    if (s_CullingSceneFake != nullptr)
        RemoveFromCullingScene(*s_CullingSceneFake);
    s_CullingSceneFake = scene;
    if (scene == nullptr)
        return;
    for (size_t i = 0; i < scene->nodes.size(); ++i)
        AddToCullingScene(scene->nodes[i], scene->bounds[i]);
}

CullingSceneFake::~CullingSceneFake()
{
    // Takes the nodes out before deleting the renderers they point to, otherwise the culling scene
    // would be left with dangling pointers.
    if (s_CullingSceneFake == this)
        SetCullingSceneFake(nullptr);
    for (TestRenderer* renderer : renderers)
        delete renderer;
}

TestRenderer& CullingSceneFake::Add(const Vector3f& position, int32_t layer, uint32_t flags, int32_t type)
{
    auto* renderer = new TestRenderer(type, layer);
    // The second vector is half the size, so a renderer at z = 5 fills 4.5 to 5.5.
    renderer->GetRendererData().worldBounds = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
    renderers.push_back(renderer);
    SceneNode node;
    node.renderer = renderer;
    node.layer = static_cast<uint32_t>(layer);
    node.flags = flags;
    nodes.push_back(node);
    bounds.push_back(renderer->GetRendererData().worldBounds);
    // An installed scene gets the node at once; otherwise it waits for the installation. The
    // culling scene holds copies, so later edits to the nodes list do not reach it by themselves.
    if (s_CullingSceneFake == this)
        AddToCullingScene(nodes.back(), bounds.back());
    return *renderer;
}

void CameraMessageRecorder::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    // A handler is told the message only by number, so each message gets its own small function
    // that supplies the name for the log.
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnPreCull, [](Object* o, int32_t, MessageData&) { RecorderHandle(o, "OnPreCull"); },
        nullptr);
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnPreRender, [](Object* o, int32_t, MessageData&) { RecorderHandle(o, "OnPreRender"); },
        nullptr);
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnPostRender,
        [](Object* o, int32_t, MessageData&) { RecorderHandle(o, "OnPostRender"); }, nullptr);
    registry.RegisterHandler(
        GetClassInfoStatic(), kOnWillRenderObject,
        [](Object* o, int32_t, MessageData&) { RecorderHandle(o, "OnWillRenderObject"); }, nullptr);
}

// One list for all recorders, which is what lets a test check the order of messages between
// different objects.
std::vector<std::string>& CameraMessageRecorder::Log()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

void CameraFixture::SetUp()
{
    EnsureObjectModelForTests();
    ResetGraphicsCaps();
    SetCurrentGfxDevice(&m_Device);
    // Reset before the hooks are installed, because they take the screen size from this record.
    s_CameraTestTextures = FakeRenderTextures();
    InstallCameraTestHooks();
    CreateCameraRegistry();
    m_Settings = NewTestObject<GraphicsSettings>();
    SetManagerInTable(kGraphicsSettingsSlot, m_Settings);
    CameraMessageRecorder::Log().clear();
}

void CameraFixture::TearDown()
{
    // Objects go first, newest to oldest, while the device, services and settings they were
    // created with are still in place.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyTransformObject(*it);
    m_Objects.clear();
    SetManagerInTable(kGraphicsSettingsSlot, nullptr);
    DestroyObject(m_Settings);
    // Has to happen here and not later: a scene held by a derived fixture is still alive during
    // TearDown.
    SetCullingSceneFake(nullptr);
    RemoveCameraTestHooks();
    ClearVisibleRendererCallbacks();
    ClearGlobalIntermediateRenderers();
    SetCurrentGfxDevice(nullptr);
    ResetGraphicsCaps();
}

Camera& CameraFixture::NewCamera(const char* name, float depth)
{
    GameObject* gameObject = NewTransformObject(name);
    m_Objects.push_back(gameObject);
    auto* camera = NewTestObject<Camera>();
    // Set before OnLoaded, so the camera already has its depth when it is brought into use.
    camera->SetDepth(depth);
    gameObject->AddComponentInternal(camera);
    camera->OnLoaded(0);
    return *camera;
}

int32_t CameraFixture::AddRenderTexture(int32_t width, int32_t height, int32_t colorFormat, int32_t antiAliasing)
{
    // Never reset, so an ID is not handed out twice in a run, even though the texture table starts
    // empty in each test.
    static int32_t s_NextTexture = 100;
    const int32_t id = s_NextTexture++;
    RenderTextureInfo info;
    info.width = width;
    info.height = height;
    info.colorFormat = colorFormat;
    info.antiAliasing = antiAliasing;
    s_CameraTestTextures.textures[id] = info;
    return id;
}
