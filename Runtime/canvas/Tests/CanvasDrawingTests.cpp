/*
 * Checks the two ways canvases reach the screen: overlay roots drawn from a player-loop hook, and
 * camera and world canvases handed to cameras as intermediate renderers just before culling. The
 * fixture installs the canvas hooks once the render-loop setup is done and removes them before
 * that setup is torn down; its canvases share one quad mesh and one material. The tests call the
 * loop slots and hooks by hand, so their order matters, then read the recording device's calls,
 * draws and projection or the batches seen by a camera callback.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/CameraCanvasHooks.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasDrawing.h"
#include "Runtime/canvas/CanvasFrameHooks.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/transform/RectTransform.h"

namespace
{
// Canvases with one 10 x 10 image each, drawn with a one-pass test shader,
// with the canvas hooks installed.
class CanvasDrawingTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        m_Material = NewMaterial(NewShader("Test/UI", {{""}}));
        m_Mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(m_Mesh);
        const Vector3f p[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
        m_Mesh->SetVertices(p, 4);
        // Two triangles sharing the diagonal from corner 0 to corner 2. These six indices are the
        // indexCount the overlay test expects from its single draw.
        const uint16_t tri[6] = {0, 1, 2, 0, 2, 3};
        m_Mesh->SetIndices(tri, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit);
        m_Mesh->RecalculateBounds();
        InstallCanvasFrameHooks();
    }
    void TearDown() override
    {
        RemoveCanvasFrameHooks();
        RenderLoopFixture::TearDown();
    }

    // Mode, camera and active state are set before OnLoaded, so the canvas loads with its final
    // settings. Only a canvas without a parent is listed in m_Objects; a nested one belongs to its
    // parent's hierarchy.
    UI::Canvas& NewCanvas(int32_t mode, Camera* camera = nullptr, Transform* parent = nullptr)
    {
        GameObject* root = NewTestObject<GameObject>();
        auto* rect = NewTestObject<UI::RectTransform>();
        root->AddComponentInternal(rect);
        if (parent != nullptr)
            rect->SetParent(parent, 0);
        else
            m_Objects.push_back(root);
        auto* canvas = NewTestObject<UI::Canvas>();
        canvas->SetStoredRenderMode(mode);
        canvas->SetCamera(camera);
        root->AddComponentInternal(canvas);
        root->SetActive(true);
        canvas->OnLoaded(0);
        GameObject* image = NewTransformObject("image");
        image->GetTransform()->SetParent(rect, 0);
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        image->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        renderer->SetMesh(m_Mesh);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialByID(m_Material->GetInstanceID(), 0);
        return *canvas;
    }

    // The unchecked cast holds because NewCanvas gives each canvas object a RectTransform as its
    // transform.
    static UI::RectTransform& RectOf(UI::Canvas& canvas)
    {
        return static_cast<UI::RectTransform&>(*canvas.GetGameObject()->GetTransform());
    }

    Material* m_Material = nullptr;
    Mesh* m_Mesh = nullptr;
};

TEST_F(CanvasDrawingTest, OverlayRootsFillTheirDisplayAndDrawAfterAStencilClearWithDepthTestAlways)
{
    UI::Canvas& canvas = NewCanvas(UI::kRenderModeOverlay);
    UI::RectTransform& rect = RectOf(canvas);
    // A position the drive has to overwrite in all three axes: the 100 x 50 display puts the root
    // at its middle, (50, 25), with z back at 0.
    rect.SetLocalPosition(Vector3f(3.0f, 4.0f, 5.0f));
    // A one-display device: display 1 has no rendering size of its own.
    EXPECT_EQ(TargetDisplaySize(1), Vector2f(100.0f, 50.0f));

    GetPlayerLoopSlot(23)();
    EXPECT_EQ(rect.GetPosition(), Vector3f(50.0f, 25.0f, 0.0f));
    EXPECT_EQ(rect.GetSizeDelta(), Vector2f(100.0f, 50.0f));
    // This update leaves changeFlags at 0, so a flag found after slot 70 could only come from that
    // second drive.
    CallPlayerLoopHook(112);
    // The same screen and scale: the next drive changes nothing, so the
    // canvas keeps its geometry.
    GetPlayerLoopSlot(70)();
    EXPECT_EQ(canvas.GetElementList().changeFlags, 0);

    m_ShaderDevice.ClearCalls();
    m_ShaderDevice.m_Draws.clear();
    SetPlayerLoopHookDisplay(1);
    CallPlayerLoopHook(115);
    EXPECT_TRUE(m_ShaderDevice.Calls().empty()) << "the canvas is on display 0";

    m_ShaderDevice.ClearCalls();
    SetPlayerLoopHookDisplay(0);
    CallPlayerLoopHook(115);
    const std::vector<RecordedGfxCall> calls = m_ShaderDevice.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().slot, RecordingGfxDevice::kSlot_Clear);
    EXPECT_EQ(calls.front().arguments.at(0), "4");
    ASSERT_EQ(m_ShaderDevice.m_Draws.size(), 1u);
    EXPECT_EQ(m_ShaderDevice.m_Draws[0].ranges.at(0).indexCount, 6u);
    EXPECT_EQ(CanvasGUIZTestMode(), 8.0f);
    Matrix4x4f expected;
    // The device's projection is the pixel-space orthographic matrix times the root's
    // local-to-world matrix. The canvas origin, for example, goes to (50, 25) and from there to
    // the centre of the clip range, since 2 * 50 / 100 - 1 = 0.
    expected.MakeOrthographic(0.0f, 100.0f, 0.0f, 50.0f, -1000.0f, 1000.0f);
    Matrix4x4f withRoot;
    MatrixProduct4x4(expected, rect.GetLocalToWorldMatrix(), withRoot);
    const Matrix4x4f& projection = m_ShaderDevice.GetProjectionMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(projection[i], withRoot[i], 1e-6f) << i;
}

struct EmittedBatch
{
    int32_t camera;
    uint64_t sorting;
    uint32_t nodeSorting;
    int16_t order;
};
// The callback is a plain function that gets just the camera, so its results go through these
// file-level variables; a test clears the list before registering it.
std::vector<EmittedBatch> s_Emitted;
float s_ZTestAtEmission = 0.0f;

// Runs after the canvas's own callback: what the camera was handed.
void RecordEmitted(Camera* camera)
{
    s_ZTestAtEmission = CanvasGUIZTestMode();
    IntermediateRenderers& list = camera->GetIntermediateRenderers();
    for (size_t i = 0; i < list.GetCount(); ++i)
    {
        // The cast is unchecked, so this callback suits only scenes whose intermediate renderers
        // all come from canvases.
        auto* batch = static_cast<CanvasBatchIntermediateRenderer*>(list.GetRenderer(i));
        s_Emitted.push_back({camera->GetInstanceID(), batch->GetSortingValue64(),
                             static_cast<uint32_t>(batch->GetRendererData().settings.sortingValue),
                             batch->GetCanvasOrder()});
    }
}

TEST_F(CanvasDrawingTest, CamerasTakeTheirCameraCanvasAndEveryWorldCanvasBeforeCulling)
{
    Camera& first = NewCamera("first", 0.0f);
    Camera& second = NewCamera("second", 1.0f);
    UI::Canvas& own = NewCanvas(UI::kRenderModeCamera, &first);
    UI::Canvas& world = NewCanvas(UI::kRenderModeWorld);
    // The order ends up in the low 16 bits, offset by 0x8000: 0 gives 0x8000 and 5 gives 0x8005 in
    // the values expected below.
    world.SetSortingOrder(5);
    EXPECT_EQ(CanvasSortingValue(own), 0xFFFFF00080008000ull);

    s_Emitted.clear();
    CameraBeforeCullingCallbacks().Register(&RecordEmitted);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    // Unregistered ahead of the ASSERT, which can leave the test early and would otherwise keep
    // the callback alive for later tests.
    CameraBeforeCullingCallbacks().Unregister(&RecordEmitted);

    EXPECT_EQ(s_ZTestAtEmission, 4.0f);
    ASSERT_EQ(s_Emitted.size(), 3u);
    // The first camera: its own canvas (camera roots come first), then the
    // world canvas, counted in emission order.
    EXPECT_EQ(s_Emitted[0].camera, first.GetInstanceID());
    EXPECT_EQ(s_Emitted[0].sorting, 0xFFFFF00080008000ull);
    // The node's value is the low half of the 64-bit one: 0xFFFFF00080008000 becomes 0x80008000.
    EXPECT_EQ(s_Emitted[0].nodeSorting, 0x80008000u);
    EXPECT_EQ(s_Emitted[0].order, 1);
    EXPECT_EQ(s_Emitted[1].camera, first.GetInstanceID());
    EXPECT_EQ(s_Emitted[1].sorting, 0xFFFFF00080008005ull);
    EXPECT_EQ(s_Emitted[1].order, 2);
    // The second camera gets the world canvas only, its counter from 1 again.
    EXPECT_EQ(s_Emitted[2].camera, second.GetInstanceID());
    EXPECT_EQ(s_Emitted[2].sorting, 0xFFFFF00080008005ull);
    EXPECT_EQ(s_Emitted[2].order, 1);
    // Each camera's list is emptied after it rendered.
    EXPECT_EQ(first.GetIntermediateRenderers().GetCount(), 0u);
    EXPECT_EQ(CanvasBatchRendererPoolBlocksInUse(), 0u);
}

TEST_F(CanvasDrawingTest, ACameraCanvasFollowsItsCameraUnlessTheCameraSitsBelowIt)
{
    Camera& camera = NewCamera("camera", 0.0f);
    camera.GetGameObject()->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    UI::Canvas& canvas = NewCanvas(UI::kRenderModeCamera, &camera);
    canvas.SetPlaneDistance(10.0f);
    // Clears the change flags first, so that those checked after hook 111 are caused by the move
    // alone. The canvas lands 10 units in front of the camera: z is 3 + 10 = 13.
    CallPlayerLoopHook(112);
    ASSERT_EQ(canvas.GetElementList().changeFlags, 0);
    CallPlayerLoopHook(111);
    EXPECT_EQ(RectOf(canvas).GetPosition(), Vector3f(1.0f, 2.0f, 13.0f));
    // Moved with its camera: list and geometry are rebuilt.
    EXPECT_EQ(canvas.GetElementList().changeFlags, kCanvasListChanged | kCanvasGeometryChanged);

    Camera& below = NewCamera("below", 0.0f);
    UI::Canvas& parentOfCamera = NewCanvas(UI::kRenderModeCamera, &below);
    // With the camera inside the canvas's own hierarchy, following it would move the camera too,
    // and each drive would push both further. The root must therefore stay at x = 7 through both
    // drives below.
    below.GetGameObject()->GetTransform()->SetParent(&RectOf(parentOfCamera), 0);
    below.GetGameObject()->GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, -4.0f));
    // The camera now hangs below a root that m_Objects lists as well, and goes away with that
    // root, so its own entry is dropped.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), below.GetGameObject()));
    RectOf(parentOfCamera).SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    CallPlayerLoopHook(111);
    GetPlayerLoopSlot(70)();
    EXPECT_EQ(RectOf(parentOfCamera).GetPosition(), Vector3f(7.0f, 0.0f, 0.0f));
}
} // namespace
