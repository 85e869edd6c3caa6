// Taps on a button and a toggle in the started player (fake clock): an event
// system with the standalone input module, an overlay canvas with a graphic
// raycaster, a button over a white quad and a toggle with a white mark, all
// made in code. The touch goes through the
// platform's touch table as the shell hands touches over; the player loop
// runs the event system, and the canvas overlay pass draws on the GLES
// device (Mesa's surfaceless EGL), read back after each frame.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/UI/Controls/Button.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/PhysicsQueryTable.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/Tests/UIGpuTestSupport.h"

namespace UIEventsGpuTests
{
using namespace UIGpuSupport;

// The default quad.
class UIEventsQuadGraphic : public VeltoEngine::UI::Graphic
{
};

namespace
{
constexpr int32_t kUIEventsFrameSize = 64;

void DescribeUIEventsGpuClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIEventsQuadGraphic>("UIEventsGpuTests", "UIEventsQuadGraphic",
                                   [](ambrel::ClassBuilder<UIEventsQuadGraphic>& c)
                                   { c.Parent<VeltoEngine::UI::Graphic>(); });
}

std::vector<uint8_t> UIEventsFrame(GlesTestContext& gles)
{
    return UIGpuTouchFrame(gles);
}

// With VELTO_UI_EVENTS_CAPTURE set to a folder, the frame as a PNG there.
void UIEventsCapture(const std::vector<uint8_t>& frame, const char* name)
{
    UIGpuCapture(frame, kUIEventsFrameSize, "VELTO_UI_EVENTS_CAPTURE", name);
}

const char g_UIEventsView = 0; // the view the scripted finger touches

void UIEventsTouch(int32_t phase, float x, float y)
{
    UIGpuTouch(&g_UIEventsView, 7, phase, x, y, kUIEventsFrameSize);
}

int s_UIEventsClicks = 0;

// A collider one unit in front of the camera, wherever the ray goes.
bool UIEventsNearCollider(VeltoEngine::Ray, VeltoEngine::RaycastHit& hit, float, int32_t)
{
    hit.m_Distance = 1.0f;
    return true;
}

TEST(UIEventsGpuTest, ATapPressesTheButtonTintsItAndClicksOnceAndATapOnTheToggleShowsItsMark)
{
    using namespace VeltoEngine::UI;
    GlesTestContext gles;
    ASSERT_TRUE(StartUIGpuPlayer(gles, kUIEventsFrameSize, &DescribeUIEventsGpuClasses));
    TouchTable::SetViewTouchProcessing(&g_UIEventsView, 2);

    ASSERT_TRUE(UIGpuAddEventSystem());
    UI::Canvas* canvas = nullptr;
    GameObject* canvasObject = UIGpuOverlayCanvas(kUIEventsFrameSize, &canvas);
    ASSERT_NE(canvasObject, nullptr);

    // The button: a white quad over (16, 16)-(48, 48) that it tints.
    GameObject* element = UIGpuRectObject("button", canvasObject->GetTransform(), 16.0f, 16.0f, 32.0f, 32.0f);
    auto* renderer = UIGpuNew<UI::CanvasRenderer>();
    element->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    ::MonoBehaviour* quad = UIGpuAddScript(*element, ambrel::ClassOf<UIEventsQuadGraphic>());
    ASSERT_NE(quad, nullptr);
    Ref<UIEventsQuadGraphic> graphic = Ref<UIEventsQuadGraphic>::FromObject(quad->GetInstance());
    Material* material = Material::CreateWithShader(UIGpuDefaultShader(), 0);
    graphic->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    ::MonoBehaviour* buttonBehaviour = UIGpuAddScript(*element, ambrel::ClassOf<Button>());
    ASSERT_NE(buttonBehaviour, nullptr);
    Ref<Button> button = Ref<Button>::FromObject(buttonBehaviour->GetInstance());
    ASSERT_EQ(button->get_targetVisual().Get(), static_cast<Graphic*>(graphic.Get()));
    s_UIEventsClicks = 0;
    button->get_onClick()->AddRuntimeListener(
        VeltoEngine::Events::ListenerAction<>::FromLambda([] { ++s_UIEventsClicks; }));

    // A toggle over (50, 2)-(62, 14) whose mark, a white quad of its own
    // there, follows its state at once.
    GameObject* toggleObject = UIGpuRectObject("toggle", canvasObject->GetTransform(), 50.0f, 2.0f, 12.0f, 12.0f);
    ::MonoBehaviour* toggleBehaviour = UIGpuAddScript(*toggleObject, ambrel::ClassOf<Toggle>());
    ASSERT_NE(toggleBehaviour, nullptr);
    Ref<Toggle> toggle = Ref<Toggle>::FromObject(toggleBehaviour->GetInstance());
    GameObject* markObject = UIGpuRectObject("mark", toggleObject->GetTransform(), 0.0f, 0.0f, 12.0f, 12.0f);
    auto* markRenderer = UIGpuNew<UI::CanvasRenderer>();
    markObject->AddComponentInternal(markRenderer);
    markRenderer->OnLoaded(0);
    ::MonoBehaviour* markBehaviour = UIGpuAddScript(*markObject, ambrel::ClassOf<UIEventsQuadGraphic>());
    ASSERT_NE(markBehaviour, nullptr);
    Ref<UIEventsQuadGraphic> mark = Ref<UIEventsQuadGraphic>::FromObject(markBehaviour->GetInstance());
    mark->set_Material(Ref<VeltoEngine::Material>::FromObject(ScriptWrapperOf(material)));
    toggle->markGraphic = mark;
    toggle->markTransition = 0;

    std::vector<uint8_t> frame;
    for (int32_t i = 0; i < 3; ++i)
        frame = UIEventsFrame(gles);
    EXPECT_EQ(UIGpuTexel(frame, kUIEventsFrameSize, 56, 8), (std::array<int, 4>{0, 0, 0, 255})) << "the mark is off";
    // The normal tint is white.
    EXPECT_EQ(UIGpuTexel(frame, kUIEventsFrameSize, 32, 32), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(UIGpuTexel(frame, kUIEventsFrameSize, 8, 8), (std::array<int, 4>{0, 0, 0, 255}));
    UIEventsCapture(frame, "button-normal.png");

    // Finger down on the button and held: the pressed tint (200 / 255) once
    // the 0.1 s fade has run.
    UIEventsTouch(kTouchBegan, 32.0f, 32.0f);
    frame = UIEventsFrame(gles);
    for (int32_t i = 0; i < 10; ++i)
    {
        UIEventsTouch(kTouchStationary, 32.0f, 32.0f);
        frame = UIEventsFrame(gles);
    }
    EXPECT_EQ(UIGpuTexel(frame, kUIEventsFrameSize, 32, 32), (std::array<int, 4>{200, 200, 200, 255}));
    EXPECT_EQ(UIGpuTexel(frame, kUIEventsFrameSize, 8, 8), (std::array<int, 4>{0, 0, 0, 255}));
    EXPECT_EQ(s_UIEventsClicks, 0) << "no click while held";
    UIEventsCapture(frame, "button-pressed.png");

    // Lifted over the button: one click.
    UIEventsTouch(kTouchEnded, 32.0f, 32.0f);
    for (int32_t i = 0; i < 12; ++i)
        frame = UIEventsFrame(gles);
    EXPECT_EQ(s_UIEventsClicks, 1);
    EXPECT_EQ(UIGpuTexel(frame, kUIEventsFrameSize, 56, 8), (std::array<int, 4>{0, 0, 0, 255}))
        << "the mark is still off";
    UIEventsCapture(frame, "button-released.png");

    // A tap on the toggle (view points from the top: y 56 is screen y 8).
    UIEventsTouch(kTouchBegan, 56.0f, 56.0f);
    frame = UIEventsFrame(gles);
    UIEventsTouch(kTouchEnded, 56.0f, 56.0f);
    for (int32_t i = 0; i < 3; ++i)
        frame = UIEventsFrame(gles);
    EXPECT_TRUE(toggle->GetOn());
    EXPECT_EQ(UIGpuTexel(frame, kUIEventsFrameSize, 56, 8), (std::array<int, 4>{255, 255, 255, 255}))
        << "the mark shows";
    EXPECT_EQ(s_UIEventsClicks, 1) << "the button saw nothing of it";
    UIEventsCapture(frame, "toggle-on.png");

    // A screen-space camera canvas, 100 units in front of the camera: a
    // collider nearer than it hides its graphic from the 3-D blocking, not
    // from the 2-D one (this scripting interface has no 2-D physics).
    GameObject* cameraCanvasObject =
        UIGpuRectObject("camera canvas", nullptr, 0.0f, 0.0f, kUIEventsFrameSize, kUIEventsFrameSize);
    auto* cameraCanvas = UIGpuNew<UI::Canvas>();
    cameraCanvas->SetStoredRenderMode(UI::kRenderModeCamera);
    cameraCanvas->SetCamera(UIGpuCamera());
    cameraCanvas->SetPlaneDistance(100.0f);
    cameraCanvasObject->AddComponentInternal(cameraCanvas);
    cameraCanvas->OnLoaded(0);
    ::MonoBehaviour* cameraRaycasterBehaviour =
        UIGpuAddScript(*cameraCanvasObject, ambrel::ClassOf<GraphicRaycaster>());
    ASSERT_NE(cameraRaycasterBehaviour, nullptr);
    Ref<GraphicRaycaster> cameraRaycaster = Ref<GraphicRaycaster>::FromObject(cameraRaycasterBehaviour->GetInstance());
    GameObject* far = UIGpuRectObject("far", cameraCanvasObject->GetTransform(), 0.0f, 0.0f, 16.0f, 16.0f);
    auto* farRenderer = UIGpuNew<UI::CanvasRenderer>();
    far->AddComponentInternal(farRenderer);
    farRenderer->OnLoaded(0);
    ASSERT_NE(UIGpuAddScript(*far, ambrel::ClassOf<UIEventsQuadGraphic>()), nullptr);
    for (int32_t i = 0; i < 3; ++i)
        frame = UIEventsFrame(gles);
    Ref<PointerEvent> pointer = New<PointerEvent>(Ref<EventSystem>());
    pointer->position = VeltoEngine::Vector2(8.0f, 8.0f);
    auto hitsOf = [&](BlockingKinds kinds)
    {
        cameraRaycaster->set_BlockingKinds(kinds);
        auto results = New<EventSystem::ResultList>();
        cameraRaycaster->Raycast(pointer, results);
        return results->Count();
    };
    EXPECT_EQ(hitsOf(BlockingKinds::None), 1) << "the graphic under the pointer";
    Ref<PhysicsQueryTable> physics = PhysicsQueryTable::get_Instance();
    const PhysicsQueryTable::Raycast3D kept = physics->raycast3D;
    physics->raycast3D = &UIEventsNearCollider;
    EXPECT_EQ(hitsOf(BlockingKinds::Colliders3D), 0);
    EXPECT_EQ(hitsOf(BlockingKinds::Colliders2D), 1);
    physics->raycast3D = kept;
}
} // namespace
} // namespace UIEventsGpuTests
