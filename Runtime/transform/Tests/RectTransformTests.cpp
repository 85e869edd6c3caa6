// The rectangle transform: layout, propagation, reaction to direct moves,
// loads, world placement, its stored form and its animation binding.
#include "Runtime/transform/RectTransform.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/ObjectInstantiation.h"
#include "Runtime/transform/RectTransformPropertyBinding.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Declared ahead because the class macro below takes its address, while the definition needs the
// finished class.
void RegisterRectListenerHandlers();
} // namespace

// Records the rectangle messages its game object receives, as
// "<name>:Dimensions" and "<name>:Removed" in TransformMessageLog.
class TestRectListener : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestRectListener, Velto::Component)

    TestRectListener(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
};

// Passing the callback here ties the message handlers to the class registration, so a test has no
// separate step to install them.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TestRectListener, "TestRectListener", "", 9412, kClassFlagsNone,
                                            &RegisterRectListenerHandlers, nullptr, nullptr)

namespace
{
const TestClassRegistration s_RegisterRectListener(&TestRectListener::RegisterClass);

void RecordRectMessage(Object* receiver, const char* event)
{
    // The cast is unchecked; it holds because both handlers are registered for this class alone.
    GameObject* gameObject = static_cast<TestRectListener*>(receiver)->GetGameObject();
    TransformMessageLog().push_back(std::string(gameObject->GetName()) + ":" + event);
}

void RegisterRectListenerHandlers()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(
        TestRectListener::GetClassInfoStatic(), kOnRectTransformDimensionsChange,
        [](Object* receiver, int32_t, MessageData&) { RecordRectMessage(receiver, "Dimensions"); }, nullptr);
    registry.RegisterHandler(
        TestRectListener::GetClassInfoStatic(), kOnRectTransformRemoved,
        [](Object* receiver, int32_t, MessageData&) { RecordRectMessage(receiver, "Removed"); }, nullptr);
}

// Steps through neighbouring floats by adding to the bit pattern. For a positive ulps the
// magnitude grows whatever the sign of value. Near 100 one step is about 7.6e-6, so 11 steps give
// roughly 100.000084. The steps must not cross zero, where the bit patterns of the two signs are
// not adjacent.
float FloatUlpsAway(float value, int32_t ulps)
{
    int32_t bits = 0;
    // Copying the bytes avoids the undefined behaviour of reading a float through an int pointer.
    std::memcpy(&bits, &value, sizeof(bits));
    bits += ulps;
    float result = 0.0f;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

int CountLogged(const std::string& entry)
{
    int count = 0;
    for (const std::string& logged : TransformMessageLog())
        count += logged == entry ? 1 : 0;
    return count;
}

class RectTransformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        TransformMessageLog().clear();
    }
    void TearDown() override
    {
        // Last made, first destroyed. Children are not in the list, as they belong to the
        // hierarchy of a listed root.
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyTransformObject(*it);
    }

    // An active game object with a RectTransform (and a listener of the
    // rectangle messages); under parent when given, else a root the test owns.
    GameObject* MakeRect(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = NewTestObject<GameObject>();
        gameObject->SetName(name);
        // The rectangle transform is added first, so it becomes component 0, where the other
        // helpers and tests expect the transform.
        gameObject->AddComponentInternal(NewTestObject<UI::RectTransform>());
        gameObject->AddComponentInternal(NewTestObject<TestRectListener>());
        gameObject->SetActive(true);
        // Parenting comes after activation and passes no option to keep the world pose, so the
        // anchored values are kept and the layout follows the new parent.
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
        else
            m_Roots.push_back(gameObject);
        return gameObject;
    }
    GameObject* MakePlain(const char* name)
    {
        GameObject* gameObject = NewTransformObject(name);
        m_Roots.push_back(gameObject);
        return gameObject;
    }
    static UI::RectTransform& Rect(GameObject* gameObject)
    {
        // Unchecked cast: pass objects from MakeRect, not from MakePlain, whose transform is a
        // plain one.
        return *static_cast<UI::RectTransform*>(gameObject->GetTransform());
    }

    // The roots TearDown destroys. A test that makes a root by other means has to add it here
    // itself.
    std::vector<GameObject*> m_Roots;
};

void ExpectRect(const Rectf& expected, const Rectf& actual)
{
    // EXPECT_FLOAT_EQ allows four ulps, enough for the rounding of the layout arithmetic.
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.width, actual.width);
    EXPECT_FLOAT_EQ(expected.height, actual.height);
}

// ---- Layout ------------------------------------------------------------------

TEST_F(RectTransformTest, LayoutAgainstTheParentRectangle)
{
    struct Case
    {
        const char* name;
        Vector2f anchorMin, anchorMax, sizeDelta, anchored;
        // Relative to the child's own pivot, whereas localX and localY are relative to the
        // parent's pivot.
        Rectf rect;
        float localX, localY;
    };
    // The parent spans -50 to 50 on both axes and the pivots are centred. Stretched: the size is
    // 100 * (1 - 0) + 0 = 100, so the rectangle starts at -50. Corner anchored: the anchor lies at
    // (-50, -50) and the offset of 5 gives -45; a size of 20 by 10 around the pivot starts at
    // (-10, -5). Top right: the anchor (50, 50) plus (-5, 0) gives (45, 50).
    const Case cases[] = {
        {"stretched", {0, 0}, {1, 1}, {0, 0}, {0, 0}, {-50, -50, 100, 100}, 0, 0},
        {"corner anchored", {0, 0}, {0, 0}, {20, 10}, {5, 5}, {-10, -5, 20, 10}, -45, -45},
        {"top right, offset", {1, 1}, {1, 1}, {10, 10}, {-5, 0}, {-5, -5, 10, 10}, 45, 50},
    };
    GameObject* parent = MakeRect("Parent");
    // A new rectangle without a parent is 100 by 100 around its centre. Many of the numbers in the
    // other tests build on this default.
    ExpectRect(Rectf(-50, -50, 100, 100), Rect(parent).GetRect());
    EXPECT_EQ(0.0f, Rect(parent).GetLocalPosition().x);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* child = MakeRect(c.name, parent);
        UI::RectTransform& rect = Rect(child);
        rect.SetAnchorMin(c.anchorMin);
        rect.SetAnchorMax(c.anchorMax);
        rect.SetSizeDelta(c.sizeDelta);
        rect.SetAnchoredPosition(c.anchored);
        ExpectRect(c.rect, rect.GetRect());
        EXPECT_FLOAT_EQ(c.localX, rect.GetLocalPosition().x);
        EXPECT_FLOAT_EQ(c.localY, rect.GetLocalPosition().y);
    }
}

TEST_F(RectTransformTest, SettersIgnoreValuesWithinTenUlps)
{
    GameObject* gameObject = MakeRect("Panel");
    UI::RectTransform& rect = Rect(gameObject);
    // Reading the rectangle settles a pending layout, so that messages caused by the setup are
    // gone once the log is cleared.
    rect.GetRect();
    TransformMessageLog().clear();

    const float base = rect.GetSizeDelta().x;
    rect.SetSizeDelta(Vector2f(FloatUlpsAway(base, 5), rect.GetSizeDelta().y));
    // Compared exactly on purpose: five steps lie inside the tolerance, so the old value must stay
    // bit for bit, not be replaced by a nearly equal one.
    EXPECT_EQ(base, rect.GetSizeDelta().x);
    EXPECT_TRUE(TransformMessageLog().empty());

    // One step past the limit of ten. The value is now stored exactly, and since both anchors
    // coincide the width is the size delta itself.
    rect.SetSizeDelta(Vector2f(FloatUlpsAway(base, 11), rect.GetSizeDelta().y));
    EXPECT_EQ(FloatUlpsAway(base, 11), rect.GetSizeDelta().x);
    EXPECT_EQ(FloatUlpsAway(base, 11), rect.GetRect().width);
    EXPECT_EQ(1, CountLogged("Panel:Dimensions"));

    // +0 and -0 are equal; tiny values of opposite sign are not.
    EXPECT_TRUE(CompareVector2ApproximatelyUlps(Vector2f(0.0f, 1.0f), Vector2f(-0.0f, 1.0f), 10));
    // The literal rounds to the smallest denormal, so the two values are the nearest nonzero
    // neighbours of zero on either side. The sign decides here, not the tiny distance.
    EXPECT_FALSE(CompareVector2ApproximatelyUlps(Vector2f(1e-45f, 0.0f), Vector2f(-1e-45f, 0.0f), 10));
}

TEST_F(RectTransformTest, ParentResizePropagatesToEveryDependentDescendant)
{
    GameObject* parent = MakeRect("Parent");
    GameObject* stretched = MakeRect("Stretched", parent);
    Rect(stretched).SetAnchorMin(Vector2f(0, 0));
    Rect(stretched).SetAnchorMax(Vector2f(1, 1));
    Rect(stretched).SetSizeDelta(Vector2f(0, 0));
    GameObject* grandchild = MakeRect("Grandchild", stretched);
    // Both anchors sit in the lower left corner of Stretched, so this child keeps its size but
    // moves with that corner.
    Rect(grandchild).SetAnchorMin(Vector2f(0, 0));
    Rect(grandchild).SetAnchorMax(Vector2f(0, 0));
    GameObject* fixed = MakeRect("Fixed", parent);
    // The layouts are settled before the log is cleared; otherwise leftovers of the setup could be
    // counted as results of the resize.
    Rect(grandchild).GetRect();
    Rect(fixed).GetRect();
    TransformMessageLog().clear();

    // Doubling the width moves the parent's left edge from -50 to -100. Stretched takes over the
    // full 200 by 100, and the corner that Grandchild hangs on moves along to -100.
    Rect(parent).SetSizeDelta(Vector2f(200, 100));
    EXPECT_EQ(1, CountLogged("Parent:Dimensions"));
    EXPECT_EQ(1, CountLogged("Stretched:Dimensions"));
    ExpectRect(Rectf(-100, -50, 200, 100), Rect(stretched).GetRect());
    // The grandchild's size is its own, but the stretched parent's corner moved.
    EXPECT_FLOAT_EQ(-100.0f, Rect(grandchild).GetLocalPosition().x);
    // A centred child of fixed size keeps its rectangle: no announcement.
    EXPECT_EQ(0, CountLogged("Fixed:Dimensions"));
    // A changed position alone is not announced: the message is about the rectangle, and
    // Grandchild's is still the same around its pivot.
    EXPECT_EQ(0, CountLogged("Grandchild:Dimensions"));
}

TEST_F(RectTransformTest, DirectMoveShiftsTheAnchoredPositionWithoutResizing)
{
    GameObject* parent = MakeRect("Parent");
    GameObject* child = MakeRect("Child", parent);
    UI::RectTransform& rect = Rect(child);
    rect.SetAnchoredPosition(Vector2f(5, 5));
    const Rectf before = rect.GetRect();
    TransformMessageLog().clear();

    // With centred anchors and pivots the anchor point is the parent's origin, so the new local x
    // and y become the anchored position unchanged: (5, 5) turns into (12, -3). The anchored
    // position has no z, so the 7 stays in the local position.
    rect.SetLocalPosition(Vector3f(12, -3, 7));
    EXPECT_FLOAT_EQ(12.0f, rect.GetAnchoredPosition().x);
    EXPECT_FLOAT_EQ(-3.0f, rect.GetAnchoredPosition().y);
    ExpectRect(before, rect.GetRect());
    EXPECT_EQ(7.0f, rect.GetLocalPosition().z);
    EXPECT_EQ(0, CountLogged("Child:Dimensions"));
}

TEST_F(RectTransformTest, LoadModesOneFourAndEightAreSilent)
{
    const struct
    {
        // Whether OnLoaded is expected to announce the new size in this mode.
        int32_t mode;
        bool notifies;
    } cases[] = {{0, true}, {1, false}, {4, false}, {8, false}, {16, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        GameObject* gameObject = MakeRect("Loaded");
        UI::RectTransform& rect = Rect(gameObject);
        // Stored values that change the rectangle, as a read leaves them.
        ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { rect.Transfer(t); }, kTransferSkipOwnerReferences);
        // The bytes above hold the default size of 100 by 100. Changing the live object to 30 by
        // 40 makes the read below a real change; without it there would be nothing to announce in
        // any mode.
        rect.SetSizeDelta(Vector2f(30, 40));
        TransformMessageLog().clear();
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(
            bytes, [&](DirectBinaryRead& t) { rect.Transfer(t); }, kTransferSkipOwnerReferences));
        rect.OnLoaded(c.mode);
        // Counted before GetRect is called, so the result reflects what OnLoaded sent. The
        // rectangle itself must be right in the silent modes too.
        EXPECT_EQ(c.notifies ? 1 : 0, CountLogged("Loaded:Dimensions"));
        ExpectRect(Rectf(-50, -50, 100, 100), rect.GetRect());
    }
}

TEST_F(RectTransformTest, DeactivationForRemovalTellsTheHierarchy)
{
    GameObject* parent = MakeRect("Parent");
    MakeRect("Child", parent);
    // Zero stands for a deactivation without removal, which sends nothing; the nonzero argument
    // below does.
    Rect(parent).Deactivate(0);
    EXPECT_TRUE(TransformMessageLog().empty());
    Rect(parent).Deactivate(1);
    // The whole log is compared, so the order counts as well: the parent hears it before its
    // child, and no dimension message may slip in between.
    EXPECT_EQ((std::vector<std::string>{"Parent:Removed", "Child:Removed"}), TransformMessageLog());
}

// ---- World placement -----------------------------------------------------------

TEST_F(RectTransformTest, SetParentKeepingTheWorldPoseKeepsPositionAndRectSize)
{
    GameObject* from = MakeRect("From");
    GameObject* to = MakeRect("To");
    // The new parent differs in size, position and scale, so that none of the child's old local
    // values would fit by accident.
    Rect(to).SetSizeDelta(Vector2f(300, 50));
    Rect(to).SetLocalPosition(Vector3f(40, 10, 0));
    Rect(to).SetLocalScale(Vector3f(2, 2, 1));
    GameObject* child = MakeRect("Child", from);
    Rect(child).SetAnchorMin(Vector2f(0, 0));
    Rect(child).SetAnchorMax(Vector2f(1, 1));
    // Under From the child is 100 - 20 = 80 units wide and high. Stretched under To with the same
    // size delta it would be 280 by 30, so keeping the size requires a new delta.
    Rect(child).SetSizeDelta(Vector2f(-20, -20));
    Rect(child).SetAnchoredPosition(Vector2f(7, 3));

    Vector3f position;
    Vector2f size;
    Rect(child).GetWorldRectPositionAndSize(position, size);
    // The flag requests the kept world pose; without it the anchored values would be laid out
    // against To as they stand.
    ASSERT_TRUE(Rect(child).SetParent(&Rect(to), kTransformWorldPositionStays));

    Vector3f positionAfter;
    Vector2f sizeAfter;
    Rect(child).GetWorldRectPositionAndSize(positionAfter, sizeAfter);
    // An absolute tolerance, since the values pass through the scale of the new parent and back.
    EXPECT_NEAR(position.x, positionAfter.x, 1e-3f);
    EXPECT_NEAR(position.y, positionAfter.y, 1e-3f);
    EXPECT_NEAR(size.x, sizeAfter.x, 1e-3f);
    EXPECT_NEAR(size.y, sizeAfter.y, 1e-3f);
    ExpectTreeConsistent(Rect(to));
}

// ---- Stored form -----------------------------------------------------------------

TEST_F(RectTransformTest, StoredFormRoundTripsThroughEveryReader)
{
    GameObject* source = MakeRect("Source");
    UI::RectTransform& rect = Rect(source);
    // Ten different values, so that two swapped fields or components cannot go unnoticed.
    rect.SetAnchorMin(Vector2f(0.1f, 0.2f));
    rect.SetAnchorMax(Vector2f(0.3f, 0.4f));
    rect.SetAnchoredPosition(Vector2f(5, 6));
    rect.SetSizeDelta(Vector2f(7, 8));
    rect.SetPivot(Vector2f(0.9f, 1.0f));

    TypeTree tree;
    // The tree is built by the same Transfer that writes the bytes, so it describes their layout.
    // The swapped and the tolerant reads below both depend on it.
    TypeTreeBuilder builder(tree, kTransferSkipOwnerReferences, &rect, sizeof(UI::RectTransform));
    rect.Transfer(builder);
    EXPECT_STREQ("RectTransform", tree.Root().TypeName());
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { rect.Transfer(t); }, kTransferSkipOwnerReferences);
    // 20 floats of 4 bytes: rotation 4, position 3 and scale 3, then five pairs for the rectangle.
    // The exact size also shows that no reference to an owner was written.
    EXPECT_EQ(80u, bytes.size()) << "ten floats of the transform, ten of the rectangle";

    auto expect = [](UI::RectTransform& read, const char* how)
    {
        SCOPED_TRACE(how);
        EXPECT_EQ(Vector2f(0.1f, 0.2f), read.GetAnchorMin());
        EXPECT_EQ(Vector2f(0.3f, 0.4f), read.GetAnchorMax());
        EXPECT_EQ(Vector2f(5, 6), read.GetAnchoredPosition());
        EXPECT_EQ(Vector2f(7, 8), read.GetSizeDelta());
        EXPECT_EQ(Vector2f(0.9f, 1.0f), read.GetPivot());
        // The read marked the rectangle: it is recomputed from the read values.
        EXPECT_FLOAT_EQ(-6.3f, read.GetRect().x);
    };
    UI::RectTransform& direct = Rect(MakeRect("Direct"));
    // Computes the rectangle from the default values first. Without this call the later check
    // could pass merely because the rectangle had not been computed before the read.
    direct.GetRect();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(
        bytes, [&](DirectBinaryRead& t) { direct.Transfer(t); }, kTransferSkipOwnerReferences));
    expect(direct, "direct");
    UI::RectTransform& swapped = Rect(MakeRect("Swapped"));
    swapped.GetRect();
    // The bytes are reversed field by field with the tree's help, since the width of each value
    // must be known to swap it.
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped.Transfer(t); },
        kTransferSkipOwnerReferences | kTransferSwapEndianess));
    expect(swapped, "swapped");
    UI::RectTransform& tolerant = Rect(MakeRect("Tolerant"));
    tolerant.GetRect();
    // This reader is given the stored tree and finds fields by it instead of relying on the order
    // of the bytes.
    EXPECT_TRUE(ReadTolerantWith(
        tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant.Transfer(t); }, kTransferSkipOwnerReferences));
    expect(tolerant, "tolerant");
}

TEST_F(RectTransformTest, FormerFieldNameLoadsIntoTheAnchoredPosition)
{
    // Stored by an older version: the anchored position as "m_Position".
    Quaternionf rotation(0, 0, 0, 1);
    Vector3f position(0, 0, 0);
    Vector3f scale(1, 1, 1);
    Vector2f anchors(0.5f, 0.5f);
    Vector2f former(11, -4);
    Vector2f size(100, 100);
    // Used for both the tree and the bytes, so the description and the data cannot drift apart.
    // The parameter is generic because builder and writer are different types.
    auto fields = [&](auto& transfer)
    {
        TransferField(transfer, "m_LocalRotation", rotation);
        TransferField(transfer, "m_LocalPosition", position);
        TransferField(transfer, "m_LocalScale", scale);
        TransferField(transfer, "m_AnchorMin", anchors);
        TransferField(transfer, "m_AnchorMax", anchors);
        TransferField(transfer, "m_Position", former);
        TransferField(transfer, "m_SizeDelta", size);
        TransferField(transfer, "m_Pivot", anchors);
    };
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    // The fields need an enclosing root node; it carries the type name and must be closed before
    // the tree is used.
    builder.BeginField("Base", "RectTransform", nullptr, 0);
    fields(builder);
    builder.EndField();
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { fields(t); });

    UI::RectTransform& read = Rect(MakeRect("Read"));
    // The direct reader has no names to go by, so the tolerant one is needed to recognise the
    // former field.
    EXPECT_TRUE(ReadTolerantWith(
        tree.Root(), bytes, [&](TolerantBinaryRead& t) { read.Transfer(t); }, kTransferSkipOwnerReferences));
    EXPECT_EQ(Vector2f(11, -4), read.GetAnchoredPosition());
}

// ---- Replacement, repair and clones ------------------------------------------------

TEST_F(RectTransformTest, ReplacingAPlainTransformTakesItsPlaceAndPosition)
{
    GameObject* parent = MakePlain("Parent");
    GameObject* gameObject = NewTransformObject("Item");
    // The item sits in the middle of a chain of three, so the replacement has to take over a link
    // upwards and one downwards.
    gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
    GameObject* child = NewTransformObject("Child");
    child->GetTransform()->SetParent(gameObject->GetTransform(), 0);
    gameObject->GetTransform()->SetLocalPosition(Vector3f(3, 4, 5));

    UI::RectTransform* rect = NewTestObject<UI::RectTransform>();
    gameObject->ReplaceTransform(rect);
    EXPECT_EQ(rect, gameObject->GetComponentAtIndex(0));
    EXPECT_EQ(parent->GetTransform(), rect->GetParent());
    ASSERT_EQ(1u, rect->GetChildrenCount());
    EXPECT_EQ(child->GetTransform(), rect->GetChild(0));
    // The anchors are at their centred default, so the plain local x and y carry over directly as
    // the anchored position; the z of 5 has no place there and stays in the local position.
    EXPECT_EQ(Vector2f(3, 4), rect->GetAnchoredPosition());
    EXPECT_EQ(5.0f, rect->GetLocalPosition().z);
    ExpectTreeConsistent(*parent->GetTransform());
}

TEST_F(RectTransformTest, RepairKeepsTheRectTransformThatFollowsAPlainOne)
{
    GameObject* parent = MakePlain("Parent");
    GameObject* gameObject = NewTransformObject("Both");
    gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
    GameObject* child = NewTransformObject("Child");
    child->GetTransform()->SetParent(gameObject->GetTransform(), 0);
    gameObject->GetTransform()->SetLocalPosition(Vector3f(6, 7, 8));
    // Added between the two transforms, giving the order plain, listener, rectangle. The repair
    // therefore has to move the rectangle to the front, not just drop the first entry.
    AddTransformListener(*gameObject);
    UI::RectTransform* rect = NewTestObject<UI::RectTransform>();
    // Attaching without notification leaves the object with two transforms; ReplaceTransform would
    // have swapped them.
    gameObject->AttachComponentNoNotify(rect);
    const bool activeBefore = gameObject->IsActiveInHierarchy();

    ScopedLogCapture capture;
    gameObject->CheckConsistency();
    // Comparing the full list requires this one error and no other from the repair.
    EXPECT_EQ((std::vector<std::string>{"GameObject has multiple Transform components! Merged into single one."}),
              capture.Errors());
    ASSERT_EQ(2u, gameObject->GetComponentCount());
    // Of the three components two remain, with the survivor in slot 0 and the listener behind it.
    EXPECT_EQ(rect, gameObject->GetComponentAtIndex(0));
    EXPECT_STREQ("TestTransformListener", gameObject->GetComponentAtIndex(1)->GetClassName());
    EXPECT_EQ(parent->GetTransform(), rect->GetParent());
    ASSERT_EQ(1u, rect->GetChildrenCount());
    EXPECT_EQ(child->GetTransform(), rect->GetChild(0));
    // The pose comes from the plain transform that was dropped; the rectangle attached later never
    // had these values set.
    EXPECT_EQ(8.0f, rect->GetLocalPosition().z);
    EXPECT_EQ(Vector2f(6, 7), rect->GetAnchoredPosition());
    EXPECT_EQ(activeBefore, gameObject->IsActiveInHierarchy());
    ExpectTreeConsistent(*parent->GetTransform());
}

TEST_F(RectTransformTest, ClonesKeepTheRectangleFieldsAndPlaceThePivot)
{
    GameObject* parent = MakeRect("Canvas");
    GameObject* source = MakeRect("Button", parent);
    Rect(source).SetAnchorMin(Vector2f(0, 0));
    // Stretched in x and fixed in y. Under the 100 wide canvas the size is 100 - 10 = 90 by 30,
    // and the pivot puts the rectangle at x = -0.25 * 90 = -22.5, y = 0.
    Rect(source).SetAnchorMax(Vector2f(1, 0));
    Rect(source).SetSizeDelta(Vector2f(-10, 30));
    Rect(source).SetPivot(Vector2f(0.25f, 0));

    // The clone gets the same parent as its source, so equal fields must yield an equal rectangle.
    // It goes down with the canvas and is not added to m_Roots.
    Object* result = CloneObjectWithParent(*source, parent->GetTransform(), false);
    GameObject* clone = ObjectCast<GameObject>(result);
    ASSERT_NE(nullptr, clone);
    UI::RectTransform* rect = ObjectCast<UI::RectTransform>(clone->GetTransform());
    ASSERT_NE(nullptr, rect);
    EXPECT_EQ(Vector2f(1, 0), rect->GetAnchorMax());
    EXPECT_EQ(Vector2f(-10, 30), rect->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.25f, 0), rect->GetPivot());
    ExpectRect(Rect(source).GetRect(), rect->GetRect());

    Object* placed = InstantiateObject(*source, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1));
    GameObject* placedObject = ObjectCast<GameObject>(placed);
    ASSERT_NE(nullptr, placedObject);
    // Instantiated without a parent, so it is a root of its own and TearDown has to be told about
    // it.
    m_Roots.push_back(placedObject);
    // The requested world position applies to the pivot, even though the source's pivot is off
    // centre and its anchors stretch.
    EXPECT_FLOAT_EQ(2.0f, placedObject->GetTransform()->GetPosition().y);
}

// ---- Animation binding -------------------------------------------------------------

TEST_F(RectTransformTest, BindingServesOnlyTheLocalPositionZOfRectTransforms)
{
    const RectTransformPropertyBinding& binding = GetRectTransformPropertyBinding();
    const char* name = "m_LocalPosition.z";
    // The expected hash is computed with zlib itself, independently of the code under test. The
    // inner call with a null buffer returns the initial CRC value.
    const uint32_t zlibHash = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(name), static_cast<uInt>(std::strlen(name))));

    GenericBinding generic;
    EXPECT_TRUE(binding.GenerateBinding(core::string(name), false, generic));
    EXPECT_EQ(zlibHash, generic.attribute);
    EXPECT_EQ(GetMessageParameterClass(kMessageParameterFloat), binding.GetValueType(generic));
    GenericBinding untouched;
    // Two refusals share one binding: the right name with the flag set, and another axis with the
    // flag clear. The zero attribute checked below shows that neither wrote to it.
    EXPECT_FALSE(binding.GenerateBinding(core::string(name), true, untouched));
    EXPECT_FALSE(binding.GenerateBinding(core::string("m_LocalPosition.y"), false, untouched));
    EXPECT_EQ(0u, untouched.attribute);
    // A binding that was not generated has no value type, so null is a regular answer here.
    EXPECT_EQ(nullptr, binding.GetValueType(untouched));

    GameObject* gameObject = MakeRect("Animated");
    CurveTarget target;
    target.target = gameObject->GetTransform();
    // Written through the binding and read back both ways, so a matching error in its getter and
    // setter would still show at the transform.
    binding.SetFloatValue(target, 4.5f);
    EXPECT_EQ(4.5f, binding.GetFloatValue(target));
    EXPECT_EQ(4.5f, gameObject->GetTransform()->GetLocalPosition().z);

    GameObject* plain = MakePlain("Plain");
    plain->GetTransform()->SetLocalPosition(Vector3f(0, 0, 9));
    CurveTarget plainTarget;
    plainTarget.target = plain->GetTransform();
    // The plain transform really has a z of 9, so 0 means that the binding declined to read it.
    // The write after it must be dropped in the same way, leaving the 9.
    EXPECT_EQ(0.0f, binding.GetFloatValue(plainTarget));
    binding.SetFloatValue(plainTarget, 1.0f);
    EXPECT_EQ(9.0f, plain->GetTransform()->GetLocalPosition().z);
}
} // namespace
