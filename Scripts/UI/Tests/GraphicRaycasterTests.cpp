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
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/UI/EventSystem/PhysicsQueryTable.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/Tests/UIEventProbes.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Canvas.h"

namespace UITests
{
// The default quad.
class UIRaycastQuad : public VeltoEngine::UI::Graphic
{
};

namespace
{
using namespace VeltoEngine::UI;
using VeltoEngine::Vector2;

void DescribeRaycastTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIRaycastQuad>("UITests", "UIRaycastQuad",
                             [](ambrel::ClassBuilder<UIRaycastQuad>& c) { c.Parent<Graphic>(); });
}
const bool s_RaycastTestClasses = AddUITestClasses(&DescribeRaycastTestClasses);

class UIGraphicRaycasterTest : public UIWorldTest
{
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

    void TearDown() override
    {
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
