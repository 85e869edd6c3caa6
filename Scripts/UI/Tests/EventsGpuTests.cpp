// Taps on a button and a toggle in the started player (fake clock): an event
// system with the standalone input module, an overlay canvas with a graphic
// raycaster, a button over a white quad and a toggle with a white mark, all
// made in code. The touch goes through the
// platform's touch table as the shell hands touches over; the player loop
// runs the event system, and the canvas overlay pass draws on the GLES
// device (Mesa's surfaceless EGL), read back after each frame. In the same
// player, the physics raycaster and a camera canvas's blocking meet real
// colliders of the physics module.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/platform/TouchTable.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/UI/Controls/Button.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/PhysicsQueryTable.h"
#include "Scripts/UI/EventSystem/PhysicsRaycaster.h"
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

// The physics module's answer, turned round: the raycaster orders hits itself.
VeltoEngine::UI::PhysicsQueryTable::RaycastAll3D s_UIEventsRealRaycastAll = nullptr;
Ref<Array<VeltoEngine::RaycastHit>> UIEventsReversedRaycastAll(VeltoEngine::Ray ray, float distance, int32_t mask)
{
    Ref<Array<VeltoEngine::RaycastHit>> hits = s_UIEventsRealRaycastAll(ray, distance, mask);
    if (hits.GetObject() != nullptr)
        std::reverse(hits->begin(), hits->begin() + hits->Count());
    return hits;
}

// The player starts once a process; each case switches off what it made.
class UIEventsGpuTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Gles = new GlesTestContext();
        s_Started = StartUIGpuPlayer(*s_Gles, kUIEventsFrameSize, &DescribeUIEventsGpuClasses) && UIGpuAddEventSystem();
        TouchTable::SetViewTouchProcessing(&g_UIEventsView, 2);
    }
    void SetUp() override { ASSERT_TRUE(s_Started); }
    void TearDown() override
    {
        for (GameObject* made : m_Made)
            made->SetActive(false);
    }

    // A plain active object at the position, switched off after the case.
    GameObject* NewObject(const char* name, const Vector3f& position)
    {
        auto* gameObject = UIGpuNew<GameObject>();
        gameObject->SetName(name);
        gameObject->AddComponentInternal(UIGpuNew<Transform>());
        gameObject->SetActive(true);
        gameObject->GetTransform()->SetPosition(position);
        m_Made.push_back(gameObject);
        return gameObject;
    }
    // A box collider of the physics module, of the size at the position.
    GameObject* NewBox(const char* name, const Vector3f& position, const Vector3f& size)
    {
        GameObject* gameObject = NewObject(name, position);
        auto* box = UIGpuNew<BoxCollider>();
        box->SetSize(size);
        gameObject->AddComponentInternal(box);
        return gameObject;
    }
    static std::string NameOf(const VeltoEngine::UI::RaycastResult& result)
    {
        return result.m_GameObject->get_name()->ToUtf8();
    }

    // Kept for the process, as the started player is.
    static inline GlesTestContext* s_Gles = nullptr;
    static inline bool s_Started = false;
    std::vector<GameObject*> m_Made;
};

TEST_F(UIEventsGpuTest, ATapPressesTheButtonTintsItAndClicksOnceAndATapOnTheToggleShowsItsMark)
{
    using namespace VeltoEngine::UI;
    GlesTestContext& gles = *s_Gles;
    UI::Canvas* canvas = nullptr;
    GameObject* canvasObject = UIGpuOverlayCanvas(kUIEventsFrameSize, &canvas);
    ASSERT_NE(canvasObject, nullptr);
    m_Made.push_back(canvasObject);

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
}

// The physics raycaster on the camera casts the pointer's ray against the
// physics module's colliders: every collider on the ray, nearest first, its
// index following the list's length (whatever order the query answers in),
// none of a layer the mask leaves out.
TEST_F(UIEventsGpuTest, ThePhysicsRaycasterFindsTheCollidersOnThePointersRayNearestFirst)
{
    using namespace VeltoEngine::UI;
    // The camera looks along +z from the origin; the screen's centre is on its axis.
    GameObject* far = NewBox("far", Vector3f(0.0f, 0.0f, 20.0f), Vector3f(2.0f, 2.0f, 2.0f));
    NewBox("near", Vector3f(0.0f, 0.0f, 10.0f), Vector3f(2.0f, 2.0f, 2.0f));
    NewBox("aside", Vector3f(30.0f, 0.0f, 10.0f), Vector3f(2.0f, 2.0f, 2.0f));
    GameObject& cameraObject = *UIGpuCamera()->GetGameObject();
    ::MonoBehaviour* behaviour = UIGpuAddScript(cameraObject, ambrel::ClassOf<PhysicsRaycaster>());
    ASSERT_NE(behaviour, nullptr);
    Ref<PhysicsRaycaster> raycaster = Ref<PhysicsRaycaster>::FromObject(behaviour->GetInstance());
    UIEventsFrame(*s_Gles);

    Ref<PointerEvent> pointer = New<PointerEvent>(Ref<EventSystem>());
    pointer->position = VeltoEngine::Vector2(32.0f, 32.0f);
    auto results = New<EventSystem::ResultList>();
    results->Add(RaycastResult{}); // an earlier raycaster's hit
    raycaster->Raycast(pointer, results);
    ASSERT_EQ(results->Count(), 3);
    // Distances run from the ray's origin on the near plane.
    const float nearPlane = UIGpuCamera()->GetNearClipPlane();
    EXPECT_EQ(NameOf((*results)[1]), "near");
    EXPECT_NEAR((*results)[1].Distance, 9.0f - nearPlane, 1e-3f);
    EXPECT_NEAR((*results)[1].WorldPosition.z, 9.0f, 1e-3f);
    EXPECT_NEAR((*results)[1].WorldNormal.z, -1.0f, 1e-3f);
    EXPECT_EQ((*results)[1].Index, 1.0f);
    EXPECT_EQ(NameOf((*results)[2]), "far");
    EXPECT_NEAR((*results)[2].Distance, 19.0f - nearPlane, 1e-3f);
    EXPECT_EQ((*results)[2].Index, 2.0f);
    EXPECT_EQ((*results)[2].Module.Get(), static_cast<RaycasterBase*>(raycaster.Get()));

    // The same when the query answers farthest first.
    Ref<PhysicsQueryTable> physics = PhysicsQueryTable::get_Instance();
    s_UIEventsRealRaycastAll = physics->raycastAll3D;
    physics->raycastAll3D = &UIEventsReversedRaycastAll;
    results->Clear();
    raycaster->Raycast(pointer, results);
    physics->raycastAll3D = s_UIEventsRealRaycastAll;
    ASSERT_EQ(results->Count(), 2);
    EXPECT_EQ(NameOf((*results)[0]), "near");
    EXPECT_EQ(NameOf((*results)[1]), "far");

    far->SetLayer(8);
    raycaster->set_EventMask(~(1 << 8));
    results->Clear();
    raycaster->Raycast(pointer, results);
    ASSERT_EQ(results->Count(), 1);
    EXPECT_EQ(NameOf((*results)[0]), "near");
    behaviour->SetEnabled(false);
}

// A screen-space camera canvas 100 units in front of the camera: its graphic
// is hit at the plane's distance; a collider of the physics module nearer
// than the plane hides it from the 3-D blocking, not from the 2-D one (this
// scripting interface has no 2-D physics); one beyond the plane hides
// nothing; a graphic turned away from the camera counts only when reversed
// graphics do.
TEST_F(UIEventsGpuTest, ACameraCanvasIsHitAtItsPlaneBehindNoNearerCollider)
{
    using namespace VeltoEngine::UI;
    GameObject* cameraCanvasObject =
        UIGpuRectObject("camera canvas", nullptr, 0.0f, 0.0f, kUIEventsFrameSize, kUIEventsFrameSize);
    m_Made.push_back(cameraCanvasObject);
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
    // Over the screen's centre, where the camera's ray runs along its axis.
    GameObject* target = UIGpuRectObject("target", cameraCanvasObject->GetTransform(), 24.0f, 24.0f, 16.0f, 16.0f);
    auto* targetRenderer = UIGpuNew<UI::CanvasRenderer>();
    target->AddComponentInternal(targetRenderer);
    targetRenderer->OnLoaded(0);
    ASSERT_NE(UIGpuAddScript(*target, ambrel::ClassOf<UIEventsQuadGraphic>()), nullptr);
    GameObject* wall = NewBox("wall", Vector3f(0.0f, 0.0f, 2.0f), Vector3f(10.0f, 10.0f, 0.2f));
    for (int32_t i = 0; i < 3; ++i)
        UIEventsFrame(*s_Gles);

    Ref<PointerEvent> pointer = New<PointerEvent>(Ref<EventSystem>());
    pointer->position = VeltoEngine::Vector2(32.0f, 32.0f);
    auto results = New<EventSystem::ResultList>();
    auto hitsOf = [&](BlockingKinds kinds)
    {
        cameraRaycaster->set_BlockingKinds(kinds);
        results->Clear();
        results->Add(RaycastResult{}); // an earlier raycaster's hit
        cameraRaycaster->Raycast(pointer, results);
        return results->Count() - 1;
    };
    ASSERT_EQ(hitsOf(BlockingKinds::None), 1) << "the graphic under the pointer";
    EXPECT_EQ(NameOf((*results)[1]), "target");
    EXPECT_NEAR((*results)[1].Distance, 100.0f - UIGpuCamera()->GetNearClipPlane(), 1e-2f) << "from the near plane";
    EXPECT_EQ((*results)[1].Index, 1.0f);
    EXPECT_EQ(hitsOf(BlockingKinds::Colliders3D), 0) << "the wall 2 units away";
    EXPECT_EQ(hitsOf(BlockingKinds::AllColliders), 0);
    EXPECT_EQ(hitsOf(BlockingKinds::Colliders2D), 1);
    wall->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, 150.0f));
    UIEventsFrame(*s_Gles);
    EXPECT_EQ(hitsOf(BlockingKinds::Colliders3D), 1) << "the wall beyond the plane";

    // Turned 180° about y, the rectangle spans x 8 … 24 on the screen.
    target->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    UIEventsFrame(*s_Gles);
    pointer->position = VeltoEngine::Vector2(16.0f, 32.0f);
    EXPECT_EQ(hitsOf(BlockingKinds::None), 0) << "facing away";
    cameraRaycaster->set_IgnoreReversed(false);
    ASSERT_EQ(hitsOf(BlockingKinds::None), 1);
    EXPECT_GT((*results)[1].Distance, 100.0f) << "off the axis the ray runs longer to the plane";
}
} // namespace
} // namespace UIEventsGpuTests
