// Event dispatch, the event system, the pointer module base and the
// standalone input module, driven through a scripted input source and a
// raycaster that answers configured rectangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Scripts/UI/Controls/EventTrigger.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/PhysicsQueryTable.h"
#include "Scripts/UI/EventSystem/PhysicsRaycaster.h"
#include "Scripts/UI/EventSystem/StandaloneInputModule.h"
#include "Scripts/UI/EventSystem/TouchInputModule.h"
#include "Scripts/UI/Tests/UIEventProbes.h"
#include "Scripts/VeltoEngine/Camera.h"

namespace UITests
{
namespace
{
// The two tests that order hits by camera depth create ::Camera objects, so the class's
// registration function is handed over here, with the program's other statics, rather than inside
// a test.
const TestClassRegistration s_EventTestCameraClass(&::Camera::RegisterClass);

using VeltoEngine::Rect;
using VeltoEngine::Vector2;
using CallList = std::vector<std::string>;

// The calls that name one of the events, in order.
CallList OnlyEvents(const CallList& calls, std::initializer_list<const char*> events)
{
    CallList kept;
    // An event matches as the whole part after the colon, so "drag" keeps "parent:drag" but not
    // "parent:dragstart", and "a:click1" is kept for "click1" because the two characters before
    // that suffix are "a:". The strict size test comes first so that the index of the colon can't
    // fall below zero. A name listed twice would keep its calls twice.
    for (const std::string& call : calls)
        for (const char* event : events)
            if (call.size() > std::char_traits<char>::length(event) &&
                call.compare(call.size() - std::char_traits<char>::length(event), std::string::npos, event) == 0 &&
                call[call.size() - std::char_traits<char>::length(event) - 1] == ':')
                kept.push_back(call);
    return kept;
}

// Fixture for the tests below. Tests of the standalone module call StartStandalone first, then
// place rectangles with Target, set fields of the input and step with Frame. The others build just
// the objects they need and may leave the shared references empty.
class UIEventTest : public UIWorldTest
{
protected:
    // Tests build native objects, while dispatch and the event records take script references;
    // this crosses from one to the other through the object's wrapper.
    Ref<VeltoEngine::GameObject> ScriptObject(GameObject* gameObject)
    {
        return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(gameObject));
    }
    // The record belongs to no event system, which is enough where a test sends events directly.
    // Tests that gather raycasts build theirs with a system instead.
    Ref<PointerEvent> NewPointer() { return New<PointerEvent>(Ref<EventSystem>()); }

    // An event system with the standalone module reading a scripted source,
    // and a raycaster; one frame makes the module active.
    void StartStandalone()
    {
        GameObject* systemObject = NewObject("system");
        system = Add<EventSystem>(*systemObject);
        input = Add<UIScriptedInput>(*systemObject);
        module = Add<StandaloneInputModule>(*systemObject);
        // The override makes the module read the scripted source, and forcing it active spares the
        // tests an input whose sole purpose would be to wake the module.
        module->set_InputOverride(input);
        module->set_forceModuleActive(true);
        raycaster = Add<UIFakeRaycaster>(*NewObject("raycaster"));
        // The frame that switches a module in does not process it, so this one is spent on
        // activation and a test's first Frame is the first to handle input.
        RunUIFrame();
        // A fatal gtest assertion returns from the function it stands in, which therefore has to
        // return void; keep that when changing this helper.
        ASSERT_EQ(system->get_ActiveModule().Get(), static_cast<InputModuleBase*>(module.Get()));
        UICalls().clear();
    }
    // A frame with the input set, then the one-frame inputs cleared.
    void Frame()
    {
        // The order matters: the module has to read the input before it is cleared. Presses such
        // as mouseDown, mouseUp and PressNamed are set again for every use, while mousePosition,
        // mouseHeld and horizontal stay until a test changes them.
        RunUIFrame();
        input->NextFrame();
    }
    void Frames(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
            Frame();
    }
    // Creates an object and has the raycaster answer it inside the rectangle. The raycaster must
    // exist by then, through StartStandalone or by direct assignment. The object gets no receiver
    // here; the test adds one, or leaves the event to a parent.
    GameObject* Target(const char* name, Rect rect, GameObject* parent = nullptr)
    {
        GameObject* target = NewObject(name, parent);
        raycaster->AddTarget(ScriptObject(target), rect);
        return target;
    }

    void TearDown() override
    {
        // The record is static and outlives the fixture, so it is emptied by hand. This comes
        // before the base teardown so that the references are already gone when the base takes its
        // turn, and the next test starts with none.
        s_EventRig = EventRig{};
        UIWorldTest::TearDown();
    }

    // Script references live where the collector scans: a static record.
    struct EventRig
    {
        Ref<EventSystem> system;
        Ref<UIScriptedInput> input;
        Ref<StandaloneInputModule> module;
        Ref<UIFakeRaycaster> raycaster;
    };
    // One record serves all tests of this fixture, one after another. It is inline so that it can
    // be defined inside the class.
    static inline EventRig s_EventRig;
    // These members are aliases into the static record, not copies: assigning to system in a test
    // stores the reference where the collector finds it. A plain Ref member here would lose that.
    Ref<EventSystem>& system = s_EventRig.system;
    Ref<UIScriptedInput>& input = s_EventRig.input;
    Ref<StandaloneInputModule>& module = s_EventRig.module;
    Ref<UIFakeRaycaster>& raycaster = s_EventRig.raycaster;
};

// ---- Records ----

TEST_F(UIEventTest, ThePressedObjectKeepsItsPredecessorAndAResultOfADestroyedObjectIsInvalid)
{
    Ref<PointerEvent> pointer = NewPointer();
    Ref<VeltoEngine::GameObject> a = ScriptObject(NewObject("a"));
    Ref<VeltoEngine::GameObject> b = ScriptObject(NewObject("b"));
    pointer->set_PressedObject(a);
    pointer->set_PressedObject(a);
    EXPECT_EQ(pointer->lastPressedObject.GetObject(), nullptr) << "the same value changes nothing";
    // Setting null is a change too, so a moves into lastPressedObject.
    pointer->set_PressedObject(nullptr);
    EXPECT_EQ(pointer->lastPressedObject.Get(), a.Get()) << "released: a is the last pressed";
    // The predecessor is the value held just before, which was null, so the earlier a is forgotten
    // rather than kept.
    pointer->set_PressedObject(b);
    EXPECT_EQ(pointer->lastPressedObject.GetObject(), nullptr);
    EXPECT_EQ(pointer->EnterCamera().GetObject(), nullptr) << "no raycast, no camera";

    GameObject* doomed = NewObject("doomed");
    // Both the object and the module are filled in, so destroying the object is the one thing that
    // differs between the two validity checks.
    RaycastResult hit;
    hit.m_GameObject = ScriptObject(doomed);
    hit.Module = Add<UIFakeRaycaster>(*NewObject("raycaster"));
    EXPECT_TRUE(hit.IsValid());
    DestroyObject(doomed);
    EXPECT_FALSE(hit.IsValid());
    EXPECT_TRUE(hit.Describe().empty()) << "an invalid result reads empty";
}

// ---- Dispatch ----

TEST_F(UIEventTest, ReceiversRunInComponentOrderAndOneThatThrowsIsLoggedWithoutStoppingTheNext)
{
    GameObject* target = NewObject("a");
    // The probe that throws is added first, so the second call shows that the loop went on after
    // the exception. Two identical entries are expected because both probes sit on the object
    // named a, and the first notes its call before it raises.
    Add<UIEventProbe>(*target)->raiseOnDown = true;
    Add<UIEventProbe>(*target);
    EXPECT_TRUE(EventDispatch::Execute(ScriptObject(target), NewPointer(), EventDispatch::PointerDownCall()));
    EXPECT_EQ(UICalls(), (CallList{"a:down", "a:down"}));
    ASSERT_EQ(m_Log.Errors().size(), 1u);
    EXPECT_NE(m_Log.Errors()[0].find("probe failure"), std::string::npos);
}

TEST_F(UIEventTest, DisabledAndInactiveReceiversCountAsNoneAndTheSearchGoesUp)
{
    GameObject* parent = NewObject("parent");
    Add<UIEventProbe>(*parent);
    GameObject* child = NewObject("child", parent);
    // The disabled probe could receive the event by type, so the answer being the parent shows
    // that enabled state is checked during the search and not just at the call.
    Add<UIEventProbe>(*child)->set_enabled(false);
    EXPECT_EQ(InstanceIDOf(EventDispatch::ExecuteUpHierarchy(ScriptObject(child), NewPointer(),
                                                             EventDispatch::PointerDownCall())),
              parent->GetInstanceID());
    EXPECT_EQ(UICalls(), (CallList{"parent:down"}));

    // The inactive object's probe is itself enabled; the object's state alone must rule it out.
    GameObject* inactive = NewObject("inactive", parent);
    Add<UIEventProbe>(*inactive);
    inactive->SetActive(false);
    EXPECT_EQ(InstanceIDOf(EventDispatch::FindReceiver<IPointerDownReceiver>(ScriptObject(inactive))),
              parent->GetInstanceID());

    // Cleared so that the empty list below speaks for the lone object, which has neither a
    // receiver nor a parent to go up to.
    UICalls().clear();
    GameObject* lone = NewObject("lone");
    EXPECT_EQ(EventDispatch::ExecuteUpHierarchy(ScriptObject(lone), NewPointer(), EventDispatch::PointerDownCall())
                  .GetObject(),
              nullptr);
    EXPECT_TRUE(UICalls().empty());
}

TEST_F(UIEventTest, APointerKindWithAPlainRecordLogsAnErrorPerReceiverAndCallsNone)
{
    GameObject* target = NewObject("a");
    Add<UIEventProbe>(*target);
    Add<UIEventProbe>(*target);
    // Execute still answers true: the two probes count as receivers although the plain record
    // doesn't fit a pointer call. Callers can't read true as proof that a handler ran.
    EXPECT_TRUE(EventDispatch::Execute(ScriptObject(target), New<UIEventData>(Ref<EventSystem>()),
                                       EventDispatch::PointerDownCall()));
    EXPECT_TRUE(UICalls().empty());
    ASSERT_EQ(m_Log.Errors().size(), 2u);
    // The message names the record type the call needed, so whoever reads the log can tell which
    // kind was expected.
    EXPECT_NE(m_Log.Errors()[0].find("PointerEvent"), std::string::npos) << m_Log.Errors()[0];
}

// A receiver that sends an event up another, deeper hierarchy while the
// outer send is walking its own: the outer send still answers the object
// whose receiver ran.
TEST_F(UIEventTest, AReceiverSendingUpAnotherHierarchyLeavesTheOuterWalkIntact)
{
    // The outer walk covers two objects, leaf and top; the inner one covers three, otherLeaf,
    // otherMid and otherRoot. If sends shared one buffer for the chain, the longer inner walk
    // would overwrite the outer entries, and the answer below would no longer be top.
    GameObject* top = NewObject("top");
    GameObject* leaf = NewObject("leaf", top);
    GameObject* otherRoot = NewObject("otherRoot");
    GameObject* otherMid = NewObject("otherMid", otherRoot);
    GameObject* otherLeaf = NewObject("otherLeaf", otherMid);
    Add<UIEventProbe>(*otherRoot);
    // On select, this probe sends submit from otherLeaf. Nothing on otherLeaf or otherMid takes
    // it, so it climbs to otherRoot while the outer send is still inside top's handler.
    Add<UIEventProbe>(*top)->redispatchTarget = ScriptObject(otherLeaf);
    Ref<VeltoEngine::GameObject> answered = EventDispatch::ExecuteUpHierarchy(
        ScriptObject(leaf), New<UIEventData>(Ref<EventSystem>()), EventDispatch::SelectCall());
    EXPECT_EQ(UICalls(), (CallList{"top:select", "otherRoot:submit"}));
    EXPECT_EQ(InstanceIDOf(answered), top->GetInstanceID());
}

// ---- Event system ----

TEST_F(UIEventTest, OnlyTheFirstEnabledSystemIsCurrentAndTheOtherProcessesNothing)
{
    GameObject* first = NewObject("first");
    Ref<EventSystem> firstSystem = Add<EventSystem>(*first);
    GameObject* second = NewObject("second");
    Add<EventSystem>(*second);
    Ref<UIRecordingModule> other = Add<UIRecordingModule>(*second);
    // The module asks to be active, so the system not being current is what keeps it silent.
    other->wants = true;
    EXPECT_EQ(EventSystem::get_Current().Get(), firstSystem.Get());
    // Two frames are needed: the first would show an activation and the second a process call if
    // the second system ran its modules.
    RunUIFrame();
    RunUIFrame();
    EXPECT_TRUE(UICalls().empty());
}

TEST_F(UIEventTest, ModulesSwitchInOneFrameAndProcessFromTheNextTheEarlierOneWinning)
{
    GameObject* systemObject = NewObject("system");
    Add<EventSystem>(*systemObject);
    Ref<UIRecordingModule> a = Add<UIRecordingModule>(*systemObject);
    Ref<UIRecordingModule> b = Add<UIRecordingModule>(*systemObject);
    a->label = 'A';
    b->label = 'B';
    a->wants = true;
    b->wants = true;
    // Both modules want to be active and A was added first, so A wins. The switch uses up this
    // frame, hence no process call yet.
    RunUIFrame();
    EXPECT_EQ(UICalls(), (CallList{"A:activate"}));
    RunUIFrame();
    EXPECT_EQ(UICalls(), (CallList{"A:activate", "A:process"}));
    UICalls().clear();
    // With A no longer wanting, B takes over within one frame: A is deactivated before B is
    // activated, and B's first process call waits for the next frame.
    a->wants = false;
    RunUIFrame();
    EXPECT_EQ(UICalls(), (CallList{"A:deactivate", "B:activate"}));
    b->wants = false;
    RunUIFrame();
    RunUIFrame();
    EXPECT_EQ(UICalls(), (CallList{"A:deactivate", "B:activate", "B:process", "B:process"}))
        << "a module nobody wants instead stays active";
}

TEST_F(UIEventTest, ASelectHandlerSelectingAgainIsRefusedAndReselectingSendsNothing)
{
    system = Add<EventSystem>(*NewObject("system"));
    GameObject* x = NewObject("x");
    GameObject* y = NewObject("y");
    Add<UIEventProbe>(*y);
    // While x handles its select event, its probe asks the system to select y. y has a probe of
    // its own, so a selection that got through would show as "y:select".
    Add<UIEventProbe>(*x)->reselectTarget = ScriptObject(y);
    system->SetSelected(ScriptObject(x));
    EXPECT_EQ(UICalls(), (CallList{"x:select"}));
    EXPECT_EQ(InstanceIDOf(system->get_SelectedObject()), x->GetInstanceID());
    // The guard that refused y has to be released once the outer selection ends, or later
    // selections would be refused as well.
    EXPECT_FALSE(system->get_IsSelecting());
    ASSERT_EQ(m_Log.Errors().size(), 1u);
    EXPECT_NE(m_Log.Errors()[0].find("y"), std::string::npos);
    system->SetSelected(ScriptObject(x));
    EXPECT_EQ(UICalls(), (CallList{"x:select"}));
}

TEST_F(UIEventTest, HitsOfADeeperCameraComeFirstAndEqualKeysKeepTheirOrder)
{
    system = Add<EventSystem>(*NewObject("system"));
    Ref<VeltoEngine::Camera> cameras[2];
    for (int32_t depth = 0; depth < 2; ++depth)
    {
        GameObject* cameraObject = NewObject(depth == 0 ? "near camera" : "far camera");
        auto* camera = NewTestObject<::Camera>();
        cameraObject->AddComponentInternal(camera);
        camera->SetDepth(static_cast<float>(depth));
        cameras[depth] = Ref<VeltoEngine::Camera>::FromObject(ScriptWrapperOf(camera));
    }
    // The depth-0 raycaster's hits are nearer, and it registers first.
    Ref<UIFakeRaycaster> shallow = Add<UIFakeRaycaster>(*NewObject("shallow"));
    shallow->camera = cameras[0];
    // The distances run against the depths on purpose: sorting by distance first would give s1 and
    // s2 the front places, while camera depth 1 has to beat depth 0.
    shallow->distance = 0.5f;
    Ref<UIFakeRaycaster> deep = Add<UIFakeRaycaster>(*NewObject("deep"));
    deep->camera = cameras[1];
    deep->distance = 50.0f;
    const Rect everywhere(0.0f, 0.0f, 100.0f, 100.0f);
    shallow->AddTarget(ScriptObject(NewObject("s1")), everywhere);
    shallow->AddTarget(ScriptObject(NewObject("s2")), everywhere);
    deep->AddTarget(ScriptObject(NewObject("d1")), everywhere);
    deep->AddTarget(ScriptObject(NewObject("d2")), everywhere);

    Ref<PointerEvent> pointer = New<PointerEvent>(system);
    pointer->position = Vector2(10.0f, 10.0f);
    auto results = New<EventSystem::ResultList>();
    system->GatherRaycasts(pointer, results);
    std::vector<std::string> names;
    for (int32_t i = 0; i < results->Count(); ++i)
        names.push_back((*results)[i].m_GameObject->get_name()->ToUtf8());
    // Within one raycaster the two hits tie on camera and distance, so d1 before d2 and s1 before
    // s2 hold if the sort keeps the order in which targets were added.
    EXPECT_EQ(names, (std::vector<std::string>{"d1", "d2", "s1", "s2"}));
}

TEST_F(UIEventTest, RaycastersAreListedWhileEnabledAndPhysicsOnesWithoutACameraHitNothing)
{
    GameObject* a = NewObject("a");
    Ref<PhysicsRaycaster> first = Add<PhysicsRaycaster>(*a);
    Ref<Physics2DRaycaster> second = Add<Physics2DRaycaster>(*NewObject("b"));
    Ref<RaycasterRegistry::RaycasterList> all = RaycasterRegistry::All();
    // The registry is shared across the process, so counts are taken relative to whatever it held
    // besides these two. The list is live: later checks read changes through the same reference
    // without fetching it again.
    const int32_t base = all->Count() - 2;
    ASSERT_GE(base, 0);
    RaycasterRegistry::Add(first);
    EXPECT_EQ(all->Count(), base + 2) << "listed once";
    first->set_enabled(false);
    EXPECT_EQ(all->Count(), base + 1);
    // Enabling again appends instead of restoring the old place, so toggling a raycaster changes
    // its position in the registry.
    first->set_enabled(true);
    EXPECT_EQ((*all)[all->Count() - 1].Get(), static_cast<RaycasterBase*>(first.Get())) << "re-enabled at the end";

    // No camera anywhere: no hits, the far depth and every layer.
    EXPECT_EQ(first->get_Depth(), 16777215);
    EXPECT_EQ(first->get_FinalEventMask(), -1);
    auto results = New<EventSystem::ResultList>();
    first->Raycast(NewPointer(), results);
    second->Raycast(NewPointer(), results);
    EXPECT_EQ(results->Count(), 0);
    Ref<PhysicsQueryTable> table = PhysicsQueryTable::get_Instance();
    EXPECT_EQ(table.Get(), PhysicsQueryTable::get_Instance().Get());
    // The table can be partly filled: the 3-D entry is set while the 2-D ones are null, so code
    // that calls through it has to allow for a null entry.
    EXPECT_NE(table->raycastAll3D, nullptr);
    EXPECT_EQ(table->raycast2D, nullptr) << "no 2-D physics here";
    EXPECT_EQ(table->rayIntersectionAll2D, nullptr);
}

// A camera raycaster of depth 1 and low priority, one without a camera and
// middle priority, and a depth-0 one of high priority order themselves in a
// cycle (the first before the third by depth, the third before the second
// and the second before the first by priority). Gathering still ends with
// every hit, each raycaster's in their own order.
TEST_F(UIEventTest, RaycastersWhoseKeysFormACycleStillGiveEveryHit)
{
    Ref<EventSystem> cycleSystem = Add<EventSystem>(*NewObject("system"));
    Ref<VeltoEngine::Camera> cameras[2];
    for (int32_t depth = 0; depth < 2; ++depth)
    {
        auto* camera = NewTestObject<::Camera>();
        NewObject("camera")->AddComponentInternal(camera);
        camera->SetDepth(static_cast<float>(depth));
        cameras[depth] = Ref<VeltoEngine::Camera>::FromObject(ScriptWrapperOf(camera));
    }
    struct Setup
    {
        int32_t camera; // -1 none
        int32_t sortOrder;
    };
    // In order: camera depth 1 with priority 0, no camera with priority 5, camera depth 0 with
    // priority 10. Depth decides when both sides have a camera, 1 before 0; otherwise priority
    // does, 10 before 5 and 5 before 0. That closes the cycle.
    const Setup setups[] = {{1, 0}, {-1, 5}, {0, 10}};
    const Rect everywhere(0.0f, 0.0f, 100.0f, 100.0f);
    // Sixty hits in all. A comparison with a cycle is no strict weak ordering, which std::sort
    // requires, so any change to the sorting has to keep coping with this input.
    constexpr int32_t kHitsEach = 20;
    for (const Setup& setup : setups)
    {
        Ref<UIFakeRaycaster> cast = Add<UIFakeRaycaster>(*NewObject("raycaster"));
        if (setup.camera >= 0)
            cast->camera = cameras[setup.camera];
        cast->sortOrder = setup.sortOrder;
        for (int32_t i = 0; i < kHitsEach; ++i)
            cast->AddTarget(ScriptObject(NewObject("hit")), everywhere);
    }
    Ref<PointerEvent> pointer = New<PointerEvent>(cycleSystem);
    pointer->position = Vector2(10.0f, 10.0f);
    auto results = New<EventSystem::ResultList>();
    cycleSystem->GatherRaycasts(pointer, results);
    ASSERT_EQ(results->Count(), 3 * kHitsEach);
    for (int32_t i = 1; i < results->Count(); ++i)
    {
        const RaycastResult& a = (*results)[i - 1];
        const RaycastResult& b = (*results)[i];
        // Neighbours from different raycasters are passed over, because a cycle leaves no right
        // order between them. Index has to rise between neighbours of the same raycaster.
        if (a.Module.Get() == b.Module.Get())
        {
            EXPECT_LT(a.Index, b.Index) << i;
        }
    }
}

// ---- Pointer module base ----

TEST_F(UIEventTest, DirectionFromAxesUsesTheDeadZoneAndTheLargerAxis)
{
    struct Case
    {
        float x, y;
        AxisDirection expected;
    };
    // The zone is measured on the vector's length: (0.5, 0.3) is about 0.58 long and gives None,
    // while (-0.5, 0.5) is about 0.71 long and counts though neither axis passes 0.5. Length 0.6
    // is already outside. On equal axes the vertical one wins, hence Up.
    const Case cases[] = {
        {0.5f, 0.3f, AxisDirection::None},  {0.6f, 0.0f, AxisDirection::Right}, {-0.5f, 0.5f, AxisDirection::Up},
        {-0.7f, 0.1f, AxisDirection::Left}, {0.2f, -0.9f, AxisDirection::Down},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InputModuleBase::DirectionFromAxes(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST_F(UIEventTest, EnterAndExitFollowTheHierarchyBelowTheCommonAncestor)
{
    GameObject* systemObject = NewObject("system");
    Add<EventSystem>(*systemObject);
    Ref<UIRecordingModule> recorder = Add<UIRecordingModule>(*systemObject);
    GameObject* panel = NewObject("panel");
    GameObject* a = NewObject("a", panel);
    GameObject* b = NewObject("b", panel);
    for (GameObject* o : {panel, a, b})
        Add<UIEventProbe>(*o);
    Ref<PointerEvent> pointer = NewPointer();
    // The module method is called directly and no frame runs, so the calls come from this walk
    // alone. Entering goes from the object up to the root.
    recorder->HandleEnterExit(pointer, ScriptObject(a));
    EXPECT_EQ(UICalls(), (CallList{"a:enter", "panel:enter"}));
    UICalls().clear();
    recorder->HandleEnterExit(pointer, ScriptObject(b));
    EXPECT_EQ(UICalls(), (CallList{"a:exit", "b:enter"})) << "the panel is entered already";
    UICalls().clear();
    // The new target is itself the common ancestor and already entered, so b leaves and nothing is
    // entered.
    recorder->HandleEnterExit(pointer, ScriptObject(panel));
    EXPECT_EQ(UICalls(), (CallList{"b:exit"}));
    UICalls().clear();
    recorder->HandleEnterExit(pointer, ScriptObject(b));
    // Null has no common ancestor with anything, so the whole chain exits. The panel has stayed in
    // it since the first step and b was appended last, which puts the panel's exit before b's.
    recorder->HandleEnterExit(pointer, nullptr);
    EXPECT_EQ(UICalls(), (CallList{"b:enter", "panel:exit", "b:exit"})) << "the chain exits in enter order";
    EXPECT_EQ(pointer->hoverChain->Count(), 0);
}

// A derived source on the module's object is meant for an override, so the
// module adds and then keeps one plain source of its own.
TEST_F(UIEventTest, AModuleWithoutAnOverrideAddsOnePlainSourceAndSkipsADerivedOne)
{
    GameObject* systemObject = NewObject("system");
    Add<EventSystem>(*systemObject);
    Ref<UIScriptedInput> derived = Add<UIScriptedInput>(*systemObject);
    Ref<StandaloneInputModule> standalone = Add<StandaloneInputModule>(*systemObject);
    // Taken after the derived source and the module are added, so the difference counts only what
    // get_Input adds.
    const size_t before = systemObject->GetComponentCount();

    Ref<InputSource> plain = standalone->get_Input();
    ASSERT_NE(plain.GetObject(), nullptr);
    // The exact class is compared, since a check that also accepts subclasses would let the
    // scripted source through.
    EXPECT_EQ(plain->GetClass(), ambrel::ClassOf<InputSource>());
    EXPECT_EQ(plain->get_gameObject().Get(), ScriptObject(systemObject).Get());
    EXPECT_EQ(systemObject->GetComponentCount(), before + 1);
    EXPECT_EQ(standalone->get_Input().Get(), plain.Get()) << "found again, not added twice";
    EXPECT_EQ(systemObject->GetComponentCount(), before + 1);

    standalone->set_InputOverride(derived);
    EXPECT_EQ(standalone->get_Input().Get(), static_cast<InputSource*>(derived.Get()));
    // Clearing the override falls back to the plain source made earlier rather than adding
    // another.
    standalone->set_InputOverride(nullptr);
    EXPECT_EQ(standalone->get_Input().Get(), plain.Get());
}

// ---- Standalone module ----

TEST_F(UIEventTest, ClicksOnOneReceiverCountWithinAThirdOfASecond)
{
    StartStandalone();
    Add<UIEventProbe>(*Target("a", Rect(0.0f, 0.0f, 50.0f, 50.0f)));
    input->mousePosition = Vector2(10.0f, 10.0f);
    // frames between two clicks (15 are 0.25 s, 21 are 0.35 s), and the
    // counts of the two; each click is pressed and released in one frame.
    struct Case
    {
        int32_t framesApart;
        CallList expected;
    };
    const Case cases[] = {{15, {"a:click1", "a:click2"}}, {21, {"a:click1", "a:click1"}}};
    for (const Case& c : cases)
    {
        // A second of idle frames puts the previous case's last click out of reach, so the count
        // starts at one again.
        Frames(60);
        UICalls().clear();
        input->mouseDown = input->mouseUp = 1;
        Frame();
        // The Frame of the first click counts as one of the frames apart: 1 + 14 gives 15, and the
        // second click falls on the frame after that wait.
        Frames(c.framesApart - 1);
        input->mouseDown = input->mouseUp = 1;
        Frame();
        EXPECT_EQ(OnlyEvents(UICalls(), {"click1", "click2"}), c.expected) << c.framesApart;
    }
}

TEST_F(UIEventTest, ADragGoesToTheParentThatTakesItAndDropsWhereThePointerIs)
{
    StartStandalone();
    // The press lands on a, which has no drag probe, so the drag has to be found on its parent;
    // the pointer events themselves stay with a.
    GameObject* parent = NewObject("parent");
    Add<UIDragProbe>(*parent);
    Add<UIEventProbe>(*Target("a", Rect(0.0f, 0.0f, 50.0f, 50.0f), parent));
    Add<UIDragProbe>(*Target("b", Rect(100.0f, 0.0f, 50.0f, 50.0f)));
    input->mousePosition = Vector2(10.0f, 10.0f);
    input->mouseDown = input->mouseHeld = 1;
    Frame();
    // At 60 the pointer is between the rectangles, which cover 0 to 50 and 100 to 150, and the
    // parent goes on receiving the drag. At 110 it is over b, which then gets the drop.
    for (float x : {30.0f, 60.0f, 110.0f})
    {
        input->mousePosition = Vector2(x, 10.0f);
        Frame();
    }
    input->mouseUp = 1;
    input->mouseHeld = 0;
    Frame();
    // click1 is in the filter but not in the expected list: a press on a that ends over b is no
    // click.
    EXPECT_EQ(OnlyEvents(UICalls(), {"prepare", "down", "dragstart", "up", "drop", "dragend", "click1"}),
              (CallList{"a:down", "parent:prepare", "parent:dragstart", "a:up", "b:drop", "parent:dragend"}));
    EXPECT_EQ(OnlyEvents(UICalls(), {"drag"}), (CallList{"parent:drag", "parent:drag", "parent:drag"}));
}

TEST_F(UIEventTest, AHeldMoveRepeatsAfterTheDelayThenAtTheRateAndAReversalWaitsTheRate)
{
    StartStandalone();
    GameObject* selected = NewObject("s");
    Add<UIEventProbe>(*selected);
    system->SetSelected(ScriptObject(selected));
    UICalls().clear();
    std::vector<int32_t> frames;
    input->horizontal = 1.0f;
    input->PressNamed("Horizontal");
    for (int32_t frame = 0; frame < 60; ++frame)
    {
        if (frame == 45)
            input->horizontal = -1.0f;
        // A frame is noted when the call list grew during it, so frames[i] is the frame of
        // moves[i] as long as no frame makes two calls. The size comparison after the loop checks
        // that before the two lists are read side by side.
        const size_t before = UICalls().size();
        Frame();
        if (UICalls().size() != before)
            frames.push_back(frame);
    }
    // Right at once, after more than 0.5 s, then each 0.1 s; left 0.1 s
    // after the last right move, not 0.5 s.
    // The repeat timing is measured in frames on a float clock, so a gap of
    // 0.1 s is 6 or 7 frames.
    const CallList& moves = UICalls();
    ASSERT_EQ(frames.size(), moves.size());
    ASSERT_GE(frames.size(), 4u) << ::testing::PrintToString(moves);
    EXPECT_EQ(frames[0], 0);
    EXPECT_TRUE(frames[1] == 30 || frames[1] == 31) << frames[1];
    const auto firstLeft = std::find(moves.begin(), moves.end(), "s:move0");
    ASSERT_NE(firstLeft, moves.end());
    const size_t left = static_cast<size_t>(firstLeft - moves.begin());
    // At least three moves to the right must precede the reversal: the immediate one, the one
    // after the delay and one repeat at the rate.
    ASSERT_GE(left, 3u);
    // Starts at 2 because the gap before move 1 is the long delay, checked above. It runs up to
    // and including left, so the reversal is held to the same gap as a repeat.
    for (size_t i = 2; i <= left; ++i)
    {
        const int32_t gap = frames[i] - frames[i - 1];
        EXPECT_TRUE(gap == 6 || gap == 7) << "move " << i << " after " << gap << " frames";
    }
    for (size_t i = 0; i < left; ++i)
        EXPECT_EQ(moves[i], "s:move2");
}

TEST_F(UIEventTest, NavigationInputsOfOneFrame)
{
    struct Case
    {
        const char* name;
        float horizontal;
        std::vector<const char*> buttons;
        CallList expected;
    };
    const Case cases[] = {
        {"weak axis with its button snaps to a whole move", 0.3f, {"Horizontal"}, {"s:move2"}},
        {"weak axis alone is in the dead zone", 0.3f, {}, {}},
        {"submit and cancel in one frame, in that order", 0.0f, {"Submit", "Cancel"}, {"s:submit", "s:cancel"}},
    };
    StartStandalone();
    GameObject* selected = NewObject("s");
    Add<UIEventProbe>(*selected);
    system->SetSelected(ScriptObject(selected));
    for (const Case& c : cases)
    {
        Frames(40); // past any repeat wait of an earlier case
        UICalls().clear();
        // The axis is set after the waiting frames and returned to zero after the tested one; left
        // in place, it would carry into the next case.
        input->horizontal = c.horizontal;
        for (const char* button : c.buttons)
            input->PressNamed(button);
        Frame();
        input->horizontal = 0.0f;
        EXPECT_EQ(OnlyEvents(UICalls(), {"move2", "submit", "cancel"}), c.expected) << c.name;
    }
}

TEST_F(UIEventTest, AFrameWithATouchAndAMouseClickProcessesTheTouchOnly)
{
    StartStandalone();
    Add<UIEventProbe>(*Target("touched", Rect(0.0f, 0.0f, 50.0f, 50.0f)));
    Add<UIEventProbe>(*Target("clicked", Rect(100.0f, 0.0f, 50.0f, 50.0f)));
    input->AddTouch(3, 10.0f, 10.0f, 0);
    input->mousePosition = Vector2(110.0f, 10.0f);
    input->mouseDown = 1;
    Frame();
    // The click on the second rectangle leaves no trace, which shows that the mouse is skipped in
    // a frame where a touch was processed.
    EXPECT_EQ(OnlyEvents(UICalls(), {"down"}), (CallList{"touched:down"}));
    input->AddTouch(3, 10.0f, 10.0f, 3);
    Frame();
    // The list was not cleared, so it still opens with the first frame's down. Lifting the finger
    // also sends exit, as no pointer is left to hover.
    EXPECT_EQ(OnlyEvents(UICalls(), {"down", "up", "click1", "exit"}),
              (CallList{"touched:down", "touched:up", "touched:click1", "touched:exit"}));
}
// ---- Event trigger ----

TEST_F(UIEventTest, ATriggerWithoutEntriesStillTakesThePress)
{
    StartStandalone();
    // The trigger sits on the parent and the child that is hit has no receiver, so the press has
    // to climb to it. With no entries there is nothing to run, yet the trigger becomes the pressed
    // object and would keep the press from anything above it.
    GameObject* trigger = NewObject("trigger");
    Add<EventTrigger>(*trigger);
    Target("child", Rect(0.0f, 0.0f, 50.0f, 50.0f), trigger);
    input->mousePosition = Vector2(10.0f, 10.0f);
    input->mouseDown = input->mouseHeld = 1;
    Frame();
    EXPECT_EQ(InstanceIDOf(module->LastPointer(-1)->pressedObject), trigger->GetInstanceID());
}

TEST_F(UIEventTest, TriggerEntriesOfAKindRunInListOrderAndAMissingCallbackIsSkipped)
{
    Ref<EventTrigger> trigger = Add<EventTrigger>(*NewObject("trigger"));
    auto entryOf = [&](TriggerKind kind, const char* label)
    {
        Ref<TriggerEntry> entry = New<TriggerEntry>();
        // A new entry already has a callback object, which is why a listener can be added without
        // creating one. A null label stands for an entry whose callback was removed.
        entry->kind = kind;
        if (label == nullptr)
            entry->callback = nullptr;
        else
            entry->callback->AddRuntimeListener(VeltoEngine::Events::ListenerAction<UIEventData>::FromLambda(
                [label](Ref<UIEventData>) { UICalls().push_back(label); }));
        trigger->get_triggers()->Add(entry);
    };
    entryOf(TriggerKind::PointerDown, "first");
    entryOf(TriggerKind::PointerDown, nullptr);
    entryOf(TriggerKind::PointerClick, "click");
    entryOf(TriggerKind::PointerDown, "second");
    EventDispatch::Execute(trigger->get_gameObject(), NewPointer(), EventDispatch::PointerDownCall());
    // The entry without a callback lies between the two that run, so "second" shows that the loop
    // passes over it instead of stopping. The click entry stays silent because its kind differs.
    EXPECT_EQ(UICalls(), (CallList{"first", "second"}));
    EXPECT_EQ(static_cast<int32_t>(New<TriggerEntry>()->kind), 4) << "a new entry is a click";
}

// ---- Touch module ----

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TEST_F(UIEventTest, WithoutTouchesTheMouseActsAsATouchOnlyWhileHeld)
{
    GameObject* systemObject = NewObject("system");
    system = Add<EventSystem>(*systemObject);
    input = Add<UIScriptedInput>(*systemObject);
    Ref<TouchInputModule> touch = Add<TouchInputModule>(*systemObject);
    touch->set_InputOverride(input);
    raycaster = Add<UIFakeRaycaster>(*NewObject("raycaster"));
    Add<UIEventProbe>(*Target("a", Rect(0.0f, 0.0f, 50.0f, 50.0f)));
    input->touchSupported = false;
    input->mousePosition = Vector2(10.0f, 10.0f);
    Frame();
    EXPECT_TRUE(touch->ShouldActivate()) << "the mouse moved from (0, 0)";
    // Without touch support it is supported only when forced.
    EXPECT_FALSE(touch->IsSupported());
    // Forcing makes the module count as supported, and the next frame switches it in. Before that
    // the system ignores it even though it asks to be active.
    touch->set_forceModuleActive(true);
    Frame();
    ASSERT_EQ(system->get_ActiveModule().Get(), static_cast<InputModuleBase*>(touch.Get()));
    input->mousePosition = Vector2(20.0f, 10.0f);
    // The pointer is already inside the rectangle for two processed frames, so a hover would have
    // shown up as an enter call.
    Frames(2);
    EXPECT_TRUE(UICalls().empty()) << "no hover without the button";
    input->mouseDown = input->mouseHeld = 1;
    Frame();
    EXPECT_EQ(OnlyEvents(UICalls(), {"enter", "down"}), (CallList{"a:enter", "a:down"}));

    // With touch support a mouse click alone never asks for the module.
    touch->set_forceModuleActive(false);
    input->touchSupported = true;
    // No frame runs from here on. ShouldActivate is asked directly, so the press still stands when
    // the touch is added, and the touch is what turns the answer to true.
    input->mouseDown = 1;
    EXPECT_FALSE(touch->ShouldActivate());
    input->AddTouch(1, 5.0f, 5.0f, 0);
    EXPECT_TRUE(touch->ShouldActivate());
}
#pragma GCC diagnostic pop
} // namespace
} // namespace UITests
