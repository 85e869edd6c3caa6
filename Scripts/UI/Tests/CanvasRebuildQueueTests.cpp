// The canvas rebuild queue: its phases, depth order, re-entrant registrations
// and refusals, destroyed elements, caught and passed-on raises.
#include <gtest/gtest.h>

#include <gc/gc.h>

#include <string>
#include <vector>

#include "Platform/corlib/Exceptions.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/ClipperTable.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace UITests
{
using VeltoEngine::UI::CanvasRebuildQueue;
using VeltoEngine::UI::ICanvasRebuildable;
using VeltoEngine::UI::RebuildPhase;

// What a probe does when it rebuilds the phase it is set for.
enum class UIProbeAction : int32_t
{
    // The default, with which a rebuild is recorded and nothing more happens, whatever phase is
    // set.
    None,
    RegisterOtherForLayout,
    RegisterOtherForGraphics,
    RegisterSelfForGraphics,
    UnregisterSelf,
    Raise,
};

// A queued element that records "id:phase" for each rebuild, "id:L" and
// "id:G" for its done calls.
class UIRebuildProbe : public VeltoEngine::UI::UIComponentBase, public ICanvasRebuildable
{
public:
    int32_t id = 0;
    // Compared with the phase cast to an integer. The recorded phases run from 0 to 4, so -1
    // matches none of them and a probe takes no action until a case sets this.
    int32_t actionPhase = -1;
    UIProbeAction action = UIProbeAction::None;
    Ref<UIRebuildProbe> other;
    // Makes IsDestroyed answer true while the object still lives; it wins over hidesDestruction
    // when both are set.
    bool reportsDestroyed = false;
    // Masks the base class's answer, so a probe whose object is really dead still claims to be
    // alive.
    bool hidesDestruction = false;
    // Both done calls record first and raise second, so the call that raised still shows up in the
    // trace.
    bool raisesWhenDone = false;
    bool answer = false; // what the last registration made in an action answered

    void Rebuild(RebuildPhase phase) override
    {
        // Recorded before the action runs, so a rebuild that raises is still in the trace, and a
        // done call set off by the action comes after its cause.
        UICalls().push_back(std::to_string(id) + ":" + std::to_string(static_cast<int32_t>(phase)));
        if (static_cast<int32_t>(phase) != actionPhase)
            return;
        switch (action)
        {
        case UIProbeAction::RegisterOtherForLayout:
            answer = CanvasRebuildQueue::TryRegisterForLayoutRebuild(other);
            break;
        case UIProbeAction::RegisterOtherForGraphics:
            answer = CanvasRebuildQueue::RegisterForGraphicRebuild(other);
            break;
        case UIProbeAction::RegisterSelfForGraphics:
            answer = CanvasRebuildQueue::RegisterForGraphicRebuild(Ref<ICanvasRebuildable>(this));
            break;
        case UIProbeAction::UnregisterSelf:
            CanvasRebuildQueue::Unregister(Ref<ICanvasRebuildable>(this));
            break;
        case UIProbeAction::Raise:
            Raise<System::InvalidOperationException>("rebuild failed");
            break;
        case UIProbeAction::None:
            break;
        }
    }
    Ref<VeltoEngine::Transform> GetTransform() override { return get_transform(); }
    void OnLayoutRebuildDone() override
    {
        UICalls().push_back(std::to_string(id) + ":L");
        if (raisesWhenDone)
            Raise<System::InvalidOperationException>("done failed");
    }
    void OnGraphicRebuildDone() override
    {
        UICalls().push_back(std::to_string(id) + ":G");
        if (raisesWhenDone)
            Raise<System::InvalidOperationException>("done failed");
    }
    bool IsDestroyed() override { return reportsDestroyed || (!hidesDestruction && UIComponentBase::IsDestroyed()); }
};

// Counts the clipping passes.
class UIRunClipProbe : public System::Object, public VeltoEngine::UI::IRectClipper
{
public:
    int32_t applied = 0;
    // Both flags start true, so reading false afterwards proves that the pass ran and stored what
    // it saw.
    bool layoutFlag = true;
    bool graphicFlag = true;
    bool raises = false;
    void ApplyClipping() override
    {
        // Counted before the possible raise, so a failed pass counts as applied too.
        ++applied;
        layoutFlag = CanvasRebuildQueue::IsRebuildingLayout();
        graphicFlag = CanvasRebuildQueue::IsRebuildingGraphics();
        if (raises)
            Raise<System::InvalidOperationException>("clipping failed");
    }
};

namespace
{
// Gives the script class system each probe's parent and interfaces. The queue and the clipper
// table take the probes through those interfaces.
void DescribeRebuildQueueTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIRebuildProbe>("UITests", "UIRebuildProbe",
                              [](ambrel::ClassBuilder<UIRebuildProbe>& c)
                              { c.Parent<VeltoEngine::UI::UIComponentBase>().Implements<ICanvasRebuildable>(); });
    image.Add<UIRunClipProbe>("UITests", "UIRunClipProbe",
                              [](ambrel::ClassBuilder<UIRunClipProbe>& c)
                              { c.Implements<VeltoEngine::UI::IRectClipper>(); });
}
// The initialiser has the effect here: it hands the description over during static initialisation,
// ahead of the test bodies. The bool itself is not read.
const bool s_RebuildQueueTestClasses = AddUITestClasses(&DescribeRebuildQueueTestClasses);

using UICallList = std::vector<std::string>;
} // namespace

// Fixture for the queue cases. The queue is reached through a shared instance and the trace
// through a shared list, so state could leak from one case to the next; SetUp drains the first and
// then empties the second.
class UIRebuildQueueTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        // Whatever an earlier case left queued runs now, outside this case.
        CanvasRebuildQueue::get_Instance()->RunRebuilds();
        // Has to follow the drain, because leftover probes may record calls while it runs.
        UICalls().clear();
    }

    // Puts a probe on its own object named "Probe" plus the id. The error checks search for that
    // name, and a parent places the probe one level deeper for the depth order.
    Ref<UIRebuildProbe> Probe(int32_t id, GameObject* parent = nullptr)
    {
        GameObject* gameObject = NewObject(("Probe" + std::to_string(id)).c_str(), parent);
        Ref<UIRebuildProbe> probe = Add<UIRebuildProbe>(*gameObject);
        probe->id = id;
        return probe;
    }
    // Goes from the script object to the native one, which is what NewObject takes as a parent and
    // DestroyScriptTestObject takes to destroy.
    static GameObject* ObjectOf(Ref<UIRebuildProbe> probe)
    {
        return static_cast<GameObject*>(static_cast<::Object*>(probe->get_gameObject()->NativePointer()));
    }
    // Drives the queue as a frame does, through the canvas event. The cases that expect a raise to
    // come out call RunRebuilds on the instance instead.
    static void Run() { VeltoEngine::Canvas::SendWillRenderCanvases(); }
};

TEST_F(UIRebuildQueueTest, AnEmptyRunStillClipsAndLeavesBothFlagsDown)
{
    Ref<UIRunClipProbe> clipper = New<UIRunClipProbe>();
    VeltoEngine::UI::ClipperTable::AddClipper(clipper);
    Run(); // through the will-render event the queue subscribed to
    // Taken out before the checks, so the table does not carry this clipper into later cases.
    VeltoEngine::UI::ClipperTable::RemoveClipper(clipper);
    EXPECT_EQ(clipper->applied, 1);
    EXPECT_FALSE(clipper->layoutFlag); // the pass runs between the two runs
    EXPECT_FALSE(clipper->graphicFlag);
    EXPECT_FALSE(CanvasRebuildQueue::IsRebuildingLayout());
    EXPECT_FALSE(CanvasRebuildQueue::IsRebuildingGraphics());
    EXPECT_TRUE(UICalls().empty());
}

TEST_F(UIRebuildQueueTest, NestedElementsRebuildRootFirstInEveryLayoutPhaseAndRepeatsCountOnce)
{
    Ref<UIRebuildProbe> root = Probe(1);
    Ref<UIRebuildProbe> middle = Probe(2, ObjectOf(root));
    Ref<UIRebuildProbe> leaf = Probe(3, ObjectOf(middle));
    // Registered deepest first, so plain registration order would give 3, 2, 1. The expected 1, 2,
    // 3 can come only from the depth sort.
    EXPECT_TRUE(CanvasRebuildQueue::TryRegisterForLayoutRebuild(leaf));
    EXPECT_TRUE(CanvasRebuildQueue::TryRegisterForLayoutRebuild(middle));
    EXPECT_TRUE(CanvasRebuildQueue::TryRegisterForLayoutRebuild(root));
    // A repeat is answered with false, while the variant without an answer on the next line just
    // leaves the set as it is.
    EXPECT_FALSE(CanvasRebuildQueue::TryRegisterForLayoutRebuild(leaf));
    CanvasRebuildQueue::RegisterForLayoutRebuild(middle);
    Run();
    // One phase covers the whole set before the next begins, and the done calls wait for all three
    // layout phases. Each element has one entry per phase despite the repeats.
    EXPECT_EQ(UICalls(),
              (UICallList{"1:0", "2:0", "3:0", "1:1", "2:1", "3:1", "1:2", "2:2", "3:2", "1:L", "2:L", "3:L"}));
    UICalls().clear();
    Run(); // the set was emptied
    EXPECT_TRUE(UICalls().empty());
}

TEST_F(UIRebuildQueueTest, RegistrationsMadeInsideTheRun)
{
    Ref<UIRebuildProbe> first = Probe(1);
    Ref<UIRebuildProbe> newcomer = Probe(2);
    Ref<UIRebuildProbe> painter = Probe(3);
    Ref<UIRebuildProbe> late = Probe(4);
    first->actionPhase = static_cast<int32_t>(RebuildPhase::Layout);
    first->action = UIProbeAction::RegisterOtherForLayout;
    first->other = newcomer;
    newcomer->actionPhase = static_cast<int32_t>(RebuildPhase::Layout);
    newcomer->action = UIProbeAction::RegisterOtherForGraphics; // during layout: accepted
    newcomer->other = painter;
    painter->actionPhase = static_cast<int32_t>(RebuildPhase::BeforeRender);
    painter->action = UIProbeAction::RegisterOtherForGraphics; // during graphics: refused
    painter->other = late;
    // The one registration from outside; the rest follow as a chain. Element 1 queues 2 in phase
    // 1, 2 queues 3 for graphics in that same phase, and 3 tries to queue 4 during graphics.
    CanvasRebuildQueue::RegisterForLayoutRebuild(first);
    Run();
    EXPECT_TRUE(first->answer);
    EXPECT_TRUE(newcomer->answer);
    EXPECT_FALSE(painter->answer);
    // Element 2 joins during phase 1, so it has "2:1" but no "2:0", and it still gets its done
    // call. Element 3 starts after the layout done calls, and no entry for 4 appears.
    EXPECT_EQ(UICalls(), (UICallList{"1:0", "1:1", "2:1", "1:2", "2:2", "1:L", "2:L", "3:3", "3:4", "3:G"}));
    const std::vector<std::string> errors = m_Log.Errors();
    // The answer field starts false, so a false answer alone could also mean the action never ran.
    // The single error naming Probe4 shows that the registration was tried and refused.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Probe4"), std::string::npos) << errors[0];
}

TEST_F(UIRebuildQueueTest, ARaiseInARebuildIsLoggedWithItsTransformAndTheRunGoesOn)
{
    Ref<UIRebuildProbe> failing = Probe(1);
    // As a child it sorts behind the failing element, so its "2:0" shows that the phase went on
    // past the raise.
    Ref<UIRebuildProbe> next = Probe(2, ObjectOf(failing));
    failing->actionPhase = static_cast<int32_t>(RebuildPhase::BeforeLayout);
    failing->action = UIProbeAction::Raise;
    CanvasRebuildQueue::RegisterForLayoutRebuild(failing);
    CanvasRebuildQueue::RegisterForLayoutRebuild(next);
    Run();
    // The failing element is not dropped: it takes part in the later phases and is told done like
    // the other one.
    EXPECT_EQ(UICalls(), (UICallList{"1:0", "2:0", "1:1", "2:1", "1:2", "2:2", "1:L", "2:L"}));
    const std::vector<CapturedLogEntry> entries = m_Log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].message.find("rebuild failed"), std::string::npos) << entries[0].message;
    // The log entry points at the transform the element returned from GetTransform, not at the
    // component.
    EXPECT_EQ(entries[0].instanceID, InstanceIDOf(failing->get_transform()));
}

TEST_F(UIRebuildQueueTest, DestroyedElementsAreNeverRebuiltAndToldDoneOnce)
{
    Ref<UIRebuildProbe> reported = Probe(1);
    Ref<UIRebuildProbe> hidden = Probe(2);
    reported->reportsDestroyed = true;
    hidden->hidesDestruction = true;
    CanvasRebuildQueue::RegisterForLayoutRebuild(reported);
    CanvasRebuildQueue::RegisterForGraphicRebuild(reported);
    CanvasRebuildQueue::RegisterForLayoutRebuild(hidden);
    // Destroyed after it was queued, so the entry is already in the set when its object dies.
    DestroyScriptTestObject(ObjectOf(hidden)); // dead, yet it answers not destroyed
    Run();
    // Done is told once per side, hence both "1:L" and "1:G" for the element queued on both. "1:G"
    // precedes "2:L", so the reported element leaves both sides before the layout run tells its
    // own elements done.
    EXPECT_EQ(UICalls(), (UICallList{"1:L", "1:G", "2:L"}));
}

TEST_F(UIRebuildQueueTest, UnregisterInsideALayoutRebuildKeepsTheLayoutSideAndEmptiesTheGraphicSide)
{
    Ref<UIRebuildProbe> probe = Probe(1);
    probe->actionPhase = static_cast<int32_t>(RebuildPhase::Layout);
    probe->action = UIProbeAction::UnregisterSelf;
    CanvasRebuildQueue::RegisterForLayoutRebuild(probe);
    CanvasRebuildQueue::RegisterForGraphicRebuild(probe);
    Run();
    // The graphic side's done call comes from the unregistration, and no
    // graphic phase reaches the element.
    EXPECT_EQ(UICalls(), (UICallList{"1:0", "1:1", "1:G", "1:2", "1:L"}));
    // The error comes from the layout side, which refuses removals while it is being run; the
    // graphic side is idle at that point and lets the element go.
    const std::vector<std::string> errors = m_Log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Probe1"), std::string::npos) << errors[0];
}

// A raise from a done call or the clipping pass goes on to the caller, and
// the queue is idle again afterwards instead of refusing work until the next
// frame's run.
TEST_F(UIRebuildQueueTest, ARaiseFromADoneCallOrTheClippingPassLeavesTheQueueIdle)
{
    Ref<UIRebuildProbe> probe = Probe(1);
    probe->raisesWhenDone = true;
    CanvasRebuildQueue::RegisterForLayoutRebuild(probe);
    RaisedMessage<System::InvalidOperationException>([] { CanvasRebuildQueue::get_Instance()->RunRebuilds(); });
    EXPECT_FALSE(CanvasRebuildQueue::IsRebuildingLayout());
    // Unregister makes the done calls itself, so the probe must stop raising first or the raise
    // would escape into the test.
    probe->raisesWhenDone = false;
    UICalls().clear();
    CanvasRebuildQueue::Unregister(probe); // accepted: the layout side answers with its done call
    EXPECT_EQ(UICalls(), (UICallList{"1:L", "1:G"}));
    // A queue still marked as rebuilding would refuse the removal and log an error, as in the case
    // above, so an empty log shows it was idle.
    EXPECT_TRUE(m_Log.Errors().empty());

    probe->raisesWhenDone = true;
    CanvasRebuildQueue::RegisterForGraphicRebuild(probe);
    RaisedMessage<System::InvalidOperationException>([] { CanvasRebuildQueue::get_Instance()->RunRebuilds(); });
    EXPECT_FALSE(CanvasRebuildQueue::IsRebuildingGraphics());
    probe->raisesWhenDone = false;
    // True shows that the graphic side takes work again. This entry stays queued on purpose, for
    // the last run of the case.
    EXPECT_TRUE(CanvasRebuildQueue::RegisterForGraphicRebuild(probe));

    Ref<UIRunClipProbe> clipper = New<UIRunClipProbe>();
    clipper->raises = true;
    VeltoEngine::UI::ClipperTable::AddClipper(clipper);
    // Clipping comes after layout and before graphics, so the raise ends the run before the queued
    // graphic work is touched.
    RaisedMessage<System::InvalidOperationException>([] { CanvasRebuildQueue::get_Instance()->RunRebuilds(); });
    // Must go before the last run, where it would raise again.
    VeltoEngine::UI::ClipperTable::RemoveClipper(clipper);
    EXPECT_FALSE(CanvasRebuildQueue::IsRebuildingLayout());
    EXPECT_FALSE(CanvasRebuildQueue::IsRebuildingGraphics());
    UICalls().clear();
    Run(); // the graphic work queued before the failed pass is done now
    EXPECT_EQ(UICalls(), (UICallList{"1:3", "1:4", "1:G"}));
}
// The sets, the sort's comparison and the event's delegate are made once: a
// steady frame of queued work allocates nothing on the script heap.
TEST_F(UIRebuildQueueTest, ASteadyRunAllocatesNothing)
{
    Ref<UIRebuildProbe> root = Probe(1);
    Ref<UIRebuildProbe> middle = Probe(2, ObjectOf(root));
    Ref<UIRebuildProbe> leaf = Probe(3, ObjectOf(middle));
    auto frame = [&]
    {
        // Leaf first, so the sort has to reorder the elements in every frame.
        for (Ref<UIRebuildProbe> probe : {leaf, middle, root})
        {
            CanvasRebuildQueue::RegisterForLayoutRebuild(probe);
            CanvasRebuildQueue::RegisterForGraphicRebuild(probe);
        }
        Run();
        UICalls().clear();
    };
    // Warm-up frames, in which the sets may still grow and one-time objects are made, before the
    // count is taken.
    for (int32_t i = 0; i < 5; ++i)
        frame();
    // The collector's running total of bytes allocated, which a collection does not lower.
    // Equality after 100 frames therefore means no allocation at all, not merely that everything
    // was freed again.
    const size_t before = GC_get_total_bytes();
    for (int32_t i = 0; i < 100; ++i)
        frame();
    EXPECT_EQ(GC_get_total_bytes(), before);
}
} // namespace UITests
