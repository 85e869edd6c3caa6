// A scroll view laid out and dragged in the started player (fake clock): an
// overlay canvas whose canvas scaler scales a 32 × 32 design to the 64 × 64
// screen, a scroll view filling it over a black quad, and a content column
// whose vertical layout group stacks ten coloured 8-unit rows. A finger
// through the platform's touch table moves past the drag threshold and then
// two rows further; the canvas overlay pass draws on the GLES device, read
// back after each frame.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/RectTransform.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Controls/Layout/Fitters.h"
#include "Scripts/UI/Controls/Layout/LayoutGroups.h"
#include "Scripts/UI/Controls/ScrollRect.h"
#include "Scripts/UI/Tests/UIGpuTestSupport.h"

namespace UILayoutGpuTests
{
using namespace UIGpuSupport;

// The default quad.
class UILayoutQuadGraphic : public VeltoEngine::UI::Graphic
{
};

namespace
{
constexpr int32_t kLayoutFrameSize = 64;
constexpr int32_t kLayoutRows = 10;

void DescribeLayoutGpuClasses(ambrel::ImageBuilder& image)
{
    image.Add<UILayoutQuadGraphic>("UILayoutGpuTests", "UILayoutQuadGraphic",
                                   [](ambrel::ClassBuilder<UILayoutQuadGraphic>& c)
                                   { c.Parent<VeltoEngine::UI::Graphic>(); });
}

const char g_LayoutView = 0;

void LayoutTouch(int32_t phase, float x, float y)
{
    UIGpuTouch(&g_LayoutView, 3, phase, x, y, kLayoutFrameSize);
}

// With VELTO_UI_LAYOUT_CAPTURE set to a folder, the frame as a PNG there.
void LayoutCapture(const std::vector<uint8_t>& frame, const char* name)
{
    UIGpuCapture(frame, kLayoutFrameSize, "VELTO_UI_LAYOUT_CAPTURE", name);
}

std::array<int, 4> RowColour(int32_t row)
{
    return {40 + row * 20, 200 - row * 15, (row % 2) * 255, 255};
}

Ref<UILayoutQuadGraphic> LayoutQuad(GameObject& object, Material* material, std::array<int, 4> colour)
{
    auto* renderer = UIGpuNew<UI::CanvasRenderer>();
    object.AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    ::MonoBehaviour* behaviour = UIGpuAddScript(object, ambrel::ClassOf<UILayoutQuadGraphic>());
    if (behaviour == nullptr)
        return nullptr;
    Ref<UILayoutQuadGraphic> quad = Ref<UILayoutQuadGraphic>::FromObject(behaviour->GetInstance());
    quad->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    quad->set_Color(VeltoEngine::Color(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, 1.0f));
    return quad;
}

template <typename T>
Ref<T> LayoutScript(GameObject& object)
{
    ::MonoBehaviour* behaviour = UIGpuAddScript(object, ambrel::ClassOf<T>());
    return behaviour != nullptr ? Ref<T>::FromObject(behaviour->GetInstance()) : Ref<T>();
}

TEST(UILayoutGpuTest, AScaledCanvasStacksRowsInAScrollViewAndADragScrollsThemUp)
{
    using namespace VeltoEngine::UI;
    GlesTestContext gles;
    ASSERT_TRUE(StartUIGpuPlayer(gles, kLayoutFrameSize, &DescribeLayoutGpuClasses));
    TouchTable::SetViewTouchProcessing(&g_LayoutView, 2);

    ASSERT_TRUE(UIGpuAddEventSystem());
    UI::Canvas* canvas = nullptr;
    GameObject* canvasObject = UIGpuOverlayCanvas(kLayoutFrameSize, &canvas);
    ASSERT_NE(canvasObject, nullptr);
    Ref<CanvasScaler> scaler = LayoutScript<CanvasScaler>(*canvasObject);
    ASSERT_NE(scaler.Get(), nullptr);
    scaler->set_scaleMode(CanvasScaleMode::ScaleWithScreen);
    scaler->set_referenceResolution(VeltoEngine::Vector2(32.0f, 32.0f));

    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    // The view fills the 32 × 32 canvas; its black quad takes the touches.
    GameObject* viewObject = UIGpuRectObject("view", canvasObject->GetTransform(), 0.0f, 0.0f, 0.0f, 0.0f);
    auto* viewRect = static_cast<UI::RectTransform*>(viewObject->GetTransform());
    viewRect->SetAnchorMax(Vector2f(1.0f, 1.0f));
    ASSERT_NE(LayoutQuad(*viewObject, material, {0, 0, 0, 255}).Get(), nullptr);
    Ref<ScrollRect> scroll = LayoutScript<ScrollRect>(*viewObject);
    ASSERT_NE(scroll.Get(), nullptr);
    scroll->set_horizontal(false);
    scroll->set_coasting(false);

    // The content hangs from the view's top edge, 80 units tall.
    GameObject* contentObject = UIGpuRectObject("content", viewObject->GetTransform(), 0.0f, 0.0f, 0.0f, 80.0f);
    auto* contentRect = static_cast<UI::RectTransform*>(contentObject->GetTransform());
    contentRect->SetAnchorMin(Vector2f(0.0f, 1.0f));
    contentRect->SetAnchorMax(Vector2f(1.0f, 1.0f));
    contentRect->SetPivot(Vector2f(0.0f, 1.0f));
    contentRect->SetAnchoredPosition(Vector2f(0.0f, 0.0f));
    Ref<VerticalLayoutGroup> column = LayoutScript<VerticalLayoutGroup>(*contentObject);
    ASSERT_NE(column.Get(), nullptr);
    column->set_ExpandChildHeights(false);
    scroll->set_content(Ref<VeltoEngine::RectTransform>::FromObject(ScriptWrapperOf(contentRect)));
    for (int32_t row = 0; row < kLayoutRows; ++row)
    {
        // Placed anywhere: the group puts them in order.
        GameObject* rowObject = UIGpuRectObject("row", contentObject->GetTransform(), 3.0f, 5.0f, 1.0f, 1.0f);
        ASSERT_NE(LayoutQuad(*rowObject, material, RowColour(row)).Get(), nullptr);
        Ref<LayoutElement> element = LayoutScript<LayoutElement>(*rowObject);
        ASSERT_NE(element.Get(), nullptr);
        element->set_heightPreferred(8.0f);
    }

    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < 3; ++i)
        frame = UIGpuTouchFrame(gles);
    EXPECT_FLOAT_EQ(canvas->GetScaleFactor(), 2.0f);
    // Rows of 8 units are 16 pixels: rows 0 and 1 fill the top half.
    EXPECT_EQ(UIGpuTexel(frame, kLayoutFrameSize, 32, 56), RowColour(0));
    EXPECT_EQ(UIGpuTexel(frame, kLayoutFrameSize, 32, 40), RowColour(1));
    EXPECT_EQ(UIGpuTexel(frame, kLayoutFrameSize, 2, 8), RowColour(3)) << "full width";
    LayoutCapture(frame, "scroll-before.png");

    // Down, past the 5-pixel threshold (where the drag starts counting), then
    // 32 pixels (two rows) further up, and lifted.
    LayoutTouch(kTouchBegan, 32.0f, 44.0f);
    frame = UIGpuTouchFrame(gles);
    LayoutTouch(kTouchMoved, 32.0f, 38.0f);
    frame = UIGpuTouchFrame(gles);
    for (int32_t step = 1; step <= 4; ++step)
    {
        LayoutTouch(kTouchMoved, 32.0f, 38.0f - 8.0f * static_cast<float>(step));
        frame = UIGpuTouchFrame(gles);
    }
    LayoutCapture(frame, "scroll-dragged.png");
    LayoutTouch(kTouchEnded, 32.0f, 6.0f);
    for (int32_t i = 0; i < 10; ++i)
        frame = UIGpuTouchFrame(gles);
    EXPECT_EQ(UIGpuTexel(frame, kLayoutFrameSize, 32, 56), RowColour(2));
    EXPECT_EQ(UIGpuTexel(frame, kLayoutFrameSize, 32, 40), RowColour(3));
    EXPECT_FLOAT_EQ(contentRect->GetAnchoredPosition().y, 16.0f);
    EXPECT_FLOAT_EQ(scroll->get_velocity().y, 0.0f) << "coasting is off";
    LayoutCapture(frame, "scroll-released.png");
}
} // namespace
} // namespace UILayoutGpuTests
