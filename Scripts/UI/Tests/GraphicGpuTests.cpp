// A script graphic under an overlay canvas in the started player (fake clock),
// rebuilt by the player loop's will-render step and drawn by the canvas
// overlay pass on the GLES device (Mesa's surfaceless EGL), then read back;
// a fade of the renderer's alpha then empties the picture. Idle graphics on
// an overlay and a camera canvas cost the drawn frame no allocations.
#include <gtest/gtest.h>

#include <gc/gc.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Tests/UIGpuTestSupport.h"

namespace UIGpuTests
{
using namespace UIGpuSupport;

// The default quad.
class UIGpuQuadGraphic : public VeltoEngine::UI::Graphic
{
};

namespace
{
constexpr int32_t kUIGpuFrameSize = 64;

void DescribeUIGpuClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIGpuQuadGraphic>("UIGpuTests", "UIGpuQuadGraphic",
                                [](ambrel::ClassBuilder<UIGpuQuadGraphic>& c)
                                { c.Parent<VeltoEngine::UI::Graphic>(); });
}

// The player starts once a process; each case switches off what it made.
class UIGraphicGpuTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Gles = new GlesTestContext();
        s_Started = StartUIGpuPlayer(*s_Gles, kUIGpuFrameSize, &DescribeUIGpuClasses);
    }
    void SetUp() override { ASSERT_TRUE(s_Started); }
    void TearDown() override
    {
        for (GameObject* made : m_Made)
            made->SetActive(false);
        TimeManagerInstance()->SetTimeScale(1.0f);
    }

    // Kept for the process, as the started player is.
    static inline GlesTestContext* s_Gles = nullptr;
    static inline bool s_Started = false;
    std::vector<GameObject*> m_Made;
};

TEST_F(UIGraphicGpuTest, AHalfRedQuadOverBlackShowsThenFadesAway)
{
    GlesTestContext& gles = *s_Gles;
    GameObject* canvasObject = UIGpuRectObject("canvas", nullptr, 0.0f, 0.0f, kUIGpuFrameSize, kUIGpuFrameSize);
    auto* canvas = UIGpuNew<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    m_Made.push_back(canvasObject);
    GameObject* element = UIGpuRectObject("quad", canvasObject->GetTransform(), 16.0f, 16.0f, 32.0f, 32.0f);
    auto* renderer = UIGpuNew<UI::CanvasRenderer>();
    element->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    ::MonoBehaviour* behaviour = UIGpuAddScript(*element, ambrel::ClassOf<UIGpuQuadGraphic>());
    ASSERT_NE(behaviour, nullptr);
    Ref<UIGpuQuadGraphic> graphic = Ref<UIGpuQuadGraphic>::FromObject(behaviour->GetInstance());
    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    graphic->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    graphic->set_Color(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 0.5f));

    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < 3; ++i)
        frame = UIGpuFrame(gles);
    // Half red over black: 255 × 0.5 (127.5 either way), nothing else.
    const std::array<int, 4> inside = UIGpuTexel(frame, kUIGpuFrameSize, 32, 32);
    EXPECT_TRUE(inside[0] == 127 || inside[0] == 128) << inside[0];
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(inside[2], 0);
    for (const auto& [x, y] : {std::pair{8, 8}, std::pair{56, 56}, std::pair{8, 32}, std::pair{32, 56}})
        EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, x, y), (std::array<int, 4>{0, 0, 0, 255})) << x << "," << y;

    // The renderer's alpha to 0 in 0.1 s of real time, whatever the scale.
    TimeManagerInstance()->SetTimeScale(0.0f);
    graphic->FadeAlphaTo(0.0f, 0.1f, true);
    for (int32_t i = 0; i < 12; ++i)
        frame = UIGpuFrame(gles);
    for (const auto& [x, y] : {std::pair{32, 32}, std::pair{20, 20}, std::pair{8, 8}})
        EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, x, y), (std::array<int, 4>{0, 0, 0, 255})) << x << "," << y;
}

// Nothing changes in an idle UI, so drawing it allocates nothing: 100 drawn
// frames with 25 graphics on an overlay canvas and 25 on a screen-space
// camera canvas make as many allocation calls as the same frames without
// them (the player loop and the read-back allocate on their own), and
// nothing on the script heap; the cameras' render alone allocates nothing. The two canvases take the two drawing paths:
// the overlay pass after the cameras, and the camera's own render.
TEST_F(UIGraphicGpuTest, FiftyIdleGraphicsAllocateNothingPerFrame)
{
    GlesTestContext& gles = *s_Gles;
    std::vector<uint8_t> frame;
    // The job system's record pools (label Thread) grow to their high-water
    // mark whenever a worker hands records back late, at moments no frame
    // chooses, and then stop: that growth is left out of the count.
    auto calls = [] { return AllocationCallsOnThisThread() - AllocationCallsOnThisThread(kMemThread); };
    auto frames = [&]
    {
        const uint64_t before = calls();
        for (int32_t i = 0; i < 100; ++i)
            frame = UIGpuFrame(gles);
        return calls() - before;
    };
    for (int32_t i = 0; i < 3; ++i)
        frame = UIGpuFrame(gles);
    const uint64_t worldAllocations = frames();

    GameObject* overlayObject = UIGpuRectObject("overlay", nullptr, 0.0f, 0.0f, kUIGpuFrameSize, kUIGpuFrameSize);
    auto* overlay = UIGpuNew<UI::Canvas>();
    overlay->SetStoredRenderMode(UI::kRenderModeOverlay);
    overlayObject->AddComponentInternal(overlay);
    overlay->OnLoaded(0);
    m_Made.push_back(overlayObject);
    GameObject* cameraCanvasObject =
        UIGpuRectObject("camera canvas", nullptr, 0.0f, 0.0f, kUIGpuFrameSize, kUIGpuFrameSize);
    auto* cameraCanvas = UIGpuNew<UI::Canvas>();
    cameraCanvas->SetStoredRenderMode(UI::kRenderModeCamera);
    cameraCanvas->SetCamera(UIGpuCamera());
    cameraCanvas->SetPlaneDistance(100.0f);
    cameraCanvasObject->AddComponentInternal(cameraCanvas);
    cameraCanvas->OnLoaded(0);
    m_Made.push_back(cameraCanvasObject);
    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    // Five rows of five quads each: the overlay's in the lower half of the
    // frame, the camera canvas's in the upper half.
    for (int32_t i = 0; i < 50; ++i)
    {
        const int32_t at = i % 25;
        Transform* parent = i < 25 ? overlayObject->GetTransform() : cameraCanvasObject->GetTransform();
        GameObject* element = UIGpuRectObject("quad", parent, 4.0f + static_cast<float>(at % 5) * 6.0f,
                                              (i < 25 ? 2.0f : 34.0f) + static_cast<float>(at / 5) * 6.0f, 3.0f, 3.0f);
        auto* renderer = UIGpuNew<UI::CanvasRenderer>();
        element->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        ::MonoBehaviour* behaviour = UIGpuAddScript(*element, ambrel::ClassOf<UIGpuQuadGraphic>());
        ASSERT_NE(behaviour, nullptr);
        Ref<UIGpuQuadGraphic> graphic = Ref<UIGpuQuadGraphic>::FromObject(behaviour->GetInstance());
        graphic->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    }
    for (int32_t i = 0; i < 3; ++i)
        frame = UIGpuFrame(gles);
    // Both canvases draw: white quads, black between them.
    const auto white = std::array<int, 4>{255, 255, 255, 255};
    const auto black = std::array<int, 4>{0, 0, 0, 255};
    EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, 5, 3), white) << "the overlay's first quad";
    EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, 29, 27), white) << "the overlay's last quad";
    EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, 5, 35), white) << "the camera canvas's first quad";
    EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, 29, 59), white) << "the camera canvas's last quad";
    EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, 8, 3), black);
    EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, 8, 35), black);

    const size_t scriptBytes = GC_get_total_bytes();
    EXPECT_EQ(frames(), worldAllocations);
    EXPECT_EQ(GC_get_total_bytes(), scriptBytes);
    // The cameras' render itself (stacks, cull, shared scene, node queue,
    // render loop, batcher, the camera canvas's draws) allocates nothing at
    // all, not only nothing more than a frame without canvases does.
    // Renders outside the player's frame first fill the device's state cache
    // with the states of a clear there.
    for (int32_t i = 0; i < 3; ++i)
        GetCameraRegistry()->RenderCameras(0, nullptr);
    const uint64_t beforeRenders = calls();
    for (int32_t i = 0; i < 100; ++i)
        GetCameraRegistry()->RenderCameras(0, nullptr);
    EXPECT_EQ(calls() - beforeRenders, 0u);
    EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, 5, 3), white);
    EXPECT_EQ(UIGpuTexel(frame, kUIGpuFrameSize, 29, 59), white);
}
} // namespace
} // namespace UIGpuTests
