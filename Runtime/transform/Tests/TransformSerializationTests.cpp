// Stored forms of Transform and GameObject, the repairs run after a load, and
// the searches by path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Creates a component of the class described by classInfo, gives it its reset values and only then
// puts it into the game object's list. The static_cast is unchecked, so classInfo must name a
// class derived from Velto::Component.
Velto::Component* AddPlainTransform(GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    Velto::Component* component =
        static_cast<Velto::Component*>(Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    gameObject.AddComponentInternal(component);
    return component;
}

// Lets AddPlainTransform stand behind the service slot: code that asks the slot for a component
// while a test runs gets one built by that function.
struct AddPlainTransformService final : IAddComponentWithoutChecksService
{
    Velto::Component* AddComponentWithoutChecks(GameObject& gameObject, const RuntimeClassInfo* classInfo) override
    {
        return AddPlainTransform(gameObject, classInfo);
    }
};
// The slot is handed the address of this object, so it has static storage and outlives each
// registration made in SetUp.
AddPlainTransformService s_AddPlainTransformService;

class TransformSerializationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        AddComponentWithoutChecksServiceSlot().Register(&s_AddPlainTransformService);
    }
    // The slot is emptied before the objects go, so no component can be created through it during
    // the teardown.
    void TearDown() override
    {
        AddComponentWithoutChecksServiceSlot().Register(nullptr);
        // Walks backwards, so that a game object made after its components is destroyed ahead of
        // them.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObject(*it);
    }
    // A bare object owned by the test (destroyed at the end, last made first).
    template <typename T>
    T* Make()
    {
        T* object = NewTestObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    // A game object with the given components, bound without any checks.
    GameObject* MakeGameObject(const char* name, std::vector<Velto::Component*> components)
    {
        // The caller has made the components already, so the game object lands behind them in
        // m_Objects and the reverse teardown reaches it first.
        GameObject* gameObject = Make<GameObject>();
        gameObject->SetName(name);
        for (Velto::Component* component : components)
            gameObject->AttachComponentNoNotify(component);
        return gameObject;
    }

    // Raw pointers that TearDown destroys, one call for each entry. An object that a test destroys
    // itself must therefore come from NewTestObject or NewTransformObject and not from Make, or it
    // would be destroyed twice.
    std::vector<Object*> m_Objects;
};

// Lists the class names in the order of the component list, so one comparison checks both content
// and order. A null entry becomes the text "null" instead of being followed.
std::vector<std::string> ClassNames(const GameObject& gameObject)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Velto::Component* component = gameObject.GetComponentAtIndex(i);
        names.push_back(component != nullptr ? component->GetClassName() : "null");
    }
    return names;
}

// ---- Transform ---------------------------------------------------------------

TEST_F(TransformSerializationTest, TransformRoundTripsThroughEveryReader)
{
    // One source with a father and a child is written once, and the same bytes then go through the
    // direct, the swapped and the tolerant reader, which must all give the same result.
    Transform* parent = Make<Transform>();
    Transform* child = Make<Transform>();
    Transform* source = Make<Transform>();
    // The ten values are chosen so that a mixed-up axis shows. The rotation has unit length
    // already (0.36 + 0.64 = 1), so normalising would not change what is compared.
    source->SetSerializedTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(4, 5, 6));
    source->AppendChildLink(child);
    parent->AppendChildLink(source);

    // The tree describes the layout of the written bytes. The swapped read needs it to know how
    // wide each field is, the tolerant read to match the stored fields by description.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, source, sizeof(Transform));
    source->Transfer(builder);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    // m_GameObject, ten floats, one child, the father: 12 + 40 + 4 + 12 + 12.
    EXPECT_EQ(80u, bytes.size());

    // Checks one value from each of position, rotation and scale, then the links. The ASSERT on
    // the count leaves only this lambda, which is enough to keep GetChild(0) from reading an empty
    // list.
    auto expect = [&](Transform& read, const char* how)
    {
        SCOPED_TRACE(how);
        EXPECT_EQ(2.0f, read.GetSerializedLocalPosition().y);
        EXPECT_EQ(0.8f, read.GetSerializedLocalRotation().w);
        EXPECT_EQ(6.0f, read.GetSerializedLocalScale().z);
        ASSERT_EQ(1u, read.GetChildrenCount());
        // The references must resolve to the very objects the source was linked to, not to copies
        // of them.
        EXPECT_EQ(child, read.GetChild(0));
        EXPECT_EQ(parent, read.GetParent());
    };
    Transform* direct = Make<Transform>();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
    expect(*direct, "direct");
    Transform* swapped = Make<Transform>();
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); }, kTransferSwapEndianess));
    expect(*swapped, "swapped");
    Transform* tolerant = Make<Transform>();
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
    expect(*tolerant, "tolerant");

    // The reads linked nothing back: only source is parent's child.
    for (Transform* read : {direct, swapped, tolerant})
        read->SetSerializedTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    EXPECT_EQ(1u, parent->GetChildrenCount());
    for (Transform* read : {direct, swapped, tolerant})
    {
        // Unlink the copies so the teardown destroys plain objects.
        const_cast<dynamic_array<Transform*>&>(read->GetChildren()).Clear();
    }
}

// With the flag set, the form shrinks from 80 bytes to the 40 of the ten floats (10 * 4): the game
// object, the child list and the father are all left out.
TEST_F(TransformSerializationTest, SkippingOwnerReferencesStoresOnlyTheLocalValues)
{
    Transform* source = Make<Transform>();
    Transform* child = Make<Transform>();
    source->AppendChildLink(child);
    const ByteArray bytes =
        WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); }, kTransferSkipOwnerReferences);
    EXPECT_EQ(40u, bytes.size());

    Transform* read = Make<Transform>();
    Transform* keptFather = Make<Transform>();
    // The reading transform gets a father beforehand. Without it, a read that left the link alone
    // could not be told from one that set it to null.
    keptFather->AppendChildLink(read);
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(
        bytes, [&](DirectBinaryRead& t) { read->Transfer(t); }, kTransferSkipOwnerReferences));
    EXPECT_EQ(keptFather, read->GetParent());
    // The source has a child, but the list was not stored, so the reader's list stays empty.
    EXPECT_EQ(0u, read->GetChildrenCount());
}

TEST_F(TransformSerializationTest, RemapVisitsChildrenAndFatherAndWritesBack)
{
    Transform* source = Make<Transform>();
    Transform* child = Make<Transform>();
    Transform* other = Make<Transform>();
    source->AppendChildLink(child);

    // Replaces one ID by another, hands back all others unchanged, and notes the flags of each
    // reference in the order of the visits.
    struct Swap : GenerateIDFunctor
    {
        InstanceID from = 0, to = 0;
        std::vector<FieldMetaFlags> flags;
        InstanceID GenerateInstanceID(InstanceID id, FieldMetaFlags metaFlags) override
        {
            flags.push_back(metaFlags);
            return id == from ? to : id;
        }
    } functor;
    // Only the child's ID is exchanged. The source has neither a game object nor a father, yet the
    // expected flags below have three entries, so null references are passed to the functor too.
    functor.from = child->GetInstanceID();
    functor.to = other->GetInstanceID();
    IDRemapTransfer remap(kTransferNoOptions, true);
    remap.SetGenerateIDFunctor(&functor);
    source->Transfer(remap);
    // The ID returned by the functor ends up in the list: the source now lists a transform that
    // was never linked to it.
    EXPECT_EQ(other, source->GetChild(0));
    // m_GameObject, the child, the father.
    EXPECT_EQ((std::vector<FieldMetaFlags>{0x41, 0x41, 0x01}), functor.flags);
    // After the remap the two ends disagree: the source lists other, whose father it is not. The
    // list is emptied so that the teardown does not follow it.
    const_cast<dynamic_array<Transform*>&>(source->GetChildren()).Clear();
}

TEST_F(TransformSerializationTest, CheckConsistencyRepairsValuesAndChildList)
{
    Transform* parent = Make<Transform>();
    Transform* a = Make<Transform>();
    Transform* b = Make<Transform>();
    Transform* c = Make<Transform>();
    Transform* elsewhere = Make<Transform>();
    parent->AppendChildLink(a);
    parent->AppendChildLink(b);
    // Gives c a different father, so its entry in parent's list below contradicts the link that c
    // itself holds.
    elsewhere->AppendChildLink(c);
    // A reference to parent's own list, so the entries can be damaged here and the repaired list
    // read through the same name after the check.
    auto& children = const_cast<dynamic_array<Transform*>&>(parent->GetChildren());
    children.PushBack(a);
    children.PushBack(nullptr);
    // The list now reads a, b, a, null, c. The check has to drop the second a, the null and c,
    // each for a reason of its own with its own message, and leave a, b in their old order.
    children.PushBack(c);
    // NaN and infinity must become 0 one component at a time, so the 2 beside the NaN survives.
    // The all-zero rotation has length 0 and cannot be normalised by division; it must become the
    // identity, with w = 1.
    parent->SetSerializedTRS(Vector3f(std::numeric_limits<float>::quiet_NaN(), 2, 0), Quaternionf(0, 0, 0, 0),
                             Vector3f(1, std::numeric_limits<float>::infinity(), 1));

    ScopedLogCapture capture;
    parent->CheckConsistency();
    EXPECT_EQ((std::vector<Transform*>{a, b}), std::vector<Transform*>(children.begin(), children.end()));
    EXPECT_EQ(0.0f, parent->GetSerializedLocalPosition().x);
    EXPECT_EQ(2.0f, parent->GetSerializedLocalPosition().y);
    EXPECT_EQ(0.0f, parent->GetSerializedLocalScale().y);
    EXPECT_EQ(1.0f, parent->GetSerializedLocalRotation().w);
    std::vector<std::string> errors = capture.Errors();
    // Sorted, so the test demands the three messages but not the order in which the repairs report
    // them.
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(
        (std::vector<std::string>{
            "CheckConsistency: Transform child can't be loaded", "CheckConsistency: Transform child has another parent",
            "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links "
            "from parent"}),
        errors);
}

TEST_F(TransformSerializationTest, CheckConsistencyCutsACircleOfStoredFathers)
{
    // Describes one damaged hierarchy: how many transforms form the circle, and whether the check
    // starts on the circle or at a transform hanging below it.
    struct Circle
    {
        const char* name;
        int length;       // transforms on the circle, each the father of the one before
        bool fromOutside; // the checked transform hangs below the circle
    };
    for (const Circle circle :
         {Circle{"own father", 1, false}, Circle{"pair", 2, false}, Circle{"below a pair", 2, true}})
    {
        SCOPED_TRACE(circle.name);
        std::vector<Transform*> ring;
        for (int i = 0; i < circle.length; ++i)
            ring.push_back(Make<Transform>());
        // Makes ring[i + 1] the father of ring[i], with the modulo closing the circle. With length
        // 1, ring[0] becomes its own father; with length 2, ring[0] and ring[1] are each other's
        // father.
        for (int i = 0; i < circle.length; ++i)
            ring[(i + 1) % circle.length]->AppendChildLink(ring[i]);
        Transform* checked = ring[0];
        if (circle.fromOutside)
        {
            // This transform is not on the circle itself, but the way up from it runs into the
            // circle and would never end.
            checked = Make<Transform>();
            ring[0]->AppendChildLink(checked);
        }

        ScopedLogCapture capture;
        checked->CheckConsistency();
        int roots = 0;
        for (Transform* t : ring)
            roots += t->GetParent() == nullptr ? 1 : 0;
        // Exactly one link may be cut. With a pair, no cut leaves 0 roots and cutting both links
        // leaves 2; only one cut gives 1 and keeps the rest of the hierarchy together.
        ASSERT_EQ(roots, 1);
        // When the check starts below the circle, the test leaves open which transform of the ring
        // becomes the root.
        if (!circle.fromOutside)
        {
            EXPECT_EQ(checked->GetParent(), nullptr) << "the checked transform is the one cut";
        }
        // The cut has to happen at both ends: a transform that lost its father must also be gone
        // from that father's list, or this comparison finds the leftover entry.
        for (Transform* t : ring)
            for (Transform* child : t->GetChildren())
                EXPECT_EQ(child->GetParent(), t);
        // Going up from the checked transform now ends at one without a father.
        EXPECT_EQ(checked->GetRoot()->GetParent(), nullptr);
        EXPECT_EQ(capture.Errors(),
                  std::vector<std::string>{"CheckConsistency: Transform is its own ancestor; it leaves its parent"});
    }
}

TEST_F(TransformSerializationTest, RotationIsNormalised)
{
    Transform* t = Make<Transform>();
    // A rotation of length 2: dividing by the length gives w = 2 / 2 = 1. Unlike the zero rotation
    // above, this one still has a direction that can be kept.
    t->SetSerializedTRS(Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 2), Vector3f(1, 1, 1));
    t->CheckConsistency();
    EXPECT_EQ(1.0f, t->GetSerializedLocalRotation().w);
}

// ---- Paths ---------------------------------------------------------------------

TEST_F(TransformSerializationTest, PathsAndSearches)
{
    // Builds Root with two children, both called Arm. The first Arm holds Hand2, the second holds
    // Hand, so a search that settles for the first matching name at each level goes wrong.
    GameObject* root = NewTransformObject("Root");
    GameObject* first = NewTransformObject("Arm");
    GameObject* second = NewTransformObject("Arm");
    GameObject* hand = NewTransformObject("Hand");
    GameObject* lonely = NewTransformObject("Hand");
    first->GetTransform()->SetParent(root->GetTransform(), 0);
    second->GetTransform()->SetParent(root->GetTransform(), 0);
    hand->GetTransform()->SetParent(second->GetTransform(), 0);
    lonely->GetTransform()->SetParent(first->GetTransform(), 0);
    // Renamed after it was linked, so the searches must see the current name. Hand is also the
    // beginning of Hand2, which shows whether whole names are compared.
    lonely->SetName("Hand2");

    Transform* r = root->GetTransform();
    // The first Arm matches but has no child called Hand, so the search must go back and try the
    // second Arm.
    EXPECT_EQ(hand->GetTransform(), r->FindChildByPath("Arm/Hand", false));
    EXPECT_EQ("Arm/Hand", std::string(hand->GetTransform()->GetPathRelativeTo(r).c_str()));
    // A null base gives the path from the root, with the root's own name included; a transform
    // relative to itself gives an empty path.
    EXPECT_EQ("Root/Arm/Hand", std::string(hand->GetTransform()->GetPathRelativeTo(nullptr).c_str()));
    EXPECT_EQ("", std::string(r->GetPathRelativeTo(r).c_str()));
    // The root has no father, so a step upwards ends the search without a result.
    EXPECT_EQ(nullptr, r->FindChildByPath("../Arm", false));
    // Traced from the first Arm: up to Root, down to the Arm that has a Hand, which is the second,
    // down to Hand, and up again to the second Arm.
    EXPECT_EQ(second->GetTransform(), first->GetTransform()->FindChildByPath("../Arm/Hand/..", false));
    // Two dots mean the father only when they are the whole step. Here they are part of a name,
    // and no child is called that.
    EXPECT_EQ(nullptr, r->FindChildByPath("..Arm", false));

    EXPECT_EQ(r, Transform::FindByAbsolutePath("/Root"));
    // A leading slash ties the first name to a root, and Hand is not one. Without the slash, as in
    // the next search, Hand is found two levels down.
    EXPECT_EQ(nullptr, Transform::FindByAbsolutePath("/Hand"));
    EXPECT_EQ(hand->GetTransform(), Transform::FindByAbsolutePath("Hand"));
    // The beginning of a root's name is not a match.
    EXPECT_EQ(nullptr, Transform::FindByAbsolutePath("/Roo"));
    EXPECT_EQ(hand->GetTransform(), Transform::FindByAbsolutePath("/Root/Arm/Hand"));

    // The other four objects hang below root and get no destroy call of their own.
    DestroyTransformObject(root);
}

// ---- GameObject ------------------------------------------------------------------

TEST_F(TransformSerializationTest, GameObjectRepairTable)
{
    // One damaged component list, with the list and the messages that must be there after a single
    // CheckConsistency.
    struct Case
    {
        const char* name;
        std::vector<const char*> before; // "T" transform, "L" listener, "T2" second transform
        bool persistent;
        std::vector<std::string> after;
        std::vector<std::string> errors;
    };
    // The rows differ in what may be repaired silently: moving a transform to the front reports
    // nothing, while adding, merging or removing does. Two transforms are merged into one only on
    // an object that is not persistent; a persistent one keeps both and only reports them.
    const Case cases[] = {
        {"duplicate",
         {"T", "L", "L"},
         false,
         {"Transform", "TestTransformListener"},
         {"Object GameObject (named 'duplicate') has multiple entries of the same TestTransformListener component. "
          "Removing it!"}},
        {"no transform",
         {"L"},
         false,
         {"Transform", "TestTransformListener"},
         {"Transform component could not be found on game object. Adding one!"}},
        {"transform third",
         {"L", "L2", "T"},
         false,
         {"Transform", "TestTransformListener", "TestTransformListener"},
         {}},
        {"prefab",
         {"T", "T2"},
         true,
         {"Transform", "Transform"},
         {"Prefab has multiple Transform components! Removing them automatically would not be safe."}},
        {"merged",
         {"T", "T2"},
         false,
         {"Transform"},
         {"GameObject has multiple Transform components! Merged into single one."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Velto::Component*> components;
        Velto::Component* listener = nullptr;
        // Any kind that begins with T makes a new transform. A repeated "L" attaches the same
        // listener again, which gives the duplicate entry, while "L2" makes a second listener that
        // is no duplicate and has to stay. So {"T", "L", "L"} holds two objects in three entries.
        for (const char* kind : c.before)
        {
            if (kind[0] == 'T')
                components.push_back(NewTestObject<Transform>());
            else if (std::string(kind) == "L" && listener != nullptr)
                components.push_back(listener);
            else
                components.push_back(listener = NewTestObject<TestTransformListener>());
        }
        // Not taken from Make, because DestroyTransformObject destroys it at the end of each
        // round.
        GameObject* gameObject = NewTestObject<GameObject>();
        gameObject->SetName(c.name);
        for (Velto::Component* component : components)
            gameObject->AttachComponentNoNotify(component);
        gameObject->SetIsPersistent(c.persistent);

        ScopedLogCapture capture;
        gameObject->CheckConsistency();
        EXPECT_EQ(c.after, ClassNames(*gameObject));
        EXPECT_EQ(c.errors, capture.Errors());
        gameObject->SetIsPersistent(false);
        DestroyTransformObject(gameObject);
    }
}

// The merge of duplicate transforms runs inside a load's consistency checks:
// it must not wake components whose own checks have not run, and an awake
// hierarchy it puts to sleep is the one woken again, never keep's hierarchy.
TEST_F(TransformSerializationTest, TheDuplicateTransformRepairWakesOnlyWhatWasAwake)
{
    {
        SCOPED_TRACE("a game object still being loaded");
        // Serves only as the source of the active state that the object being loaded takes over
        // further down.
        GameObject* awake = NewTransformObject("Awake");
        GameObject* gameObject = NewTestObject<GameObject>();
        gameObject->SetName("Loading");
        gameObject->AttachComponentNoNotify(NewTestObject<Transform>());
        gameObject->AttachComponentNoNotify(NewTestObject<Transform>());
        auto* listener = NewTestObject<TestTransformListener>();
        gameObject->AttachComponentNoNotify(listener);
        gameObject->CopyActiveStateFrom(*awake); // its stored active flag, not yet woken
        ScopedLogCapture capture;
        gameObject->CheckConsistency();
        // The only message is the one about the merge, and one of the two transforms is gone: the
        // remaining one and the listener make two components.
        EXPECT_EQ(1u, capture.Errors().size());
        EXPECT_EQ(2u, gameObject->GetComponentCount());
        // Neither count may move: the object was not awake before the merge, so the merge has
        // nothing to put to sleep and nothing to wake.
        EXPECT_EQ(0, listener->m_Wakes);
        EXPECT_EQ(0, listener->m_Sleeps);
        // The object counts as active by its flag, yet it is not in the list of active objects.
        // The two together are the state of an object that is loaded but not yet woken.
        EXPECT_FALSE(gameObject->GetActiveListNode().IsInList());
        EXPECT_TRUE(gameObject->IsActiveInHierarchy());
        DestroyTransformObject(gameObject);
        DestroyTransformObject(awake);
    }
    {
        SCOPED_TRACE("an awake game object");
        GameObject* gameObject = NewTransformObject("Awake");
        AddTransformListener(*gameObject);
        // Index 1, since the object's own transform stands at index 0. The second transform
        // attached next goes behind the listener.
        auto* listener = static_cast<TestTransformListener*>(gameObject->GetComponentAtIndex(1));
        gameObject->AttachComponentNoNotify(NewTestObject<Transform>());
        ASSERT_TRUE(gameObject->GetActiveListNode().IsInList());
        // Clears the wakes from the setup, so that the count below belongs to the merge alone.
        listener->m_Wakes = 0;
        ScopedLogCapture capture;
        gameObject->CheckConsistency();
        // One sleep and one wake: the awake object is put to sleep for the merge and then woken
        // exactly once, and it is back in the active list afterwards.
        EXPECT_EQ(1, listener->m_Sleeps);
        EXPECT_EQ(1, listener->m_Wakes);
        EXPECT_TRUE(gameObject->IsActiveInHierarchy());
        EXPECT_TRUE(gameObject->GetActiveListNode().IsInList());
        DestroyTransformObject(gameObject);
    }
    {
        SCOPED_TRACE("keep's hierarchy inactive on purpose");
        GameObject* awakeRoot = NewTransformObject("AwakeRoot");
        GameObject* asleepRoot = NewTransformObject("AsleepRoot");
        asleepRoot->SetActive(false);
        // The two transforms of one object hang in different hierarchies: keep below the root that
        // was switched off, discarded below the awake one. A merge that woke the hierarchy of keep
        // instead of the one it put to sleep would fail both checks at the end.
        Transform* keep = NewTestObject<Transform>();
        Transform* discarded = NewTestObject<Transform>();
        asleepRoot->GetTransform()->AppendChildLink(keep);
        awakeRoot->GetTransform()->AppendChildLink(discarded);
        GameObject* gameObject = NewTestObject<GameObject>();
        gameObject->SetName("Both");
        // Attached first, and so the one the merge keeps.
        gameObject->AttachComponentNoNotify(keep);
        gameObject->AttachComponentNoNotify(discarded);
        ScopedLogCapture capture;
        gameObject->CheckConsistency();
        EXPECT_EQ(keep, gameObject->GetTransform());
        EXPECT_TRUE(awakeRoot->IsActiveInHierarchy()) << "the hierarchy put to sleep is woken again";
        EXPECT_FALSE(asleepRoot->IsActiveInHierarchy()) << "keep's root keeps its own active flag";
        DestroyTransformObject(asleepRoot);
        DestroyTransformObject(awakeRoot);
    }
}

// The merge destroys the second transform, so afterwards no transform may
// name it as its father, not even one it never listed; and damaged data may
// have put the two in one line of fathers, which the merge must not turn into
// a circle.
TEST_F(TransformSerializationTest, AMergedTransformLeavesNoLinkToItAndNoCircle)
{
    // The ways in which the two transforms can be related before the merge. In each case keep must
    // end up directly below top.
    enum class Line
    {
        kChildItDoesNotList, // the discarded transform is the father of one it does not list
        kKeptBelowDiscarded, // the kept transform is the discarded one's child
        kDiscardedBelowKept  // the discarded transform hangs two levels below the kept one
    };
    for (const Line line : {Line::kChildItDoesNotList, Line::kKeptBelowDiscarded, Line::kDiscardedBelowKept})
    {
        SCOPED_TRACE(static_cast<int>(line));
        GameObject* above = NewTransformObject("Above");
        GameObject* other = NewTransformObject("Other");
        Transform* top = above->GetTransform();
        Transform* middle = other->GetTransform();
        // The bare links below are for transforms without trees: the two
        // roots give theirs back first, or the trees they no longer head
        // would stay behind.
        top->ReleaseTransformTree();
        middle->ReleaseTransformTree();
        Transform* keep = NewTestObject<Transform>();
        Transform* discarded = NewTestObject<Transform>();
        GameObject* gameObject = NewTestObject<GameObject>();
        gameObject->SetName("Both");
        gameObject->AttachComponentNoNotify(keep);
        gameObject->AttachComponentNoNotify(discarded);
        switch (line)
        {
        case Line::kChildItDoesNotList:
        {
            // Leaves a link with one end: middle names discarded as its father, but discarded no
            // longer lists it. Going through the list of discarded would miss middle and leave it
            // pointing at a destroyed object.
            top->AppendChildLink(discarded);
            discarded->AppendChildLink(middle);
            auto& children = const_cast<dynamic_array<Transform*>&>(discarded->GetChildren());
            children.Clear();
            break;
        }
        case Line::kKeptBelowDiscarded:
            // Before: top holds discarded, which holds keep, and top also holds middle. Afterwards
            // keep takes the place of its former father, and middle stays where it was.
            top->AppendChildLink(discarded);
            discarded->AppendChildLink(keep);
            top->AppendChildLink(middle);
            break;
        case Line::kDiscardedBelowKept:
            // Before: top, keep, middle, discarded in one line. Simply moving keep to the place of
            // discarded would hang it below middle, which hangs below keep, and close a circle.
            top->AppendChildLink(keep);
            keep->AppendChildLink(middle);
            middle->AppendChildLink(discarded);
            break;
        }
        // Only the address is kept. The object is destroyed by the check below, so from then on
        // this pointer may be compared but not followed.
        const void* gone = discarded;

        ScopedLogCapture capture;
        gameObject->CheckConsistency();
        ASSERT_EQ(keep, gameObject->GetTransform());
        ASSERT_EQ(1u, gameObject->GetComponentCount());
        for (Transform* t : {top, middle, keep})
        {
            int depth = 0;
            // Follows the fathers up from each surviving transform. The comparison with gone comes
            // before the loop steps to that father, so a leftover link fails the test instead of
            // being followed.
            for (Transform* f = t; f->GetParent() != nullptr; f = f->GetParent())
            {
                ASSERT_NE(gone, static_cast<const void*>(f->GetParent())) << "a father link names the destroyed one";
                // Three transforms are left, so a sound line has at most two steps upwards. A
                // circle reaches the fourth step and stops here rather than looping forever.
                ASSERT_LT(++depth, 4) << "the fathers lead in a circle";
            }
        }
        EXPECT_EQ(top, keep->GetParent()) << "the kept transform stands where the two stood";
        // Where middle hung below one of the two, it now hangs below keep. Only in the second case
        // was it a child of top from the start.
        EXPECT_EQ(line == Line::kKeptBelowDiscarded ? top : keep, middle->GetParent());
        // Checks the other end of the link: an index below the count means that the father of
        // middle lists it as well.
        EXPECT_LT(middle->GetParent()->FindChild(middle), middle->GetParent()->GetChildrenCount());
        // In the last two outcomes of the comparison the single child is middle; keep must not
        // list itself or the destroyed transform.
        EXPECT_EQ(keep->GetChildrenCount(), line == Line::kKeptBelowDiscarded ? 0u : 1u);
        DestroyTransformObject(above);
    }
}

// Damaged data may list the discarded transform in a second game object as
// well; that one's check comes later and must not find the destroyed one.
TEST_F(TransformSerializationTest, AMergedTransformListedByAnotherGameObjectLeavesThatListToo)
{
    GameObject* also = NewTestObject<GameObject>();
    also->SetName("Also");
    Transform* alsoOwn = NewTestObject<Transform>();
    Transform* keep = NewTestObject<Transform>();
    Transform* discarded = NewTestObject<Transform>();
    // The same transform goes into both lists, but it can name only one owner, so the list of also
    // is one that the transform itself does not lead to.
    also->AttachComponentNoNotify(alsoOwn);
    also->AttachComponentNoNotify(discarded);
    GameObject* gameObject = NewTestObject<GameObject>();
    gameObject->SetName("Both");
    gameObject->AttachComponentNoNotify(keep);
    gameObject->AttachComponentNoNotify(discarded); // the transform's owner is "Both"
    // Used after the merge only to look for the address in the other list; the object behind it no
    // longer exists then.
    const Velto::Component* gone = discarded;

    ScopedLogCapture capture;
    gameObject->CheckConsistency();
    ASSERT_EQ(keep, gameObject->GetTransform());
    EXPECT_EQ(-1, also->GetComponentIndex(gone)) << "the other list still names the destroyed transform";
    // This later check must find only its own transform. An entry left behind would make it work
    // on a destroyed object.
    also->CheckConsistency();
    ASSERT_EQ(1u, also->GetComponentCount());
    EXPECT_EQ(alsoOwn, also->GetTransform());
}

// A component listed by its game object whose stored owner reference reads as
// null is re-attached; one naming another game object is dropped and hidden.
TEST_F(TransformSerializationTest, ComponentBackReferencesAreRepairedOrDropped)
{
    // namesAnother chooses the stored owner: false stores ID 0, true stores the ID of a different,
    // living game object.
    struct Case
    {
        const char* name;
        bool namesAnother;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"null owner", false, {"Component (Transform) has a broken GameObject reference. Fixing!"}},
        {"other owner",
         true,
         {"Failed to load component (Transform)! Removing it!",
          "Transform component could not be found on game object. Adding one!"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform* transform = Make<Transform>();
        GameObject* gameObject = MakeGameObject(c.name, {transform});
        GameObject* other = Make<GameObject>();
        // The stored form with the owner reference (its first four bytes) replaced.
        ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { transform->Transfer(t); });
        // An ID of 0 reads back as null, which counts as a lost reference and is repaired. A valid
        // ID of another object is a contradiction and costs the component its place.
        const InstanceID storedOwner = c.namesAnother ? other->GetInstanceID() : 0;
        std::memcpy(bytes.data(), &storedOwner, sizeof(storedOwner));
        // Read back into the same transform, so the game object still lists it while the transform
        // no longer names that game object.
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { transform->Transfer(t); }));

        ScopedLogCapture capture;
        gameObject->CheckConsistency();
        EXPECT_EQ(c.errors, capture.Errors());
        // One component remains in both cases: the original, attached again, or a new transform
        // added after the original was removed.
        ASSERT_EQ(1u, gameObject->GetComponentCount());
        Transform* kept = gameObject->GetTransform();
        EXPECT_EQ(gameObject, kept->GetGameObject());
        if (c.namesAnother)
        {
            // The dropped transform still exists and gets hide flags; the transform now in the
            // list is another object.
            EXPECT_NE(transform, kept);
            EXPECT_EQ(61u, transform->GetHideFlags());
            // The repair created this transform, not Make, so it is handed to the teardown here.
            m_Objects.push_back(kept);
        }
        else
        {
            EXPECT_EQ(transform, kept);
        }
    }
}

// A loaded transform names a game object whose list lacks it, one that lists
// nothing and one with a transform of its own: either way the stray is
// detached (the owner's list is left as it is) and leaves its hierarchy, its
// child becoming a root; the repair is reported with the owner.
TEST_F(TransformSerializationTest, StrayTransformItsGameObjectDoesNotListIsDetached)
{
    // Runs once with an owner that lists nothing and once with an owner that has a transform. The
    // result for the stray must be the same both times.
    for (const bool ownerHasTransform : {false, true})
    {
        SCOPED_TRACE(ownerHasTransform ? "the owner has a transform" : "the owner lists nothing");
        Transform* father = Make<Transform>();
        Transform* stray = Make<Transform>();
        Transform* child = Make<Transform>();
        MakeGameObject("father", {father});
        GameObject* childObject = MakeGameObject("child", {child});
        std::vector<Velto::Component*> own;
        if (ownerHasTransform)
            own.push_back(Make<Transform>());
        GameObject* owner = MakeGameObject("owner", own);
        // Builds father, stray, child in one line, so that detaching the stray has to break a link
        // above it and one below it.
        father->AppendChildLink(stray);
        stray->AppendChildLink(child);
        // The father's tree is built over the stored links before the stray's
        // check runs (it loaded first).
        father->EnsureTransformTree();
        // The stored form naming the owner (the first four bytes).
        ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { stray->Transfer(t); });
        const InstanceID storedOwner = owner->GetInstanceID();
        std::memcpy(bytes.data(), &storedOwner, sizeof(storedOwner));
        // Afterwards the stray names the owner, but the owner's list was never touched, which is
        // the one-sided link the check has to find.
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { stray->Transfer(t); }));
        ASSERT_EQ(owner, stray->GetGameObject());

        ScopedLogCapture capture;
        stray->CheckConsistency();
        EXPECT_EQ(nullptr, stray->GetGameObject());
        // The count is 0 or 1, as it was before: the repair neither adds the stray to the list nor
        // removes what is there.
        EXPECT_EQ(own.size(), owner->GetComponentCount());
        EXPECT_EQ(-1, owner->GetComponentIndex(stray));
        EXPECT_EQ(nullptr, stray->GetParent());
        EXPECT_EQ(nullptr, child->GetParent());
        // The child loses only its father; its own game object stays bound to it.
        EXPECT_EQ(childObject, child->GetGameObject());
        // Every transform that shared the released tree is read through a
        // tree of its own hierarchy again, without being asked to build one.
        for (const Transform* transform : {father, stray, child})
        {
            EXPECT_NE(nullptr, transform->GetTransformTreeRef().m_Tree);
            // Index 0 in all three, as each one is now the root of its own hierarchy. A ref into
            // the old shared tree would show a null tree or another index.
            EXPECT_EQ(0, transform->GetTransformTreeRef().m_Index);
        }
        // The father's hierarchy is down to the father itself.
        EXPECT_EQ(1, father->CountHierarchy());
        ASSERT_FALSE(capture.Entries().empty());
        EXPECT_EQ("CheckConsistency: GameObject does not reference component Transform. Fixing.",
                  capture.Entries()[0].message);
        // The message carries the ID of the owner, not that of the stray, so the log leads to the
        // game object concerned.
        EXPECT_EQ(owner->GetInstanceID(), capture.Entries()[0].instanceID);
    }
}
} // namespace

namespace
{
// A game object's stored form as an older version wrote it: the "pair" list
// of version 4 (class ID, component) and the plain fields.
struct OldGameObject
{
    int16_t version = 4;
    dynamic_array<InstanceID> components;
    uint32_t layer = 3;
    bool active = false;
};

// Describes the bytes that WriteOld produces, so both must name the same fields in the same order
// and with the same widths. The local variables only give each field its type; their values are
// not used as data.
void BuildOldTree(const OldGameObject& old, TypeTree& tree)
{
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    builder.BeginField("Base", "GameObject", nullptr, 0);
    builder.SetFieldVersion(old.version);
    builder.BeginField("m_Component", "vector", nullptr, 0x41);
    int32_t count = 0;
    builder.BeginArrayField("Array", "Array", &count, 0);
    // The element is described once, whatever the number of entries; the number itself stands in
    // front of them in the bytes.
    builder.BeginField("data", "pair", nullptr, 0);
    int32_t first = 0;
    TransferField(builder, "first", first);
    PPtr<Velto::Component> second;
    TransferField(builder, "second", second);
    // The four calls that close fields have to mirror the opening ones: data, Array, m_Component
    // and, after the plain fields, Base.
    builder.EndField();
    builder.EndArrayField();
    builder.EndField();
    uint32_t layer = 0;
    TransferField(builder, "m_Layer", layer);
    bool active = false;
    TransferField(builder, "m_IsActive", active);
    builder.EndField();
}

// Writes the number of entries, then a class ID and a component reference for each, then the layer
// and the active flag.
ByteArray WriteOld(OldGameObject& old)
{
    return WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            transfer.WriteUInt32(static_cast<uint32_t>(old.components.size()));
            for (InstanceID id : old.components)
            {
                // Each entry gets the same class ID, even the one for a transform. The tests still
                // expect the proper classes after the read, so it is the reference that decides
                // which component is listed.
                int32_t classID = 114;
                TransferField(transfer, "first", classID);
                PPtr<Velto::Component> component{id};
                TransferField(transfer, "second", component);
            }
            TransferField(transfer, "m_Layer", old.layer);
            TransferField(transfer, "m_IsActive", old.active);
        });
}
} // namespace

TEST_F(TransformSerializationTest, GameObjectRoundTripsAndSkipsOwnerReferences)
{
    // Writes a game object with two components and reads it through all three readers, then does
    // the same without the owner references to see what that leaves untouched.
    Transform* transform = Make<Transform>();
    TestTransformListener* listener = Make<TestTransformListener>();
    GameObject* source = MakeGameObject("Hero", {transform, listener});
    source->SetLayer(9);
    source->SetTag(6);
    source->SetActive(false);

    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, source, sizeof(GameObject));
    static_cast<Object*>(source)->Transfer(builder);
    // The current form has version 5 and begins with the component list; the older forms are built
    // by hand in BuildOldTree.
    EXPECT_EQ(5, tree.Root().Entry().m_Version);
    EXPECT_STREQ("m_Component", tree.Root().FirstChild().FieldName());
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { static_cast<Object*>(source)->Transfer(t); });

    auto expect = [&](GameObject& read, const char* how)
    {
        SCOPED_TRACE(how);
        EXPECT_EQ((std::vector<std::string>{"Transform", "TestTransformListener"}), ClassNames(read));
        EXPECT_EQ(9u, read.GetLayer());
        EXPECT_EQ(6, read.GetTag());
        EXPECT_STREQ("Hero", read.GetName());
        EXPECT_FALSE(read.IsSelfActive());
    };
    GameObject* direct = Make<GameObject>();
    EXPECT_TRUE(
        ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { static_cast<Object*>(direct)->Transfer(t); }));
    expect(*direct, "direct");
    GameObject* swapped = Make<GameObject>();
    EXPECT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { static_cast<Object*>(swapped)->Transfer(t); },
        kTransferSwapEndianess));
    expect(*swapped, "swapped");
    GameObject* tolerant = Make<GameObject>();
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), bytes,
                                 [&](TolerantBinaryRead& t) { static_cast<Object*>(tolerant)->Transfer(t); }));
    expect(*tolerant, "tolerant");

    // Option bit 14: neither the list nor a component's m_GameObject is written or read.
    const ByteArray bare = WriteWith([&](DirectBinaryWrite& t) { static_cast<Object*>(source)->Transfer(t); },
                                     kTransferSkipOwnerReferences);
    const ByteArray bareListener =
        WriteWith([&](DirectBinaryWrite& t) { transform->Transfer(t); }, kTransferSkipOwnerReferences);
    // Missing are the four bytes of the entry count and two references of 12 bytes each, so the
    // bare form is 28 bytes shorter.
    EXPECT_EQ(bytes.size() - 4 - 2 * 12, bare.size());
    EXPECT_EQ(40u, bareListener.size());
    GameObject* kept = Make<GameObject>();
    // The object has a transform of its own before the read. Its list must survive unchanged while
    // the name is still taken from the bytes.
    kept->AttachComponentNoNotify(Make<Transform>());
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(
        bare, [&](DirectBinaryRead& t) { static_cast<Object*>(kept)->Transfer(t); }, kTransferSkipOwnerReferences));
    EXPECT_EQ(1u, kept->GetComponentCount());
    EXPECT_STREQ("Hero", kept->GetName());

    // The copies list the source's components: take them off before teardown.
    for (GameObject* read : {direct, swapped, tolerant})
    {
        // Takes entries off the back until the list is empty, so the index stays valid whatever
        // the length.
        while (read->GetComponentCount() != 0)
            read->RemoveComponentAtIndex(read->GetComponentCount() - 1);
    }
}

TEST_F(TransformSerializationTest, OlderGameObjectForms)
{
    Transform* transform = Make<Transform>();
    TestTransformListener* listener = Make<TestTransformListener>();

    // Version 4: the pair list; null entries are dropped.
    OldGameObject old;
    old.components.PushBack(transform->GetInstanceID());
    // The null stands between two valid entries, so dropping it must not end the list early or
    // change the order of the rest.
    old.components.PushBack(0);
    old.components.PushBack(listener->GetInstanceID());
    TypeTree tree;
    BuildOldTree(old, tree);
    GameObject* read = Make<GameObject>();
    // Only the tolerant reader is used here, because the stored layout differs from the current
    // one and has to be matched through its tree.
    EXPECT_TRUE(ReadTolerantWith(tree.Root(), WriteOld(old),
                                 [&](TolerantBinaryRead& t) { static_cast<Object*>(read)->Transfer(t); }));
    EXPECT_EQ((std::vector<std::string>{"Transform", "TestTransformListener"}), ClassNames(*read));
    EXPECT_EQ(3u, read->GetLayer());
    EXPECT_FALSE(read->IsSelfActive());
    while (read->GetComponentCount() != 0)
        read->RemoveComponentAtIndex(read->GetComponentCount() - 1);

    // Version 3 of a persistent object is active whatever was stored.
    old.version = 3;
    // A new tree is needed, since the version stands in the tree alone: the bytes for version 3
    // and version 4 are the same.
    TypeTree tree3;
    BuildOldTree(old, tree3);
    GameObject* persistent = Make<GameObject>();
    // Has to be set before the read, because the read decides by it whether the stored flag
    // counts. The stored value is false, so a true afterwards can only come from that rule.
    persistent->SetIsPersistent(true);
    EXPECT_TRUE(ReadTolerantWith(tree3.Root(), WriteOld(old),
                                 [&](TolerantBinaryRead& t) { static_cast<Object*>(persistent)->Transfer(t); }));
    EXPECT_TRUE(persistent->IsSelfActive());
    persistent->SetIsPersistent(false);
    while (persistent->GetComponentCount() != 0)
        persistent->RemoveComponentAtIndex(persistent->GetComponentCount() - 1);
}

// ---- In memory -------------------------------------------------------------------

TEST_F(TransformSerializationTest, CopyObjectFieldsKeepsTheOwnerAndRefusesOtherClasses)
{
    // Both transforms belong to a game object, so it shows whether the copy takes over the
    // source's owner along with the values.
    GameObject* from = NewTransformObject("From");
    GameObject* to = NewTransformObject("To");
    from->GetTransform()->SetLocalPosition(Vector3f(7, 8, 9));

    EXPECT_TRUE(CopyObjectFields(*from->GetTransform(), *to->GetTransform()));
    // The local position has moved over, but the destination still belongs to its own game object.
    EXPECT_EQ(to, to->GetTransform()->GetGameObject());
    EXPECT_EQ(8.0f, to->GetTransform()->GetLocalPosition().y);

    // Starts after the successful copy, so the capture holds only what the refused one reports.
    ScopedLogCapture capture;
    EXPECT_FALSE(CopyObjectFields(*from, *to->GetTransform()));
    EXPECT_EQ((std::vector<std::string>{"Source and Destination Types do not match"}), capture.Errors());
    // A refused copy must leave the destination as the first copy had set it.
    EXPECT_EQ(8.0f, to->GetTransform()->GetLocalPosition().y);

    DestroyTransformObject(from);
    DestroyTransformObject(to);
}

TEST_F(TransformSerializationTest, MemoryRoundTripAndShortData)
{
    GameObject* from = NewTransformObject("From");
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*from->GetTransform(), bytes, kTransferSkipOwnerReferences));
    EXPECT_EQ(40u, bytes.size());
    // Cuts the 40 bytes down to five of the ten floats. The read must notice the missing half,
    // return false and log an error.
    bytes.Resize(20);
    Transform* read = Make<Transform>();
    ScopedLogCapture capture;
    EXPECT_FALSE(ReadObjectFromMemory(*read, bytes, kTransferSkipOwnerReferences));
    EXPECT_FALSE(capture.Errors().empty());
    DestroyTransformObject(from);
}

TEST_F(TransformSerializationTest, CollectingFollowsOnlyStrongReferences)
{
    GameObject* parent = NewTransformObject("Parent");
    GameObject* child = NewTransformObject("Child");
    // Gives a link that can be followed both ways: the parent lists the child, and the child names
    // the parent as its father.
    child->GetTransform()->SetParent(parent->GetTransform(), 0);

    std::set<InstanceID> ids;
    // Starting from the child, the result is the transform itself and its game object. The father
    // is not followed, or the two IDs of the parent would be in the set as well.
    CollectReferencedInstanceIDs(*child->GetTransform(), ids);
    EXPECT_EQ((std::set<InstanceID>{child->GetInstanceID(), child->GetTransform()->GetInstanceID()}), ids);

    // The two IDs from before belong to the expected result below too, so leaving them in could
    // hide a search that never gets down to the child.
    ids.clear();
    CollectReferencedInstanceIDs(*parent, ids);
    EXPECT_EQ(4u, ids.size()) << "the parent's game object, its transform, the child transform and its game object";
    DestroyTransformObject(parent);
}
