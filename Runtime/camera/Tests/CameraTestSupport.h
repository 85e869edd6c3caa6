#pragma once
// The camera tests' world: cameras on transform game objects, a recording
// device that keeps its viewport and scissor, a screen of 100 x 50, render
// textures and a temporary pool faked behind the camera services, and plain
// renderers put into the real culling scene.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

class CameraTestDevice : public RecordingGfxDevice
{
public:
    void SetViewport(const GfxRect& rect) override
    {
        RecordingGfxDevice::SetViewport(rect);
        m_Viewport = rect;
    }
    GfxRect GetViewport() override { return m_Viewport; }
    void SetScissorRect(const GfxRect& rect) override
    {
        RecordingGfxDevice::SetScissorRect(rect);
        m_Scissor = rect;
        m_ScissorOn = true;
    }
    void DisableScissor() override
    {
        RecordingGfxDevice::DisableScissor();
        m_ScissorOn = false;
    }
    bool IsScissorEnabled() override { return m_ScissorOn; }
    GfxRect GetScissorRect() override { return m_Scissor; }
    bool IsValidState() override { return true; }

    GfxRect m_Viewport;
    GfxRect m_Scissor;
    bool m_ScissorOn = false;
};

// Render textures by ID, the pool's requests and releases, and the active target.
struct FakeRenderTextures
{
    std::map<int32_t, RenderTextureInfo> textures;
    std::vector<RenderTextureDesc> requests;
    std::vector<int32_t> released;
    std::map<int32_t, int32_t> filterModes;
    int32_t nextTemporary = 5000;
    bool refuse = false;
    int32_t active = 0;
    // The colour targets of each several-target binding in order, and the
    // last one's depth.
    std::vector<std::vector<int32_t>> targetBindings;
    int32_t activeDepth = 0;
    int32_t qualityAntiAliasing = 0;
    int32_t qualityPixelLightCount = 4;
    bool qualitySoftParticles = true;
    bool qualitySoftVegetation = false;
    int32_t screenWidth = 100;
    int32_t screenHeight = 50;
};
FakeRenderTextures& CameraTestTextures();

// The cameras' render-texture service over CameraTestTextures(); tests that
// record one more call derive from it and install theirs on top.
class FakeCameraRenderTextures : public ICameraRenderTextureService
{
public:
    virtual ~FakeCameraRenderTextures() = default;
    bool GetInfo(RenderTextureID texture, RenderTextureInfo& info) override;
    RenderTextureID GetTemporary(const RenderTextureDesc& desc) override;
    void ReleaseTemporary(RenderTextureID texture) override;
    RenderTextureID GetActive() override;
    void SetActive(RenderTextureID texture) override;
    bool SetActiveTargets(const RenderTextureID* colors, int32_t count, RenderTextureID depthOf,
                          uint32_t flags) override;
    void DiscardContents(RenderTextureID) override {}
    void SetFilterMode(RenderTextureID texture, int32_t mode) override;
    bool GetSurfaces(RenderTextureID texture, RenderSurfaceBase*& color, RenderSurfaceBase*& depth) override;
    void ResolveAntiAliasing(RenderTextureID) override {}
    void DrawFullScreenQuad(GfxDevice&, uint32_t, const Rectf&, bool) override {}
    void GrabScreen(RenderTextureID, int32_t, int32_t, int32_t, int32_t) override {}
};

// Installs the fake render textures, quality level and culling scene, and a
// screen of CameraTestTextures()' size; RemoveCameraTestHooks puts the
// previous services and screen back.
void InstallCameraTestHooks();
void RemoveCameraTestHooks();
// The screen size the cameras see (also the fake pool's -1 size).
void SetCameraTestScreen(int32_t width, int32_t height);

// Plain renderers for the culling scene.
class TestRenderer : public BaseRenderer
{
public:
    explicit TestRenderer(int32_t type = kRendererMesh, int32_t layer = 0, std::vector<int32_t> materials = {})
        : BaseRenderer(type)
        , m_Layer(layer)
        , m_Materials(std::move(materials))
    {
    }
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;
    int32_t GetLayer() const override { return m_Layer; }
    int32_t GetMaterialCount() const override { return static_cast<int32_t>(m_Materials.size()); }
    int32_t GetMaterialInstanceID(int32_t index) const override { return m_Materials[static_cast<size_t>(index)]; }
    GameObject* m_GameObject = nullptr;

private:
    int32_t m_Layer;
    std::vector<int32_t> m_Materials;
};

struct CullingSceneFake
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<TestRenderer*> renderers;
    ~CullingSceneFake();
    // A renderer at the position (unit box) on the layer.
    TestRenderer& Add(const Vector3f& position, int32_t layer = 0, uint32_t flags = kSceneNodeJobFillable,
                      int32_t type = kRendererMesh);
};
// Puts the scene's renderers into the process's culling scene (and those it
// adds later, while installed); null or another scene takes the previous
// one's renderers out again. The nodes and bounds arrays keep the renderers'
// first state for tests that build sources by hand.
void SetCullingSceneFake(CullingSceneFake* scene);

class CameraFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An enabled camera on a new game object at the origin looking along -z.
    Camera& NewCamera(const char* name, float depth = 0.0f);
    GameObject& ObjectOf(Camera& camera) { return *camera.GetGameObject(); }
    GraphicsSettings& Settings() { return *m_Settings; }
    int32_t AddRenderTexture(int32_t width, int32_t height, int32_t colorFormat = 7, int32_t antiAliasing = 1);

    CameraTestDevice m_Device;
    std::vector<GameObject*> m_Objects;
    GraphicsSettings* m_Settings = nullptr;
};

// A component of the test game objects that records the camera messages it
// gets ("name:OnPreCull") and runs an optional action on one of them.
class CameraMessageRecorder : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(CameraMessageRecorder, Velto::Component)
    CameraMessageRecorder(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    static void InitializeClass();
    static std::vector<std::string>& Log();

    std::string m_Name;
    std::string m_ActOn;
    void (*m_Action)(CameraMessageRecorder& self) = nullptr;
    Camera* m_Camera = nullptr;
};
