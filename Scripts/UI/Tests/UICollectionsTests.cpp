// The component base, the recycle pools, the ordered index set and the
// clipper table with its rectangle arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/corlib/Exceptions.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/UI/Controls/ClipperTable.h"
#include "Scripts/UI/Controls/OrderedIndexSet.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/UI/Tests/UITestWorld.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace UITests
{
using VeltoEngine::Rect;
using VeltoEngine::UI::ClipperTable;
using VeltoEngine::UI::ClipRectMath;
using VeltoEngine::UI::ICanvasRectSource;
using VeltoEngine::UI::IRectClipper;
using VeltoEngine::UI::ListRecycler;
using VeltoEngine::UI::OrderedIndexSet;
using VeltoEngine::UI::RecyclePool;

// Records the hooks the engine's messages reach.
class UIBaseProbe : public VeltoEngine::UI::UIComponentBase
{
public:
    // The overrides only append their own names to the shared call list and do not call the base
    // versions. The test compares the whole list, so an extra or missing message fails as clearly
    // as a wrong order.
    void OnEnable() override { UICalls().push_back("OnEnable"); }
    void OnDisable() override { UICalls().push_back("OnDisable"); }
    void OnBeforeTransformParentChanged() override { UICalls().push_back("OnBeforeTransformParentChanged"); }
    void OnTransformParentChanged() override { UICalls().push_back("OnTransformParentChanged"); }
};

// Has no content, because the pool tests compare only which object comes back.
class UIPoolItem : public System::Object
{
};

class UISetItem : public System::Object
{
public:
    // A label for the checks. The class defines no equality of its own, so two items with the same
    // key are still two different items.
    int32_t key = 0;
    static Ref<UISetItem> Make(int32_t key)
    {
        Ref<UISetItem> item = New<UISetItem>();
        item->key = key;
        return item;
    }
};

// Counts how often it was asked to clip, which shows both double registration and calls after
// removal.
class UIClipProbe : public System::Object, public IRectClipper
{
public:
    int32_t applied = 0;
    void ApplyClipping() override { ++applied; }
};

// Stands in for a mask and reports whatever rectangle the test put into it.
class UIRectProbe : public System::Object, public ICanvasRectSource
{
public:
    Rect rect{};
    Rect get_canvasRect() override { return rect; }
};

namespace
{
// Each interface is named here in addition to the C++ base class, so that the runtime's
// description of the probe lists it too.
void DescribeCollectionsTestClasses(ambrel::ImageBuilder& image)
{
    image.Add<UIBaseProbe>("UITests", "UIBaseProbe",
                           [](ambrel::ClassBuilder<UIBaseProbe>& c) { c.Parent<VeltoEngine::UI::UIComponentBase>(); });
    image.Add<UIPoolItem>("UITests", "UIPoolItem");
    image.Add<UISetItem>("UITests", "UISetItem");
    image.Add<UIClipProbe>("UITests", "UIClipProbe",
                           [](ambrel::ClassBuilder<UIClipProbe>& c) { c.Implements<IRectClipper>(); });
    image.Add<UIRectProbe>("UITests", "UIRectProbe",
                           [](ambrel::ClassBuilder<UIRectProbe>& c) { c.Implements<ICanvasRectSource>(); });
}
const bool s_CollectionsTestClasses = AddUITestClasses(&DescribeCollectionsTestClasses);

using UISetOfItems = OrderedIndexSet<UISetItem>;

// The keys of the set in index order, each checked against the index map.
std::vector<int32_t> UISetKeys(Ref<UISetOfItems> set)
{
    // Walks the set by index and asks for the index of each item in turn, which finds a map entry
    // left stale by a removal, replacement or sort. The check is not fatal, so the keys are still
    // returned in full.
    std::vector<int32_t> keys;
    for (int32_t i = 0; i < set->Count(); ++i)
    {
        Ref<UISetItem> item = set->get_Item(i);
        EXPECT_EQ(set->IndexOf(item), i);
        keys.push_back(item->key);
    }
    return keys;
}
} // namespace

using UIBaseTest = UIWorldTest;

TEST_F(UIBaseTest, ActiveAndEnabledNeedsAnActiveObjectAndDestroyedHoldsForAHeldReference)
{
    GameObject* gameObject = NewObject("Base");
    Ref<UIBaseProbe> probe = Add<UIBaseProbe>(*gameObject);
    ASSERT_TRUE(probe);
    EXPECT_TRUE(probe->IsActiveAndEnabled());
    // Switching the object off leaves the component's own enabled flag set. Only the combined
    // answer changes, and the component does not count as destroyed.
    gameObject->SetActive(false);
    EXPECT_TRUE(probe->get_enabled());
    EXPECT_FALSE(probe->IsActiveAndEnabled());
    EXPECT_FALSE(probe->IsDestroyed());

    // Destroys the engine side while the test still holds its reference. The script object stays
    // usable for the question whether it was destroyed, which a null check on the reference would
    // not answer.
    DestroyScriptTestObject(gameObject);
    ASSERT_NE(probe.GetObject(), nullptr); // the script object is still held
    EXPECT_TRUE(probe->IsDestroyed());
}

TEST_F(UIBaseTest, EngineMessagesReachTheDerivedHooks)
{
    GameObject* parent = NewObject("Parent");
    GameObject* child = NewObject("Child");
    // The probe sits on the child, the object that is moved and switched off. Adding it gives
    // OnEnable, SetParent gives the pair of parent messages, and SetActive gives OnDisable, in
    // that order.
    Add<UIBaseProbe>(*child);
    child->GetTransform()->SetParent(parent->GetTransform(), kTransformWorldPositionStays);
    child->SetActive(false);
    EXPECT_EQ(UICalls(), (std::vector<std::string>{"OnEnable", "OnBeforeTransformParentChanged",
                                                   "OnTransformParentChanged", "OnDisable"}));
}

using UIPoolTest = UIWorldTest;

TEST_F(UIPoolTest, CreatesOnlyWhenEmptyAndHandsBackLastInFirstOut)
{
    Ref<RecyclePool<UIPoolItem>> pool = New<RecyclePool<UIPoolItem>>(nullptr, nullptr);
    // Both requests find the pool empty, so each creates an item and the count reaches 2. Handing
    // the two back and taking them again must leave it at 2.
    Ref<UIPoolItem> a = pool->Acquire();
    Ref<UIPoolItem> b = pool->Acquire();
    EXPECT_EQ(pool->get_createdCount(), 2);
    EXPECT_NE(a.GetObject(), b.GetObject());
    pool->Recycle(a);
    pool->Recycle(b);
    // The item recycled last comes out first: a then b went in, so b then a come out.
    EXPECT_EQ(pool->Acquire().GetObject(), b.GetObject());
    EXPECT_EQ(pool->Acquire().GetObject(), a.GetObject());
    EXPECT_EQ(pool->get_createdCount(), 2);
}

TEST_F(UIPoolTest, ARecycledListComesBackEmptyWithItsCapacity)
{
    Ref<System::Collections::Generic::List<int32_t>> list = ListRecycler<int32_t>::Acquire();
    list->Add(1);
    list->Add(2);
    list->Add(3);
    // Read after the three additions, when the list has storage. The same figure after recycling
    // shows that clearing dropped the items but kept that storage.
    const int32_t capacity = list->get_Capacity();
    ListRecycler<int32_t>::Recycle(list);
    Ref<System::Collections::Generic::List<int32_t>> again = ListRecycler<int32_t>::Acquire();
    // The recycler is reached through static calls only and hands out the list recycled last, so
    // this is the same object and not merely an equal one.
    EXPECT_EQ(again.GetObject(), list.GetObject());
    EXPECT_EQ(again->Count(), 0);
    EXPECT_EQ(again->get_Capacity(), capacity);
    ListRecycler<int32_t>::Recycle(again);
}

// Pushing a repeated release would give one list to two users.
TEST_F(UIPoolTest, ARepeatedReleaseIsLoggedOnceAndNeverHandedOutTwice)
{
    // Lists of float have a recycler of their own, apart from the one for int32_t used in the test
    // above, so the two tests do not share lists.
    Ref<System::Collections::Generic::List<float>> list = ListRecycler<float>::Acquire();
    ListRecycler<float>::Recycle(list);
    // The second release of the same list must be refused and logged. The two requests below then
    // get different lists; had it been pushed twice, both would get this one.
    ListRecycler<float>::Recycle(list);
    EXPECT_EQ(m_Log.Errors().size(), 1u);
    Ref<System::Collections::Generic::List<float>> first = ListRecycler<float>::Acquire();
    Ref<System::Collections::Generic::List<float>> second = ListRecycler<float>::Acquire();
    EXPECT_EQ(first.GetObject(), list.GetObject());
    EXPECT_NE(second.GetObject(), list.GetObject());
    ListRecycler<float>::Recycle(second);
    ListRecycler<float>::Recycle(first);
}

using UIOrderedSetTest = UIWorldTest;

TEST_F(UIOrderedSetTest, RemovalMovesTheLastItemIntoTheGap)
{
    Ref<UISetOfItems> set = New<UISetOfItems>();
    Ref<UISetItem> a = UISetItem::Make(1);
    Ref<UISetItem> b = UISetItem::Make(2);
    Ref<UISetItem> c = UISetItem::Make(3);
    set->Add(a);
    set->Add(b);
    set->Add(c);
    // From 1, 2, 3 the first item goes and the last one, 3, takes index 0, giving 3, 2. Nothing
    // else shifts, so code that removes while walking by index must look at the same index again.
    EXPECT_TRUE(set->Remove(a));
    EXPECT_EQ(UISetKeys(set), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(set->IndexOf(c), 0);
    EXPECT_EQ(set->IndexOf(b), 1);

    Ref<UISetItem> d = UISetItem::Make(4);
    set->Add(d);
    EXPECT_TRUE(set->Remove(d)); // the last one: the others keep their order
    EXPECT_EQ(UISetKeys(set), (std::vector<int32_t>{3, 2}));

    // Calls that have nothing to do answer instead of raising: adding a present item and removing
    // an absent one both give false, and the index of an absent item is -1.
    EXPECT_FALSE(set->AddIfAbsent(b));
    EXPECT_FALSE(set->Remove(a));
    EXPECT_EQ(set->IndexOf(a), -1);
    EXPECT_FALSE(set->Contains(a));
    EXPECT_EQ(UISetKeys(set), (std::vector<int32_t>{3, 2}));
}

TEST_F(UIOrderedSetTest, ReplacingAndRefusedCallsKeepTheSetConsistent)
{
    Ref<UISetOfItems> set = New<UISetOfItems>();
    Ref<UISetItem> a = UISetItem::Make(1);
    Ref<UISetItem> b = UISetItem::Make(2);
    set->Add(a);
    set->Add(b);

    Ref<UISetItem> x = UISetItem::Make(9);
    // Replacing must update the map for both items: a loses its entry and x takes over index 0.
    // The set then holds 9, 2.
    set->set_Item(0, x);
    EXPECT_FALSE(set->Contains(a));
    EXPECT_EQ(set->IndexOf(x), 0);

    // Unlike AddIfAbsent, Add raises on a duplicate. The keys are compared right afterwards,
    // because a refused call must leave neither the list nor the map changed.
    RaisedMessage<System::ArgumentException>([&] { set->Add(b); });
    EXPECT_EQ(UISetKeys(set), (std::vector<int32_t>{9, 2}));
    RaisedMessage<System::NotSupportedException>([&] { set->Insert(0, a); });
    RaisedMessage<System::NotImplementedException>([&] { set->GetEnumerator(); });
    // Index 2 is the first one past the end of a set of two items.
    RaisedMessage<System::ArgumentOutOfRangeException>([&] { set->RemoveAt(2); });
    EXPECT_EQ(UISetKeys(set), (std::vector<int32_t>{9, 2}));
}

TEST_F(UIOrderedSetTest, SortMapsEveryItemToItsNewIndexAlsoWhenTheComparisonRaises)
{
    Ref<UISetOfItems> set = New<UISetOfItems>();
    for (int32_t key : {5, 3, 8, 1, 9, 2, 7})
        set->Add(UISetItem::Make(key));
    // The keys are small, so their difference cannot overflow and serves as the comparison result.
    set->Sort(UISetOfItems::Comparison::FromLambda([](Ref<UISetItem> a, Ref<UISetItem> b) { return a->key - b->key; }));
    EXPECT_EQ(UISetKeys(set), (std::vector<int32_t>{1, 2, 3, 5, 7, 8, 9}));

    // Seven items cannot be sorted with fewer than six comparisons, so the sixth call is sure to
    // come and the exception leaves the sort unfinished.
    int32_t calls = 0;
    RaisedMessage<System::InvalidOperationException>(
        [&]
        {
            set->Sort(UISetOfItems::Comparison::FromLambda(
                [&calls](Ref<UISetItem> a, Ref<UISetItem> b)
                {
                    if (++calls == 6)
                        Raise<System::InvalidOperationException>("comparison failed");
                    return b->key - a->key;
                }));
        });
    // The order after a failed sort is not fixed, so the keys are sorted before the comparison.
    // What must hold is that no item is lost or doubled and that each one is found at its index.
    std::vector<int32_t> keys = UISetKeys(set); // checks every index
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 3, 5, 7, 8, 9}));
}

using UIClipperTest = UIWorldTest;

TEST_F(UIClipperTest, IntersectionsAndClipRectangles)
{
    // Ordered comparisons with NaN are false, so a check that only rejects sizes of zero or less
    // would let such a mask through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<Rect> masks;
        bool valid;
        Rect expected;
    };
    // For the overlap, x runs from 5 to 10 and y from 4 to 10, which gives Rect(5, 4, 5, 6). Masks
    // that share only an edge meet in zero width and count as invalid, and so does an empty list.
    const Case cases[] = {
        {"one mask", {Rect(1, 2, 30, 40)}, true, Rect(1, 2, 30, 40)},
        {"overlap", {Rect(0, 0, 10, 10), Rect(5, 4, 10, 10)}, true, Rect(5, 4, 5, 6)},
        {"disjoint", {Rect(0, 0, 10, 10), Rect(20, 20, 5, 5)}, false, Rect(0, 0, 0, 0)},
        {"shared edge", {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10)}, false, Rect(0, 0, 0, 0)},
        {"negative width", {Rect(0, 0, -5, 10)}, false, Rect(0, 0, 0, 0)},
        {"nan size", {Rect(0, 0, nan, 10)}, false, Rect(0, 0, 0, 0)},
        {"none", {}, false, Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        Ref<System::Collections::Generic::List<ICanvasRectSource>> masks =
            New<System::Collections::Generic::List<ICanvasRectSource>>();
        for (const Rect& r : c.masks)
        {
            Ref<UIRectProbe> probe = New<UIRectProbe>();
            probe->rect = r;
            masks->Add(Ref<ICanvasRectSource>(probe));
        }
        // Starts as the opposite of the expected answer, so a call that never writes its output
        // fails the check.
        bool valid = !c.valid;
        const Rect found = ClipRectMath::FindClipRect(masks, valid);
        EXPECT_EQ(valid, c.valid) << c.what;
        // An invalid result must also come back as the zero rectangle, not as a leftover of the
        // intersection.
        EXPECT_TRUE(Rect::Equal(found, c.expected)) << c.what;
    }
    // Touching rectangles meet in a zero-width rectangle at the shared edge.
    EXPECT_TRUE(Rect::Equal(ClipRectMath::IntersectRects(Rect(0, 0, 10, 10), Rect(10, 2, 10, 10)), Rect(10, 2, 0, 8)));
}

TEST_F(UIClipperTest, AClipperAddedTwiceClipsOnceAndARemovedOneNotAtAll)
{
    Ref<UIClipProbe> first = New<UIClipProbe>();
    Ref<UIClipProbe> second = New<UIClipProbe>();
    ClipperTable::AddClipper(first);
    // The repeated registration must not count: one pass clips the probe once, and a single
    // removal later is enough to take it out.
    ClipperTable::AddClipper(first);
    ClipperTable::AddClipper(second);
    // A null clipper is accepted, and the pass that follows still reaches the two real ones.
    ClipperTable::AddClipper(nullptr);
    ClipperTable::get_Instance()->ClipAll();
    EXPECT_EQ(first->applied, 1);
    EXPECT_EQ(second->applied, 1);
    ClipperTable::RemoveClipper(first);
    ClipperTable::get_Instance()->ClipAll();
    EXPECT_EQ(first->applied, 1);
    EXPECT_EQ(second->applied, 2);
    // The table is shared by the whole process, so the last probe is taken out again and does not
    // stay behind for later tests.
    ClipperTable::RemoveClipper(second);
}
} // namespace UITests
