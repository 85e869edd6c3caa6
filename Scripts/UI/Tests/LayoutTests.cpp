// The layout query's choice among size sources, and the layout rebuild
// request's climb, queueing and passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/canvas/CanvasFrameHooks.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/LayoutQuery.h"
#include "Scripts/UI/Controls/LayoutRebuildRequest.h"
#include "Scripts/UI/Tests/UITestWorld.h"

namespace UITests
{
using VeltoEngine::UI::CanvasRebuildQueue;
using VeltoEngine::UI::ILayoutArranger;
using VeltoEngine::UI::ILayoutContainer;
using VeltoEngine::UI::ILayoutSizeSource;
using VeltoEngine::UI::ISelfArranger;
using VeltoEngine::UI::LayoutQuery;
using VeltoEngine::UI::LayoutRebuildRequest;

// Offers fixed sizes and records "id:mh" and "id:mv" for its measures.
class UILayoutSource : public VeltoEngine::MonoBehaviour, public ILayoutSizeSource
{
public:
    int32_t id = 0;
    // A negative size means the source offers nothing for that value, so a source left at its
    // defaults has no say in the query and the case table uses -1 for "not offered".
    float minWidth = -1.0f;
    float preferredWidth = -1.0f;
    float minHeight = -1.0f;
    float preferredHeight = -1.0f;
    int32_t priority = 0;
    // Measures are logged as well as sizes being offered, so a test can check both the values and
    // the order in which the passes visit the components.
    void MeasureHorizontal() override { UICalls().push_back(std::to_string(id) + ":mh"); }
    void MeasureVertical() override { UICalls().push_back(std::to_string(id) + ":mv"); }
    float WidthMinimum() override { return minWidth; }
    float WidthPreferred() override { return preferredWidth; }
    float WidthFlexible() override { return -1.0f; }
    float HeightMinimum() override { return minHeight; }
    float HeightPreferred() override { return preferredHeight; }
    float HeightFlexible() override { return -1.0f; }
    int32_t SizePriority() override { return priority; }
};

// A group: sizes itself from its children and places them; records
// "id:mh", "id:mv", "id:ah" and "id:av".
class UILayoutGroupProbe : public UILayoutSource, public ILayoutContainer
{
public:
    // The group logs under the id it inherits from UILayoutSource, so its measure and arrange
    // calls share one number in the expected sequences.
    void ArrangeHorizontal() override { UICalls().push_back(std::to_string(id) + ":ah"); }
    void ArrangeVertical() override { UICalls().push_back(std::to_string(id) + ":av"); }
};

// A fitter: sizes its own rectangle.
class UILayoutFitterProbe : public VeltoEngine::MonoBehaviour, public ISelfArranger
{
public:
    int32_t id = 0;
    void ArrangeHorizontal() override { UICalls().push_back(std::to_string(id) + ":ah"); }
    void ArrangeVertical() override { UICalls().push_back(std::to_string(id) + ":av"); }
};

namespace
{
// The group names UILayoutSource as its parent and so takes ILayoutSizeSource from there. Both
// arranging probes list ILayoutArranger beside their narrower interface.
void DescribeLayoutTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UILayoutSource>("UITests", "UILayoutSource",
                              [](ambrel::ClassBuilder<UILayoutSource>& c)
                              { c.Parent<VeltoEngine::MonoBehaviour>().Implements<ILayoutSizeSource>(); });
    image.Add<UILayoutGroupProbe>(
        "UITests", "UILayoutGroupProbe",
        [](ambrel::ClassBuilder<UILayoutGroupProbe>& c)
        { c.Parent<UILayoutSource>().Implements<ILayoutContainer>().Implements<ILayoutArranger>(); });
    image.Add<UILayoutFitterProbe>(
        "UITests", "UILayoutFitterProbe",
        [](ambrel::ClassBuilder<UILayoutFitterProbe>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Implements<ISelfArranger>().Implements<ILayoutArranger>(); });
}
// The initialiser runs the registration during static initialisation, before the tests start; the
// stored value itself is not read.
const bool s_LayoutTestClasses = AddUITestClasses(&DescribeLayoutTestClasses);

using UILayoutCalls = std::vector<std::string>;
} // namespace

class UILayoutTest : public UIWorldTest
{
protected:
    void SetUp() override
    {
        UIWorldTest::SetUp();
        // The queue is one instance shared by the tests, so requests left from earlier would upset
        // the counts below. Running them can reach probes, which is why the call log is cleared
        // afterwards and not before.
        CanvasRebuildQueue::get_Instance()->RunRebuilds();
        UICalls().clear();
    }
    template <typename T>
    Ref<T> Source(GameObject* gameObject, int32_t id)
    {
        // The id is assigned after the component has been added, so until then the probe would log
        // under id 0.
        Ref<T> source = Add<T>(*gameObject);
        source->id = id;
        return source;
    }
    static Ref<CanvasRebuildQueue::ElementSet> QueuedLayout() { return CanvasRebuildQueue::get_Instance()->layoutSet; }
};

TEST_F(UILayoutTest, TheQueryTakesTheHighestPriorityThenTheLargestValue)
{
    struct SourceValues
    {
        int32_t priority;
        float minWidth;
        float preferredWidth;
        bool enabled;
    };
    struct Case
    {
        const char* what;
        std::vector<SourceValues> sources;
        float minimum;
        float preferred;
    };
    // Each size is resolved on its own. In "priority beats size" priority 1 offers minimum 50,
    // which wins over 80 at priority 0; neither source offers a preferred width, so that starts at
    // 0 and is raised to the minimum, 50. In "a higher priority offering nothing does not block"
    // the -1 values are skipped and 20 and 25 come from priority 0.
    const Case cases[] = {
        {"no sources", {}, 0.0f, 0.0f},
        {"priority beats size", {{1, 50, -1, true}, {0, 80, -1, true}}, 50.0f, 50.0f},
        {"equal priorities take the larger", {{0, -1, 30, true}, {0, -1, 40, true}}, 0.0f, 40.0f},
        {"a higher priority offering nothing does not block", {{1, -1, -1, true}, {0, 20, 25, true}}, 20.0f, 25.0f},
        {"preferred is never below minimum", {{0, 100, 60, true}}, 100.0f, 100.0f},
        {"a disabled source is ignored", {{2, 70, 90, false}, {0, 10, 15, true}}, 10.0f, 15.0f},
    };
    for (const Case& c : cases)
    {
        // A new object for each case keeps the sources of one row from competing with those of the
        // next.
        GameObject* gameObject = NewRectObject(c.what);
        for (const SourceValues& values : c.sources)
        {
            Ref<UILayoutSource> source = Source<UILayoutSource>(gameObject, 1);
            source->priority = values.priority;
            source->minWidth = values.minWidth;
            source->preferredWidth = values.preferredWidth;
            source->set_enabled(values.enabled);
        }
        Ref<VeltoEngine::RectTransform> rect = RectOf(gameObject);
        EXPECT_EQ(LayoutQuery::MinimumWidthOf(rect), c.minimum) << c.what;
        EXPECT_EQ(LayoutQuery::PreferredWidthOf(rect), c.preferred) << c.what;
        // Axis 0 is the horizontal one, so the generic query must agree with the width query.
        EXPECT_EQ(LayoutQuery::PreferredSizeOf(rect, 0), c.preferred) << c.what;
        // The probe offers -1 for its flexible width and the default -1 for its minimum height.
        // The query reports 0 for these, so the "not offered" marker does not reach callers.
        EXPECT_EQ(LayoutQuery::FlexibleWidthOf(rect), 0.0f) << c.what;
        EXPECT_EQ(LayoutQuery::MinimumHeightOf(rect), 0.0f) << c.what;
    }
    EXPECT_EQ(LayoutQuery::PreferredWidthOf(nullptr), 0.0f);
}

TEST_F(UILayoutTest, RequestsUnderOneRootQueueOneAndReturnTheRestToThePool)
{
    GameObject* root = NewRectObject("Root");
    Source<UILayoutGroupProbe>(root, 1);
    GameObject* first = NewRectObject("First", root);
    GameObject* second = NewRectObject("Second", root);
    Ref<VeltoEngine::UI::RecyclePool<LayoutRebuildRequest>> pool = Statics<LayoutRebuildRequest>().pool;
    // The pool is static, so its size depends on what ran earlier; the later counts are worked out
    // from this reading.
    const int32_t waiting = pool->stack->Count();

    // Neither child has a group of its own, so the first two requests climb to the group on the
    // root and all three name the same rectangle.
    LayoutRebuildRequest::RequestLayoutRebuild(RectOf(first));
    LayoutRebuildRequest::RequestLayoutRebuild(RectOf(second));
    LayoutRebuildRequest::RequestLayoutRebuild(RectOf(root));
    ASSERT_EQ(QueuedLayout()->Count(), 1);
    EXPECT_EQ(QueuedLayout()->get_Item(0)->GetTransform().GetObject(), RectOf(root).GetObject());
    // One request is in the queue; the others went straight back.
    const int32_t afterRequests = std::max(waiting - 1, 1);
    EXPECT_EQ(pool->stack->Count(), afterRequests);

    CanvasRebuildQueue::get_Instance()->RunRebuilds();
    // The horizontal axis is measured and arranged before the vertical one starts, so heights can
    // depend on final widths. Three requests still give a single rebuild.
    EXPECT_EQ(UICalls(), (UILayoutCalls{"1:mh", "1:ah", "1:mv", "1:av"}));
    EXPECT_EQ(pool->stack->Count(), afterRequests + 1); // the queued one is given back after the run

    // A rectangle without layout components and without a group above asks
    // for nothing.
    GameObject* lone = NewRectObject("Lone");
    LayoutRebuildRequest::RequestLayoutRebuild(RectOf(lone));
    EXPECT_EQ(QueuedLayout()->Count(), 0);
}

TEST_F(UILayoutTest, PassesMeasureUpArrangeDownAndFittersArrangeBeforeGroups)
{
    GameObject* root = NewRectObject("Root");
    Source<UILayoutGroupProbe>(root, 1);
    Source<UILayoutFitterProbe>(root, 2); // after the group in component order
    GameObject* child = NewRectObject("Child", root);
    Source<UILayoutGroupProbe>(child, 3);
    GameObject* plain = NewRectObject("Plain", root);
    GameObject* hidden = NewRectObject("Hidden", plain);
    Source<UILayoutGroupProbe>(hidden, 4); // under a rectangle without layout: not reached

    // Rebuilds at once without going through the queue, so the log can be read straight after the
    // call.
    LayoutRebuildRequest::RebuildNow(RectOf(root));
    // On each axis, measuring goes from the child (3) to the root (1), and arranging goes back
    // down: the fitter (2) first, so the group (1) places its children in the final size, then the
    // child (3). The fitter is no size source and has no measure entry, and 4 does not appear.
    EXPECT_EQ(UICalls(),
              (UILayoutCalls{"3:mh", "1:mh", "2:ah", "1:ah", "3:ah", "3:mv", "1:mv", "2:av", "1:av", "3:av"}));
}

TEST_F(UILayoutTest, ADisabledGroupStopsTheClimbToTheRoot)
{
    GameObject* root = NewRectObject("Root");
    Source<UILayoutGroupProbe>(root, 1);
    GameObject* middle = NewRectObject("Middle", root);
    // With its one group disabled, this level does not count as a layout group, although the root
    // above it has an enabled one.
    Source<UILayoutGroupProbe>(middle, 2)->set_enabled(false);
    GameObject* leaf = NewRectObject("Leaf", middle);
    Source<UILayoutGroupProbe>(leaf, 3);

    LayoutRebuildRequest::RequestLayoutRebuild(RectOf(leaf));
    ASSERT_EQ(QueuedLayout()->Count(), 1);
    // The climb ends at the disabled level, so the leaf becomes its own layout root.
    EXPECT_EQ(QueuedLayout()->get_Item(0)->GetTransform().GetObject(), RectOf(leaf).GetObject());
    // Leaves the shared queue empty for whatever runs next.
    CanvasRebuildQueue::get_Instance()->RunRebuilds();
}

TEST_F(UILayoutTest, TheEnginesDrivenPropertiesNoticeQueuesARequest)
{
    // The hook and the class's subscription must both be in place before the child is deactivated,
    // or the notice would reach nobody.
    InstallRectTransformReapplyHook();
    EnsureStatics<LayoutRebuildRequest>(); // the class subscribes when it initialises
    GameObject* root = NewRectObject("Root");
    Source<UILayoutGroupProbe>(root, 1);
    GameObject* child = NewRectObject("Child", root);
    child->SetActive(false); // the engine's rectangle asks for its driven values again
    ASSERT_EQ(QueuedLayout()->Count(), 1);
    // The notice concerns the child, but the request climbs to the group on its parent, as an
    // explicit request would.
    EXPECT_EQ(QueuedLayout()->get_Item(0)->GetTransform().GetObject(), RectOf(root).GetObject());
    CanvasRebuildQueue::get_Instance()->RunRebuilds();
}
} // namespace UITests
