// Canvases drawn on Mesa's llvmpipe through the OpenGL ES device with the
// built-in UI shader: an overlay canvas drawn after the cameras, a camera-mode
// canvas handed to its camera as batch renderers and depth-tested against the
// scene, the same frames with and without job workers, and the number of
// draws a camera canvas costs.
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/CameraCanvasHooks.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasFrameHooks.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
const TestClassRegistration s_CanvasGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        RegisterCanvasClasses();
    });

constexpr std::array<int, 4> kClear{51, 102, 153, 255};

class CanvasGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        // The camera-canvas frame tests depth against the scene.
        m_Depth = m_Gles.Device()->CreateRenderDepthSurface(0, kFrameSize, kFrameSize, 1, 1, 2, 2, 0);
        RenderTargetSetup setup;
        setup.color[0] = m_Gles.Color();
        setup.colorCount = 1;
        setup.depth = m_Depth;
        m_Gles.Device()->ApplyRenderTargets(setup);
        InstallTextureImageServices();
        InstallCanvasFrameHooks();
        m_UIMaterial = Material::CreateWithShader(ReadShader(BuiltinUIShader()), 0);
        m_Assets.insert(m_Assets.begin(), m_UIMaterial);
        m_White = NewTestObject<Texture2D>();
        m_Assets.insert(m_Assets.begin(), m_White);
        ASSERT_TRUE(m_White->InitTexture(1, 1, 4, 0, 1, 1));
        const ColorRGBA32 white{255, 255, 255, 255};
        m_White->SetPixels32(0, &white, 1);
        m_White->Apply(false, false);
    }
    void TearDown() override
    {
        for (auto it = m_Scene.rbegin(); it != m_Scene.rend(); ++it)
            DestroyTransformObject(*it);
        m_Scene.clear();
        RemoveCanvasFrameHooks();
        m_Gles.BindTarget();
        if (m_Depth != nullptr)
            m_Gles.Device()->DestroyRenderSurface(m_Depth);
        GpuSceneFixture::TearDown();
        SetGfxImageServices(GfxImageServices());
        TextureIDRegistry::Clear();
    }

    static ShaderAssetDescription BuiltinUIShader()
    {
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
            if (asset.description.name == "UI/Default")
                return asset.description;
        ADD_FAILURE() << "no UI/Default";
        return {};
    }
    Shader* ReadShader(ShaderAssetDescription description)
    {
        dynamic_array<uint8_t> data;
        EXPECT_TRUE(WriteShaderAsset(description, data));
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(shader);
        EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
        shader->OnLoaded(0);
        return shader;
    }

    UI::Canvas& AddCanvas(int32_t mode, Camera* camera)
    {
        GameObject* root = NewTestObject<GameObject>();
        auto* rect = NewTestObject<UI::RectTransform>();
        root->AddComponentInternal(rect);
        root->SetActive(true);
        m_Scene.push_back(root);
        auto* canvas = NewTestObject<UI::Canvas>();
        canvas->SetStoredRenderMode(mode);
        canvas->SetCamera(camera);
        root->AddComponentInternal(canvas);
        canvas->OnLoaded(0);
        return *canvas;
    }
    // An image covering [x0, x1] x [y0, y1] of the canvas's space, added after
    // the canvas's earlier images.
    void AddImage(UI::Canvas& canvas, float x0, float y0, float x1, float y1, const ColorRGBAf& colour)
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.insert(m_Assets.begin(), mesh);
        const Vector3f p[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
        mesh->SetVertices(p, 4);
        const uint16_t tri[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(tri, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit);
        mesh->RecalculateBounds();
        GameObject* image = NewTransformObject("image");
        image->GetTransform()->SetParent(canvas.GetGameObject()->GetTransform(), 0);
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        image->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        renderer->SetMesh(mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m_UIMaterial, 0);
        renderer->SetTexture(m_White);
        renderer->SetColor(colour);
    }
    // An opaque quad of one colour, depth written, at z in front of the
    // camera of OrthographicCamera, covering [x0, x1] x [-1, 1].
    void AddOpaqueWall(float x0, float x1, float z, const ColorRGBAf& colour)
    {
        ShaderAssetDescription description;
        ASSERT_TRUE(MakeContentShaderAsset("unlit-colour", description));
        description.shader.m_SubShaders[0].m_Passes[0].m_State.culling.val = 0.0f;
        Material* material = Material::CreateWithShader(ReadShader(description), 0);
        m_Assets.insert(m_Assets.begin(), material);
        material->SetColor(FastPropertyName("_Color"), colour);
        GameObject* wall = NewTransformObject("wall");
        m_Objects.push_back(wall);
        wall->GetTransform()->SetPosition(Vector3f((x0 + x1) / 2, 0, z));
        wall->GetTransform()->SetLocalScale(Vector3f(x1 - x0, 2, 1));
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = ColouredQuad(ColorRGBA32{255, 255, 255, 255});
        wall->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        wall->AddComponentInternal(renderer);
        filter->AssignToRenderer();
    }

    // One frame as the player renders a display: the drive of screen-space
    // roots, the cameras (each preparing and taking its canvases), then the
    // overlay canvases of display 0.
    std::vector<uint8_t> PlayerFrame()
    {
        GetPlayerLoopSlot(23)();
        GetCameraRegistry()->RenderCameras(0, nullptr);
        SetPlayerLoopHookDisplay(0);
        CallPlayerLoopHook(115);
        EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return m_Gles.ReadPixels();
    }

    static void ExpectNear(std::array<int, 4> actual, std::array<int, 3> expected, const char* where)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(actual[c] - expected[c]), 2) << where << " channel " << c << ": " << actual[c];
    }

    RenderSurfaceBase* m_Depth = nullptr;
    Material* m_UIMaterial = nullptr;
    Texture2D* m_White = nullptr;
    std::vector<GameObject*> m_Scene;
};

TEST_F(CanvasGpuTest, OverlayCanvasBlendsLaterElementsOverEarlierOnesAndLeavesTheRestAlone)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    UI::Canvas& canvas = AddCanvas(UI::kRenderModeOverlay, nullptr);
    // The root is driven to the middle of the 64 x 64 screen: screen = canvas + 32.
    AddImage(canvas, -20, -20, 4, 4, ColorRGBAf(1, 0, 0, 1));
    AddImage(canvas, -4, -4, 20, 20, ColorRGBAf(0, 0, 1, 0.5f));

    const std::vector<uint8_t> frame = PlayerFrame();
    ExpectNear(Texel(frame, 16, 16), {255, 0, 0}, "red alone");
    const int blue = static_cast<int>(std::lround(255.0f * 128.0f / 255.0f));
    ExpectNear(Texel(frame, 32, 32), {255 - blue, 0, blue}, "blue over red");
    ExpectNear(Texel(frame, 48, 48), {kClear[0] / 2, kClear[1] / 2, (kClear[2] + 255) / 2}, "blue over clear");
    for (auto at : {std::pair<int, int>{4, 4}, {60, 4}, {4, 60}, {60, 60}})
        ExpectNear(Texel(frame, at.first, at.second), {kClear[0], kClear[1], kClear[2]}, "clear");
}

TEST_F(CanvasGpuTest, CameraCanvasIsHiddenWhereTheSceneIsNearerAndLooksTheSameWithWorkers)
{
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    UI::Canvas& canvas = AddCanvas(UI::kRenderModeCamera, &camera);
    canvas.SetPlaneDistance(20.0f);
    // The canvas spans the view in pixels: 64 canvas units are 2 world units.
    AddImage(canvas, -24, -24, 24, 24, ColorRGBAf(1, 0, 0, 1));
    // A green wall over the left half, between the camera (z -10) and the
    // canvas (z 10).
    AddOpaqueWall(-1.0f, 0.0f, 0.0f, ColorRGBAf(0, 1, 0, 1));

    const std::vector<uint8_t> first = PlayerFrame();
    ExpectNear(Texel(first, 16, 32), {0, 255, 0}, "wall in front of the canvas");
    ExpectNear(Texel(first, 48, 32), {255, 0, 0}, "canvas");
    ExpectNear(Texel(first, 60, 60), {kClear[0], kClear[1], kClear[2]}, "clear");

    const bool ownQueue = !JobSystemExists() && CreateJobSystemQueue(2);
    canvas.MarkChanged(kCanvasListChanged | kCanvasGeometryChanged);
    const std::vector<uint8_t> withWorkers = PlayerFrame();
    if (ownQueue)
        DestroyJobSystemQueue();
    EXPECT_EQ(first, withWorkers);
}

// What the canvas's batch draws cost: counted on the device's draw-call
// statistics of one frame.
TEST_F(CanvasGpuTest, ACameraCanvasDrawsItsBatchOncePerFrame)
{
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f});
    UI::Canvas& canvas = AddCanvas(UI::kRenderModeCamera, &camera);
    AddImage(canvas, -24, -24, 0, 0, ColorRGBAf(1, 0, 0, 1));
    AddImage(canvas, 4, 4, 24, 24, ColorRGBAf(1, 0, 0, 1));
    PlayerFrame();
    GfxDeviceStats& stats = m_Gles.Device()->GetFrameStats();
    stats.ResetFrameStats();
    PlayerFrame();
    // Both images share one sheet of one batch: one draw.
    EXPECT_EQ(stats.GetCounters().drawCalls, 1);
    // The capture's order hands the canvases to the camera lists first; the
    // camera then takes nothing twice.
    stats.ResetFrameStats();
    CallPlayerLoopHook(112);
    CallPlayerLoopHook(114);
    CallPlayerLoopHook(113);
    PlayerFrame();
    EXPECT_EQ(stats.GetCounters().drawCalls, 1);
}
} // namespace
