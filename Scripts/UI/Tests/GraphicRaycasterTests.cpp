// The graphic raycaster on an overlay canvas of 400 × 300 covering the
// screen: which graphics it hits, in what order, and the viewport edge.
#include <gtest/gtest.h>

#include <gc/gc.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/objects/Tests/AllocationCallCounter.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/PhysicsQueryTable.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/UI/Tests/UIEventProbes.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Canvas.h"

namespace UITests
{
// The default quad.
class UIRaycastQuad : public VeltoEngine::UI::Graphic
{
};

// What the probes below do when called: move a transform to a place, destroy
// a game object (in the engine's order) and raycast at a point, and what that
// raycast found.
struct UIRaycastProbeWork
{
    Transform* moveTarget = nullptr;
    Vector3f moveTo;
    GameObject* destroyTarget = nullptr;
    Ref<VeltoEngine::UI::GraphicRaycaster> raycaster;
    Ref<VeltoEngine::UI::EventSystem> system;
    VeltoEngine::Vector2 raycastAt;
    std::vector<std::string> found;
    int32_t calls = 0;
};
inline UIRaycastProbeWork s_ProbeWork; // static storage: the collector scans it

void DoUIRaycastProbeWork()
{
    UIRaycastProbeWork& work = s_ProbeWork;
    ++work.calls;
    if (work.moveTarget != nullptr)
        work.moveTarget->SetLocalPosition(work.moveTo);
    if (work.destroyTarget != nullptr)
    {
        GameObject* doomed = work.destroyTarget;
        work.destroyTarget = nullptr;
        DestroyScriptTestObject(doomed);
    }
    if (work.raycaster.GetObject() != nullptr)
    {
        Ref<VeltoEngine::UI::PointerEvent> pointer = New<VeltoEngine::UI::PointerEvent>(work.system);
        pointer->position = work.raycastAt;
        auto results = New<VeltoEngine::UI::EventSystem::ResultList>();
        work.raycaster->Raycast(pointer, results);
        for (int32_t i = 0; i < results->Count(); ++i)
            work.found.push_back((*results)[i].m_GameObject->get_name()->ToUtf8());
    }
}

// A raycast filter that does the work each time it is asked, and accepts.
class UIRaycastWorkFilter : public VeltoEngine::MonoBehaviour, public VeltoEngine::IRaycastFilter
{
public:
    bool AcceptsRaycastAt(VeltoEngine::Vector2, Ref<VeltoEngine::Camera>) override
    {
        DoUIRaycastProbeWork();
        return true;
    }
};

// Does the work when the pointer enters its object.
class UIWorkOnEnter : public VeltoEngine::MonoBehaviour, public VeltoEngine::UI::IPointerEnterReceiver
{
public:
    void OnPointerEnter(Ref<VeltoEngine::UI::PointerEvent>) override { DoUIRaycastProbeWork(); }
};

// Does the work when its rectangle changes, inside the change's message.
class UIWorkOnResize : public VeltoEngine::UI::UIComponentBase
{
public:
    void OnRectTransformDimensionsChange() override { DoUIRaycastProbeWork(); }
};

namespace
{
using namespace VeltoEngine::UI;
using VeltoEngine::Vector2;

void DescribeRaycastTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIRaycastQuad>("UITests", "UIRaycastQuad",
                             [](ambrel::ClassBuilder<UIRaycastQuad>& c) { c.Parent<Graphic>(); });
    image.Add<UIRaycastWorkFilter>("UITests", "UIRaycastWorkFilter",
                                   [](ambrel::ClassBuilder<UIRaycastWorkFilter>& c) {
                                       c.Parent<VeltoEngine::MonoBehaviour>().Implements<VeltoEngine::IRaycastFilter>();
                                   });
    image.Add<UIWorkOnEnter>("UITests", "UIWorkOnEnter",
                             [](ambrel::ClassBuilder<UIWorkOnEnter>& c)
                             { c.Parent<VeltoEngine::MonoBehaviour>().Implements<IPointerEnterReceiver>(); });
    image.Add<UIWorkOnResize>("UITests", "UIWorkOnResize",
                              [](ambrel::ClassBuilder<UIWorkOnResize>& c) { c.Parent<UIComponentBase>(); });
}
const bool s_RaycastTestClasses = AddUITestClasses(&DescribeRaycastTestClasses);

class UIGraphicRaycasterTest : public UIWorldTest
{
public:
    // An empty 1 × 1 rectangle object under the parent.
    GameObject* NewFiller(GameObject* parent) { return NewRectObject("filler", parent, 1.0f, 1.0f); }

protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        if (ScreenManagerInstance() == nullptr)
            CreateScreenManager();
        GetScreenState().width = 400;
        GetScreenState().height = 300;
        m_SystemObject = NewObject("system");
        system = Add<EventSystem>(*m_SystemObject);
        canvasRoot = NewRectObject("canvas", nullptr, 400.0f, 300.0f);
        canvas = NewTestObject<UI::Canvas>();
        canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
        canvasRoot->AddComponentInternal(canvas);
        canvas->OnLoaded(0);
        raycaster = Add<GraphicRaycaster>(*canvasRoot);
    }
    Ref<UIRaycastQuad> NewQuad(const char* name, float x, float y, float width, float height)
    {
        GameObject* gameObject = NewRectObject(name, canvasRoot, width, height);
        gameObject->GetTransform()->SetLocalPosition(Vector3f(x, y, 0.0f));
        auto* renderer = NewTestObject<UI::CanvasRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        return Add<UIRaycastQuad>(*gameObject);
    }
    // The canvas places its graphics (their depths) unless told not to, then
    // the hits at the point, as "name@index".
    std::vector<std::string> HitsAt(float x, float y, bool place = true)
    {
        if (place)
        {
            VeltoEngine::Canvas::ForceWillRenderCanvases();
            canvas->RebuildElementList();
        }
        Ref<PointerEvent> pointer = New<PointerEvent>(system);
        pointer->position = Vector2(x, y);
        auto results = New<EventSystem::ResultList>();
        raycaster->Raycast(pointer, results);
        std::vector<std::string> names;
        for (int32_t i = 0; i < results->Count(); ++i)
        {
            const RaycastResult& hit = (*results)[i];
            EXPECT_EQ(hit.Distance, 0.0f) << "overlay hits lie at distance 0";
            names.push_back(hit.m_GameObject->get_name()->ToUtf8() + "@" +
                            std::to_string(static_cast<int32_t>(hit.Index)));
        }
        return names;
    }

    static Transform* TransformOf(Ref<VeltoEngine::Component> component)
    {
        return static_cast<::GameObject*>(static_cast<::Object*>(component->get_gameObject()->NativePointer()))
            ->GetTransform();
    }

    void TearDown() override
    {
        s_ProbeWork = UIRaycastProbeWork();
        s_RaycastSystem = nullptr;
        s_Raycaster = nullptr;
        UIWorldTest::TearDown();
    }

    // Where the collector scans.
    static inline Ref<EventSystem> s_RaycastSystem;
    static inline Ref<GraphicRaycaster> s_Raycaster;
    Ref<EventSystem>& system = s_RaycastSystem;
    GameObject* m_SystemObject = nullptr;
    GameObject* canvasRoot = nullptr;
    UI::Canvas* canvas = nullptr;
    Ref<GraphicRaycaster>& raycaster = s_Raycaster;
};

TEST_F(UIGraphicRaycasterTest, OverlappingGraphicsComeDeepestFirstAndOnlyThoseThatTakeRaycasts)
{
    NewQuad("under", 0.0f, 0.0f, 200.0f, 200.0f);
    Ref<UIRaycastQuad> over = NewQuad("over", 50.0f, 50.0f, 100.0f, 100.0f);
    EXPECT_EQ(HitsAt(100.0f, 100.0f), (std::vector<std::string>{"over@0", "under@1"}));
    EXPECT_EQ(HitsAt(20.0f, 20.0f), (std::vector<std::string>{"under@0"}));
    over->set_AcceptsRaycasts(false);
    EXPECT_EQ(HitsAt(100.0f, 100.0f), (std::vector<std::string>{"under@0"}));
    // A graphic the canvas has not placed yet has depth -1: never hit.
    Ref<UIRaycastQuad> late = NewQuad("late", 50.0f, 50.0f, 100.0f, 100.0f);
    EXPECT_EQ(late->get_Depth(), -1);
    EXPECT_EQ(HitsAt(100.0f, 100.0f, false), (std::vector<std::string>{"under@0"}));
    EXPECT_EQ(HitsAt(100.0f, 100.0f), (std::vector<std::string>{"late@0", "under@1"}));
}

// The rectangles' corners are kept between raycasts: what a raycast finds
// follows moves of the graphic and of the canvas after the first one, and a
// culled renderer is never hit.
TEST_F(UIGraphicRaycasterTest, HitsFollowTheGraphicAndTheCanvasAfterAFirstRaycast)
{
    Ref<UIRaycastQuad> quad = NewQuad("quad", 10.0f, 10.0f, 40.0f, 20.0f);
    Transform* quadTransform =
        static_cast<::GameObject*>(static_cast<::Object*>(quad->get_gameObject()->NativePointer()))->GetTransform();
    const std::vector<std::string> hit{"quad@0"};
    EXPECT_EQ(HitsAt(20.0f, 20.0f), hit);
    quadTransform->SetLocalPosition(Vector3f(100.0f, 100.0f, 0.0f));
    EXPECT_TRUE(HitsAt(20.0f, 20.0f).empty());
    EXPECT_EQ(HitsAt(110.0f, 110.0f), hit);
    // The canvas scaled by 2 about its pivot at the origin: the quad now
    // covers x 200 … 280, y 200 … 240.
    canvasRoot->GetTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    EXPECT_TRUE(HitsAt(110.0f, 110.0f).empty());
    EXPECT_EQ(HitsAt(210.0f, 210.0f), hit);
    quad->get_CanvasRenderer()->set_cull(true);
    EXPECT_TRUE(HitsAt(210.0f, 210.0f).empty());
    quad->get_CanvasRenderer()->set_cull(false);
    EXPECT_EQ(HitsAt(210.0f, 210.0f), hit);
}

// Between raycasts the canvas keeps its graphics' bounds: every change that
// can move a graphic must reach the next raycast. The quad (40 × 20, pivot
// at its lower left) sits at (10, 10) in a group at (200, 150), so it covers
// x 210 … 250, y 160 … 180; after each change the old point (220, 170)
// misses and the case's point, when there is one, hits.
TEST_F(UIGraphicRaycasterTest, HitsFollowEveryChangeOfAGraphicAfterItsBoundsAreKept)
{
    struct Parts
    {
        UIGraphicRaycasterTest* test;
        GameObject* group;
        GameObject* other;
        UI::RectTransform* quad;
        Ref<UIRaycastQuad> graphic;
        Transform* canvas;
    };
    struct Change
    {
        const char* name;
        void (*apply)(Parts& parts);
        bool hits; // somewhere: at (x, y)
        float x, y;
    };
    // cos 45° and sin 45°: a quarter turn's quaternion parts.
    static constexpr float kHalf = 0.70710678f;
    const Change changes[] = {
        {"MoveTheGraphic", [](Parts& p) { p.quad->SetLocalPosition(Vector3f(100.0f, 100.0f, 0.0f)); }, true, 310.0f,
         260.0f},
        {"MoveTheGroup", [](Parts& p) { p.group->GetTransform()->SetLocalPosition(Vector3f(100.0f, 50.0f, 0.0f)); },
         true, 120.0f, 70.0f},
        // x 205 … 225, y 155 … 165.
        {"ScaleTheGroup", [](Parts& p) { p.group->GetTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 1.0f)); }, true,
         207.0f, 157.0f},
        // A half turn about z: x 150 … 190, y 120 … 140.
        {"TurnTheGroup",
         [](Parts& p) { p.group->GetTransform()->SetLocalRotation(Quaternionf(0.0f, 0.0f, 1.0f, 0.0f)); }, true, 170.0f,
         130.0f},
        // A quarter turn of the quad about its pivot: x 190 … 210, y 160 … 200.
        {"TurnTheGraphic", [](Parts& p) { p.quad->SetLocalRotation(Quaternionf(0.0f, 0.0f, kHalf, kHalf)); }, true,
         200.0f, 190.0f},
        // Local values kept below the other group at (300, 0).
        {"ReparentTheGraphic", [](Parts& p) { p.quad->SetParent(p.other->GetTransform(), 0); }, true, 320.0f, 20.0f},
        // Many new objects in the hierarchy move it into a larger tree, where
        // the quad then moves.
        {"GrowTheHierarchyThenMove",
         [](Parts& p)
         {
             for (int32_t i = 0; i < 64; ++i)
                 p.test->NewFiller(p.group);
             p.quad->SetLocalPosition(Vector3f(100.0f, 100.0f, 0.0f));
         },
         true, 310.0f, 260.0f},
        // x 210 … 310, y 160 … 165, the transform staying put.
        {"ResizeTheGraphic", [](Parts& p) { p.quad->SetSizeDelta(Vector2f(100.0f, 5.0f)); }, true, 300.0f, 162.0f},
        // The canvas scaled by 0.5 about its origin: x 105 … 125, y 80 … 90.
        {"ScaleTheCanvas", [](Parts& p) { p.canvas->SetLocalScale(Vector3f(0.5f, 0.5f, 1.0f)); }, true, 110.0f, 85.0f},
        {"DisableTheGraphic", [](Parts& p) { p.graphic->set_enabled(false); }, false, 0.0f, 0.0f},
        {"DeactivateTheGroup", [](Parts& p) { p.group->SetActive(false); }, false, 0.0f, 0.0f},
        // In the engine's order: deactivation, then the objects.
        {"DestroyTheGraphic", [](Parts& p) { DestroyScriptTestObject(p.quad->GetGameObject()); }, false, 0.0f, 0.0f},
    };
    const std::vector<std::string> hit{"quad@0"};
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        Parts parts;
        parts.test = this;
        parts.canvas = canvasRoot->GetTransform();
        parts.group = NewRectObject("group", canvasRoot, 1.0f, 1.0f);
        parts.group->GetTransform()->SetLocalPosition(Vector3f(200.0f, 150.0f, 0.0f));
        parts.other = NewRectObject("other", canvasRoot, 1.0f, 1.0f);
        parts.other->GetTransform()->SetLocalPosition(Vector3f(300.0f, 0.0f, 0.0f));
        parts.graphic = NewQuad("quad", 10.0f, 10.0f, 40.0f, 20.0f);
        parts.quad = static_cast<UI::RectTransform*>(TransformOf(parts.graphic));
        parts.quad->SetParent(parts.group->GetTransform(), kTransformWorldPositionStays);
        parts.quad->SetLocalPosition(Vector3f(10.0f, 10.0f, 0.0f));
        ASSERT_EQ(HitsAt(220.0f, 170.0f), hit);
        if (change.hits)
        {
            ASSERT_TRUE(HitsAt(change.x, change.y).empty());
        }
        change.apply(parts);
        EXPECT_TRUE(HitsAt(220.0f, 170.0f).empty());
        if (change.hits)
        {
            EXPECT_EQ(HitsAt(change.x, change.y), hit);
            // Asked again with nothing changed, the kept bounds answer the same.
            EXPECT_EQ(HitsAt(change.x, change.y), hit);
        }
        parts.canvas->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
        // Out of the way of the next case (the fixture destroys them).
        parts.group->SetActive(false);
        parts.other->SetActive(false);
    }
}

// A hit test's filters run during the walk over the canvas's graphics: what
// they move or destroy is seen by the rest of that walk; so are the changes an event
// handler makes, by the next raycast, and a rectangle's change, by a raycast
// made from inside its change message.
TEST_F(UIGraphicRaycasterTest, RaycastsSeeChangesMadeFromTheirCallbacksAndFromHandlers)
{
    // "second" is listed after "first", whose filter moves it under the
    // point: the walk must still find it there.
    Ref<UIRaycastQuad> first = NewQuad("first", 0.0f, 0.0f, 100.0f, 100.0f);
    Ref<UIRaycastQuad> second = NewQuad("second", 300.0f, 200.0f, 50.0f, 50.0f);
    EXPECT_EQ(HitsAt(50.0f, 50.0f), (std::vector<std::string>{"first@0"}));
    Add<UIRaycastWorkFilter>(
        *static_cast<::GameObject*>(static_cast<::Object*>(first->get_gameObject()->NativePointer())));
    s_ProbeWork.moveTarget = TransformOf(second);
    s_ProbeWork.moveTo = Vector3f(40.0f, 40.0f, 0.0f);
    EXPECT_EQ(HitsAt(50.0f, 50.0f), (std::vector<std::string>{"second@0", "first@1"}));
    EXPECT_EQ(s_ProbeWork.calls, 1);
    EXPECT_EQ(HitsAt(320.0f, 220.0f).size(), 0u) << "moved away from its first place";

    // The filter destroys "second" while the walk is on "first".
    s_ProbeWork.moveTarget = nullptr;
    s_ProbeWork.destroyTarget =
        static_cast<::GameObject*>(static_cast<::Object*>(second->get_gameObject()->NativePointer()));
    EXPECT_EQ(HitsAt(50.0f, 50.0f), (std::vector<std::string>{"first@0"}));
    EXPECT_TRUE(VeltoEngine::Object::AreEqual(second, nullptr));
    EXPECT_EQ(s_ProbeWork.calls, 2);

    // The pointer entering "third" moves "fourth" under the next point.
    Ref<UIRaycastQuad> third = NewQuad("third", 200.0f, 0.0f, 50.0f, 50.0f);
    Ref<UIRaycastQuad> fourth = NewQuad("fourth", 300.0f, 200.0f, 50.0f, 50.0f);
    EXPECT_EQ(HitsAt(220.0f, 20.0f), (std::vector<std::string>{"third@0"}));
    EXPECT_TRUE(HitsAt(320.0f, 120.0f).empty());
    GameObject* thirdObject =
        static_cast<::GameObject*>(static_cast<::Object*>(third->get_gameObject()->NativePointer()));
    Add<UIWorkOnEnter>(*thirdObject);
    Ref<StandaloneInputModule> module = Add<StandaloneInputModule>(*m_SystemObject);
    s_ProbeWork.moveTarget = TransformOf(fourth);
    s_ProbeWork.moveTo = Vector3f(300.0f, 100.0f, 0.0f);
    module->HandleEnterExit(New<PointerEvent>(system), third->get_gameObject());
    EXPECT_EQ(s_ProbeWork.calls, 3);
    EXPECT_EQ(HitsAt(320.0f, 120.0f), (std::vector<std::string>{"fourth@0"}));

    // "fourth" grows to x 300 … 390: a raycast from inside its change message
    // finds it at the new width.
    s_ProbeWork.moveTarget = nullptr;
    s_ProbeWork.raycaster = raycaster;
    s_ProbeWork.system = system;
    s_ProbeWork.raycastAt = Vector2(380.0f, 120.0f);
    Add<UIWorkOnResize>(*static_cast<::GameObject*>(static_cast<::Object*>(fourth->get_gameObject()->NativePointer())));
    static_cast<UI::RectTransform*>(TransformOf(fourth))->SetSizeDelta(Vector2f(90.0f, 50.0f));
    EXPECT_EQ(s_ProbeWork.calls, 4);
    EXPECT_EQ(s_ProbeWork.found, (std::vector<std::string>{"fourth"}));
}

TEST_F(UIGraphicRaycasterTest, AGraphicFacingAwayIsSkippedUnlessReversedOnesCount)
{
    Ref<UIRaycastQuad> quad = NewQuad("quad", 100.0f, 100.0f, 100.0f, 100.0f);
    // Turned 180° about y, the rectangle spans x 0 … 100 on the screen.
    static_cast<::GameObject*>(static_cast<::Object*>(quad->get_gameObject()->NativePointer()))
        ->GetTransform()
        ->SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(HitsAt(50.0f, 150.0f).empty());
    raycaster->set_IgnoreReversed(false);
    EXPECT_EQ(HitsAt(50.0f, 150.0f), (std::vector<std::string>{"quad@0"}));
}

TEST_F(UIGraphicRaycasterTest, ThePointerMayLieOnTheViewportEdgeButNotBeyond)
{
    NewQuad("edge", 380.0f, 0.0f, 40.0f, 100.0f); // reaches past the screen
    EXPECT_EQ(HitsAt(400.0f, 50.0f), (std::vector<std::string>{"edge@0"}));
    // Display positions are whole pixels: one more is past the edge.
    EXPECT_TRUE(HitsAt(401.0f, 50.0f).empty());
    EXPECT_TRUE(HitsAt(390.0f, -1.0f).empty());
}
bool s_BlockerAsked = false;
bool UIBlockEverything(VeltoEngine::Ray, VeltoEngine::RaycastHit& hit, float, int32_t)
{
    s_BlockerAsked = true;
    hit.m_Distance = 0.0f;
    return true;
}

TEST_F(UIGraphicRaycasterTest, AnOverlayCanvasNeverAsksForBlockingColliders)
{
    NewQuad("quad", 0.0f, 0.0f, 100.0f, 100.0f);
    Ref<PhysicsQueryTable> physics = PhysicsQueryTable::get_Instance();
    const PhysicsQueryTable::Raycast3D kept = physics->raycast3D;
    physics->raycast3D = &UIBlockEverything;
    s_BlockerAsked = false;
    raycaster->set_BlockingKinds(BlockingKinds::AllColliders);
    EXPECT_EQ(HitsAt(50.0f, 50.0f), (std::vector<std::string>{"quad@0"}));
    EXPECT_FALSE(s_BlockerAsked);
    physics->raycast3D = kept;
}

std::string Text(Vector2 value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g,%g", value.x, value.y);
    return text;
}

// With the cursor locked the mouse pointer sits at (-1, -1) without moving
// and hovers nothing, whatever the mouse does; unlocking finds the quad
// again, and locking over it exits it.
TEST_F(UIGraphicRaycasterTest, ALockedCursorReportsNoPositionNoMovementAndNoHover)
{
    Ref<UIRaycastQuad> quad = NewQuad("quad", 100.0f, 100.0f, 100.0f, 100.0f);
    Add<UIEventProbe>(*static_cast<::GameObject*>(static_cast<::Object*>(quad->get_gameObject()->NativePointer())));
    EXPECT_EQ(HitsAt(100.0f, 100.0f), (std::vector<std::string>{"quad@0"}));
    Ref<UIScriptedInput> input = Add<UIScriptedInput>(*NewObject("input"));
    Ref<StandaloneInputModule> module = Add<StandaloneInputModule>(*m_SystemObject);
    module->set_InputOverride(input);
    module->set_forceModuleActive(true);
    input->mousePosition = Vector2(100.0f, 100.0f);
    SetUICursorLockState(1);
    RunUIFrame(); // the module switch
    for (const Vector2 mouse : {Vector2(100.0f, 100.0f), Vector2(120.0f, 110.0f)})
    {
        input->NextFrame();
        input->mousePosition = mouse;
        RunUIFrame();
        Ref<PointerEvent> pointer = module->LastPointer(-1);
        ASSERT_NE(pointer.GetObject(), nullptr);
        EXPECT_EQ(Text(pointer->position), "-1,-1");
        EXPECT_EQ(Text(pointer->delta), "0,0");
        EXPECT_EQ(pointer->enteredObject.GetObject(), nullptr);
        EXPECT_EQ(pointer->hoverChain->Count(), 0);
    }
    EXPECT_TRUE(UICalls().empty());

    SetUICursorLockState(0);
    input->NextFrame();
    RunUIFrame();
    Ref<PointerEvent> pointer = module->LastPointer(-1);
    EXPECT_EQ(Text(pointer->position), "120,110");
    EXPECT_EQ(Text(pointer->delta), "121,111"); // from (-1, -1)
    EXPECT_EQ(pointer->enteredObject.GetObject(), quad->get_gameObject().GetObject());
    EXPECT_EQ(UICalls(), (std::vector<std::string>{"quad:enter"}));

    SetUICursorLockState(1);
    input->NextFrame();
    RunUIFrame();
    EXPECT_EQ(pointer->enteredObject.GetObject(), nullptr);
    EXPECT_EQ(UICalls(), (std::vector<std::string>{"quad:enter", "quad:exit"}));
}

// Pointer moves and clicks over 50 graphics, once warm, allocate nothing:
// no script bytes, and no engine-side allocation call either (the natives'
// component searches of the filter walk, the canvas frame's root walks).
TEST_F(UIGraphicRaycasterTest, MovesAndClicksOverFiftyGraphicsAllocateNothing)
{
    Ref<UIScriptedInput> input = Add<UIScriptedInput>(*NewObject("input"));
    auto frames = [&](bool drive)
    {
        for (int32_t i = 0; i < 100; ++i)
        {
            if (drive)
            {
                input->NextFrame();
                input->mousePosition = Vector2(20.0f + 40.0f * (i % 4), 20.0f + 30.0f * (i % 3));
                input->mouseDown = i % 10 == 0 ? 1 : 0;
                input->mouseUp = i % 10 == 1 ? 1 : 0;
            }
            RunUIFrame();
        }
    };
    for (int32_t i = 0; i < 50; ++i)
        NewQuad("quad", 40.0f * (i % 10), 30.0f * (i / 10), 36.0f, 26.0f);
    EXPECT_EQ(HitsAt(140.0f, 20.0f).size(), 1u); // places the graphics
    Ref<StandaloneInputModule> module = Add<StandaloneInputModule>(*m_SystemObject);
    module->set_InputOverride(input);
    module->set_forceModuleActive(true);
    frames(true); // warm: pointer records, pooled lists, the module switch
    const size_t scriptBytes = GC_get_total_bytes();
    const uint64_t engineCalls = AllocationCallsOnThisThread();
    frames(true);
    EXPECT_EQ(GC_get_total_bytes(), scriptBytes);
    EXPECT_EQ(AllocationCallsOnThisThread() - engineCalls, 0u);
    EXPECT_NE(module->LastPointer(-1)->currentRaycast.m_GameObject.GetObject(), nullptr) << "the pointer hit quads";
}
} // namespace
} // namespace UITests
