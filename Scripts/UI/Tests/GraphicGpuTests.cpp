// A script graphic under an overlay canvas in the started player (fake clock),
// rebuilt by the player loop's will-render step and drawn by the canvas
// overlay pass on the GLES device (Mesa's surfaceless EGL), then read back;
// a fade of the renderer's alpha then empties the picture.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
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

TEST(UIGraphicGpuTest, AHalfRedQuadOverBlackShowsThenFadesAway)
{
    GlesTestContext gles;
    ASSERT_TRUE(StartUIGpuPlayer(gles, kUIGpuFrameSize, &DescribeUIGpuClasses));

    GameObject* canvasObject = UIGpuRectObject("canvas", nullptr, 0.0f, 0.0f, kUIGpuFrameSize, kUIGpuFrameSize);
    auto* canvas = UIGpuNew<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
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
} // namespace
} // namespace UIGpuTests
