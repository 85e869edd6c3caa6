#include "Runtime/objects/PostLoadQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/TestTransformStandIn.h"

// Stand-ins for the classes of later modules, registered under their class IDs
// (the queue names them by ID). Each logs its label when it is activated and may
// run an action then.
class TestLoadedAsset : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(TestLoadedAsset, EditorExtension)

    TestLoadedAsset(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
    // The entry is written before the action runs, so an object's own activation is logged ahead
    // of anything its action causes. In the expected strings, kLoadModeLoaded shows as 3 and
    // kLoadModeInstantiated as 4.
    void OnLoaded(int32_t loadMode) override
    {
        TestCallLog().push_back(m_Label + std::to_string(loadMode));
        if (m_OnLoaded)
            m_OnLoaded();
    }

    std::string m_Label;
    // Empty unless a test sets it; calling an empty std::function would throw, hence the check in
    // OnLoaded.
    std::function<void()> m_OnLoaded;
};

class TestLoadedComponent : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestLoadedComponent, Velto::Component)

    TestLoadedComponent(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    void OnLoaded(int32_t loadMode) override { TestCallLog().push_back(m_Label + std::to_string(loadMode)); }

    std::string m_Label;
    // Read by the order service that the script order test installs. Behaviours left at 0 count as
    // equal there.
    int32_t m_ScriptOrder = 0;
};

// Logs nothing when activated; it is used just to see which queue a global manager goes to.
class TestLoadedGlobalManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(TestLoadedGlobalManager, GlobalGameManager)

    TestLoadedGlobalManager(MemoryLabel label, ObjectCreationMode)
        : GlobalGameManager(label)
    {
    }
};

class TestLoadedTransform : public TestTransformStandIn
{
    VELTO_DECLARE_OBJECT_CLASS(TestLoadedTransform, TestTransformStandIn)

    TestLoadedTransform(MemoryLabel label, ObjectCreationMode mode)
        : TestTransformStandIn(label, mode)
    {
    }
    void OnLoaded(int32_t loadMode) override { TestCallLog().push_back("transform" + std::to_string(loadMode)); }
};

// Makes a class that differs from Base in name and class ID alone, so it inherits the logging of
// OnLoaded. The static object at the end hands RegisterClass to the test environment, which calls
// it when the object model comes up.
#define VELTO_TEST_DERIVED_CLASS(Name, Base, classID)                                                                  \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
        VELTO_DECLARE_OBJECT_CLASS(Name, Base)                                                                         \
                                                                                                                       \
        Name(MemoryLabel label, ObjectCreationMode mode)                                                               \
            : Base(label, mode)                                                                                        \
        {                                                                                                              \
        }                                                                                                              \
    };                                                                                                                 \
    VELTO_IMPLEMENT_OBJECT_CLASS(Name, #Name, "", classID, kClassFlagsNone)                                            \
    const TestClassRegistration s_Register##Name(&Name::RegisterClass);

// The queue has no special place for the IDs of the plain asset and component: these go to the
// general queues 7 and 12. The transform below is recognised through its base class.
VELTO_IMPLEMENT_OBJECT_CLASS(TestLoadedAsset, "TestLoadedAsset", "", 9121, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TestLoadedComponent, "TestLoadedComponent", "", 9122, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TestLoadedGlobalManager, "TestLoadedGlobalManager", "", 9123, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TestLoadedTransform, "TestLoadedTransform", "", 9124, kClassFlagsNone)
const TestClassRegistration s_RegisterTestLoadedAsset(&TestLoadedAsset::RegisterClass);
const TestClassRegistration s_RegisterTestLoadedComponent(&TestLoadedComponent::RegisterClass);
const TestClassRegistration s_RegisterTestLoadedGlobalManager(&TestLoadedGlobalManager::RegisterClass);
const TestClassRegistration s_RegisterTestLoadedTransform(&TestLoadedTransform::RegisterClass);

// Static objects of one file are constructed in the order of their definitions, so a base has to
// stand above its derived classes to be registered first: TestTextureStandIn (27) before
// TestTexture2DStandIn (28).
VELTO_TEST_DERIVED_CLASS(TestMaterialStandIn, TestLoadedAsset, 21)
VELTO_TEST_DERIVED_CLASS(TestTextureStandIn, TestLoadedAsset, 27)
VELTO_TEST_DERIVED_CLASS(TestTexture2DStandIn, TestTextureStandIn, 28)
VELTO_TEST_DERIVED_CLASS(TestShaderStandIn, TestLoadedAsset, 48)
VELTO_TEST_DERIVED_CLASS(TestRigidbodyStandIn, TestLoadedComponent, 54)
VELTO_TEST_DERIVED_CLASS(TestAnimatorStandIn, TestLoadedComponent, 95)
VELTO_TEST_DERIVED_CLASS(TestMonoBehaviourStandIn, TestLoadedComponent, 114)
VELTO_TEST_DERIVED_CLASS(TestCanvasStandIn, TestLoadedComponent, 223)

namespace
{
// T needs an accessible m_Label. Game objects and transforms have none here and are made with
// NewTestObject directly.
template <typename T>
T* NewLabelled(const char* label)
{
    T* object = NewTestObject<T>();
    object->m_Label = label;
    return object;
}

class PostLoadQueueTest : public testing::Test
{
protected:
    // The object model is set up once per process, but the log is shared by the tests and has to
    // be emptied for each.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        TestCallLog().clear();
    }
    void TearDown() override
    {
        // By ID: an object may have been destroyed by the test itself.
        for (InstanceID instanceID : m_ObjectIDs)
            DestroyObject(ResolveInstanceID(instanceID));
    }
    // Returns its argument so that it can wrap a creation. TearDown finds the object through the
    // ID map, so one made by Object::Produce must be registered before the test ends. Objects that
    // a test destroys or deletes itself are not passed here.
    template <typename T>
    T* Keep(T* object)
    {
        m_ObjectIDs.push_back(object->GetInstanceID());
        return object;
    }

    std::vector<InstanceID> m_ObjectIDs;
};

// The table of cases is built during static initialisation, before the object model exists. That
// is why a case holds a function that makes the object later, inside the test, and not the object.
struct QueueCase
{
    const char* name;
    std::function<Object*()> make;
    int queue;
};

// Lower queue numbers are activated first. A class without an entry of its own goes by its nearest
// known base: the 2D texture (28) lands in queue 3 through its base (27), while a plain asset
// falls to queue 7.
const QueueCase kQueueCases[] = {
    {"GameObject", [] { return NewTestObject<GameObject>(); }, 1},
    {"Transform", [] { return NewTestObject<TestTransformStandIn>(); }, 2},
    {"DerivedTransform", [] { return NewTestObject<TestLoadedTransform>(); }, 2},
    {"TextureSubclass", [] { return NewTestObject<TestTexture2DStandIn>(); }, 3},
    {"Shader", [] { return NewTestObject<TestShaderStandIn>(); }, 4},
    {"Material", [] { return NewTestObject<TestMaterialStandIn>(); }, 5},
    {"OtherAsset", [] { return NewTestObject<TestLoadedAsset>(); }, 7},
    {"Canvas", [] { return NewTestObject<TestCanvasStandIn>(); }, 8},
    {"Rigidbody", [] { return NewTestObject<TestRigidbodyStandIn>(); }, 9},
    {"OtherComponent", [] { return NewTestObject<TestLoadedComponent>(); }, 12},
    {"Animator", [] { return NewTestObject<TestAnimatorStandIn>(); }, 13},
    {"MonoBehaviour", [] { return NewTestObject<TestMonoBehaviourStandIn>(); }, 15},
    {"GlobalManager", [] { return NewTestObject<TestLoadedGlobalManager>(); }, 0},
};

class PostLoadQueueClassTest : public PostLoadQueueTest, public testing::WithParamInterface<QueueCase>
{
};

TEST_P(PostLoadQueueClassTest, ObjectGoesToTheQueueOfItsClass)
{
    Object* object = Keep(GetParam().make());
    PostLoadQueue queue(kMemTempAlloc);
    queue.Add(object);

    // Together the two counts show that the object is in the expected queue and in no other. The
    // first is an ASSERT because element 0 is read below.
    ASSERT_EQ(queue.GetQueue(GetParam().queue).size(), 1u);
    EXPECT_EQ(queue.GetTotalCount(), 1u);
    const PostLoadQueue::Entry& entry = queue.GetQueue(GetParam().queue)[0];
    EXPECT_EQ(entry.object, object);
    EXPECT_EQ(entry.instanceID, object->GetInstanceID());
    EXPECT_EQ(entry.classInfo, object->GetClassInfo());
}
// The generator puts the case name into the test name. GoogleTest requires these names to be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(PostLoadQueue, PostLoadQueueClassTest, testing::ValuesIn(kQueueCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(PostLoadQueueTest, BatchIsActivatedQueueByQueue)
{
    PostLoadQueue queue(kMemTempAlloc);
    // Added in the reverse of the expected order.
    queue.Add(Keep(NewLabelled<TestMonoBehaviourStandIn>("behaviour")));
    queue.Add(Keep(NewLabelled<TestLoadedAsset>("mesh")));
    queue.Add(Keep(NewLabelled<TestMaterialStandIn>("material")));
    queue.Add(Keep(NewLabelled<TestShaderStandIn>("shader")));
    queue.Add(Keep(NewLabelled<TestTexture2DStandIn>("texture")));
    queue.Add(Keep(NewTestObject<TestLoadedTransform>()));

    // The objects sit in queues 15, 7, 5, 4, 3 and 2 in the order they were added, and activation
    // walks the queues upwards. "mesh" is a plain asset, so it follows the material.
    queue.ActivateWithScriptOrder(kLoadModeLoaded);

    EXPECT_EQ(TestCallLog(),
              (std::vector<std::string>{"transform3", "texture3", "shader3", "material3", "mesh3", "behaviour3"}));
}

TEST_F(PostLoadQueueTest, ScriptOrderSortsBehavioursAndEqualOrdersKeepCreationOrder)
{
    // A test observer in the script module's place: the order each stand-in carries.
    struct StandInOrders final : IScriptExecutionOrderService
    {
        int32_t GetScriptExecutionOrder(Object& behaviour) override
        {
            return static_cast<TestLoadedComponent&>(behaviour).m_ScriptOrder;
        }
    } orders;
    // orders is declared before this guard, so it is still alive when the guard is destroyed.
    ScopedOwnerService<IScriptExecutionOrderService> installed(ScriptExecutionOrderServiceSlot(), &orders);
    TestMonoBehaviourStandIn* late = Keep(NewLabelled<TestMonoBehaviourStandIn>("late"));
    TestMonoBehaviourStandIn* first = Keep(NewLabelled<TestMonoBehaviourStandIn>("first"));
    TestMonoBehaviourStandIn* older = Keep(NewLabelled<TestMonoBehaviourStandIn>("older"));
    TestMonoBehaviourStandIn* newer = Keep(NewLabelled<TestMonoBehaviourStandIn>("newer"));
    late->m_ScriptOrder = 100;
    first->m_ScriptOrder = -100;

    PostLoadQueue queue(kMemTempAlloc);
    // The adding order differs from the expected one, so it can't explain the result. The script
    // orders are -100 for first, 0 for older and newer, and 100 for late. The tie goes to older,
    // which was created earlier and so has the higher ID.
    queue.Add(newer);
    queue.Add(late);
    queue.Add(older);
    queue.Add(first);
    queue.ActivateWithScriptOrder(kLoadModeInstantiated);

    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"first4", "older4", "newer4", "late4"}));
}

// Both assets share a queue, where the smaller ID goes first; this reverses the order of creation
// that script order keeps for equal values. The game object fills a second queue but adds no entry
// to the log. The word of callback restrictions must be the same after the activation as before
// it.
TEST_F(PostLoadQueueTest, IDOrderSortsEachQueueAndRestoresTheRestrictions)
{
    TestLoadedAsset* created = Keep(NewLabelled<TestLoadedAsset>("created"));
    TestLoadedAsset* createdLater = Keep(NewLabelled<TestLoadedAsset>("createdLater"));
    GameObject* gameObject = Keep(NewTestObject<GameObject>());
    const uint32_t before = GetCallbackRestrictions();

    PostLoadQueue queue(kMemTempAlloc);
    queue.Add(created);
    queue.Add(createdLater);
    queue.Add(gameObject);
    queue.ActivateInIDOrder(kLoadModeLoaded);

    // Run-time IDs decrease, so the later object has the smaller ID.
    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"createdLater3", "created3"}));
    EXPECT_EQ(GetCallbackRestrictions(), before);
}

TEST_F(PostLoadQueueTest, ObjectDestroyedByAnEarlierActivationIsSkipped)
{
    // Not passed to Keep, because the killer destroys it during the test.
    TestLoadedAsset* victim = NewLabelled<TestLoadedAsset>("victim");
    TestTexture2DStandIn* killer = Keep(NewLabelled<TestTexture2DStandIn>("killer"));
    killer->m_OnLoaded = [victim] { DestroyObject(victim); };

    PostLoadQueue queue(kMemTempAlloc);
    // The victim is added first but waits in queue 7, while the killer, a texture, is in queue 3.
    // The victim is therefore gone by the time its queue is reached.
    queue.Add(victim);
    queue.Add(killer);
    queue.ActivateWithScriptOrder(kLoadModeLoaded);

    EXPECT_EQ(TestCallLog(), std::vector<std::string>{"killer3"});
}

TEST_F(PostLoadQueueTest, RegisterAllMakesObjectsFromTheLoadingThreadResolvable)
{
    EnsureObjectModelForTests();
    constexpr InstanceID kLoadedID = 2000000;
    Object* loaded = Object::Produce(TestLoadedAsset::GetClassInfoStatic(), kLoadedID, kMemBaseObject,
                                     kCreateObjectFromNonMainThread);
    ASSERT_NE(loaded, nullptr);
    Keep(loaded);
    // An object produced with kCreateObjectFromNonMainThread isn't in the ID map, so its ID
    // resolves to nothing until RegisterAll has run.
    EXPECT_EQ(ResolveInstanceID(kLoadedID), nullptr);

    PostLoadQueue queue(kMemTempAlloc);
    queue.Reserve(4);
    queue.Add(loaded);
    queue.RegisterAll();

    EXPECT_EQ(ResolveInstanceID(kLoadedID), loaded);
    // Clear drops the entries; the ID stays in m_ObjectIDs, through which TearDown destroys the
    // object.
    queue.Clear();
    EXPECT_EQ(queue.GetTotalCount(), 0u);
}
} // namespace

namespace
{
// Objects produced outside the ID map, as the loading thread makes them.
TestLoadedAsset* ProduceLoaded(InstanceID instanceID, const char* label)
{
    // The downcast holds because the class info passed in is TestLoadedAsset's own. The caller
    // chooses the ID, so a test can fix the order of activation.
    auto* object = static_cast<TestLoadedAsset*>(Object::Produce(TestLoadedAsset::GetClassInfoStatic(), instanceID,
                                                                 kMemBaseObject, kCreateObjectFromNonMainThread));
    object->m_Label = label;
    return object;
}
} // namespace

TEST_F(PostLoadQueueTest, RegisteredBatchSkipsAnObjectThatLeftTheMapDuringTheActivation)
{
    // The victim leaves the map as a destruction would, but stays readable,
    // so that an activation call it should not get shows in the log.
    TestLoadedAsset* killer = Keep(ProduceLoaded(2000100, "killer"));
    TestLoadedAsset* victim = ProduceLoaded(2000102, "victim");
    TestLoadedAsset* after = Keep(ProduceLoaded(2000104, "after"));
    killer->m_OnLoaded = [victim] { Object::Unregister(victim); };

    // The IDs 2000100, 2000102 and 2000104 make the order killer, victim, after, although the
    // objects are added the other way round. All three are in one queue, so the victim has to be
    // dropped while that queue is being walked, and the walk has to go on to the object behind it.
    PostLoadQueue queue(kMemTempAlloc);
    for (Object* object : {static_cast<Object*>(after), static_cast<Object*>(victim), static_cast<Object*>(killer)})
        queue.Add(object);
    queue.RegisterAll();
    queue.ActivateInIDOrder(kLoadModeLoaded, true);

    EXPECT_EQ(TestCallLog(), (std::vector<std::string>{"killer3", "after3"}));
    // The victim has left the map, so TearDown couldn't find it by ID. It is deleted through its
    // pointer, once the log has been checked.
    DeleteObjectAfterUnregister(victim);
}

// More objects per queue than the registration reads ahead, in three queues
// with an empty one between them: 40 assets, 20 textures and a game object,
// under IDs from firstID on, added to the queue.
class PostLoadQueueBatchTest : public PostLoadQueueTest
{
protected:
    // Makes 61 objects. Relative to firstID, the assets take the even offsets 0 to 78, the
    // textures 100 to 138 and the game object 200, so no two IDs collide. A caller needs a range
    // of its own: the two tests start at 2000300 and 2000600.
    std::vector<Object*> AddLoadedBatch(PostLoadQueue& queue, InstanceID firstID)
    {
        std::vector<Object*> objects;
        for (int i = 0; i < 40; ++i)
            objects.push_back(Keep(ProduceLoaded(firstID + 2 * i, "asset")));
        for (int i = 0; i < 20; ++i)
        {
            objects.push_back(Keep(Object::Produce(TestTexture2DStandIn::GetClassInfoStatic(), firstID + 100 + 2 * i,
                                                   kMemBaseObject, kCreateObjectFromNonMainThread)));
        }
        objects.push_back(Keep(Object::Produce(GameObject::GetClassInfoStatic(), firstID + 200, kMemBaseObject,
                                               kCreateObjectFromNonMainThread)));
        for (Object* object : objects)
            queue.Add(object);
        return objects;
    }
};

TEST_F(PostLoadQueueBatchTest, RegisterAllRegistersEveryQueueOfALargeBatch)
{
    PostLoadQueue queue(kMemTempAlloc);
    const std::vector<Object*> objects = AddLoadedBatch(queue, 2000300);
    queue.RegisterAll();

    // Looks up each object singly, so one that was passed over in any of the queues is reported
    // with its ID.
    for (Object* object : objects)
        EXPECT_EQ(FindInstanceIDInMemory(object->GetInstanceID()), object) << object->GetInstanceID();
}

TEST_F(PostLoadQueueBatchTest, ReservedRegistrationLeavesRegisterAllNothingToGrow)
{
    PostLoadQueue queue(kMemTempAlloc);
    const std::vector<Object*> objects = AddLoadedBatch(queue, 2000600);

    // This is the engine's own map, which may hold other objects too. The checks therefore compare
    // with map.size() and not with fixed numbers.
    InstanceIDMap& map = *GetInstanceIDMap();
    {
        // The map is resized under the registry lock, which is released before the queue works on
        // the map.
        ObjectRegistryLockScope lock;
        map.resize(0);
    }
    // The checks count a map as full at half its buckets. With 100 objects present and 61 to come,
    // it needs at least 322 buckets. If the batch fitted already, there would be nothing to
    // reserve and the test would show nothing, so it stops here.
    ASSERT_LT(map.bucket_count() / 2, map.size() + objects.size()) << "the batch must not fit the shrunk map";

    queue.ReserveRegistration();
    const size_t reserved = map.bucket_count();
    EXPECT_GE(reserved / 2, map.size() + objects.size());
    queue.RegisterAll();
    // An unchanged bucket count means that ReserveRegistration had made room for the whole batch.
    EXPECT_EQ(map.bucket_count(), reserved) << "the registration grew the map again";
    for (Object* object : objects)
        EXPECT_EQ(FindInstanceIDInMemory(object->GetInstanceID()), object) << object->GetInstanceID();
}

// The change receives the list of behaviours as well as the queue, so that an object it adds also
// counts in the expected order.
struct SortedAheadCase
{
    const char* name;
    // What happens to the batch between the sort ahead and the activation.
    std::function<void(PostLoadQueue&, std::vector<TestLoadedComponent*>&)> change;
};

const SortedAheadCase kSortedAheadCases[] = {
    {"AddedToAfterwards",
     [](PostLoadQueue& queue, std::vector<TestLoadedComponent*>& behaviours)
     {
         // Created last, so it has the lowest ID of them all.
         behaviours.push_back(NewLabelled<TestMonoBehaviourStandIn>("added"));
         queue.Add(behaviours.back());
     }},
    {"ReorderedByScriptOrder",
     [](PostLoadQueue& queue, std::vector<TestLoadedComponent*>&)
     {
         // Equal orders by descending ID: the reverse of the order made ahead.
         queue.ActivateWithScriptOrder(kLoadModeLoaded);
         // Activation leaves the entries in the queue, so the same objects are activated again
         // later. The log is cleared to hold that second round alone.
         TestCallLog().clear();
     }},
};

class PostLoadQueueSortedAheadTest : public PostLoadQueueTest, public testing::WithParamInterface<SortedAheadCase>
{
};

TEST_P(PostLoadQueueSortedAheadTest, IDOrderActivationSortsAgainAfterTheChange)
{
    std::vector<TestLoadedComponent*> behaviours;
    for (const char* label : {"a", "b", "c"})
        behaviours.push_back(NewLabelled<TestMonoBehaviourStandIn>(label));
    PostLoadQueue queue(kMemTempAlloc);
    for (TestLoadedComponent* behaviour : behaviours)
        queue.Add(behaviour);
    // Sorts ahead of time. The change that follows makes this order out of date, and
    // ActivateInIDOrder must not rely on it any more.
    queue.SortByInstanceID();

    GetParam().change(queue, behaviours);
    // Runs after the change, so that an object added there is cleaned up too.
    for (TestLoadedComponent* behaviour : behaviours)
        Keep(behaviour);
    queue.ActivateInIDOrder(kLoadModeLoaded);

    // Ascending IDs: run-time IDs decrease, so the last created comes first.
    std::vector<std::string> expected;
    // Walks the behaviours from last to first created: "c3", "b3", "a3", with "added3" in front in
    // the case that adds one.
    for (auto it = behaviours.rbegin(); it != behaviours.rend(); ++it)
        expected.push_back((*it)->m_Label + "3");
    EXPECT_EQ(TestCallLog(), expected);
}
INSTANTIATE_TEST_SUITE_P(PostLoadQueue, PostLoadQueueSortedAheadTest, testing::ValuesIn(kSortedAheadCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Two objects carry one ID and the map keeps the first. The second batch contains just the second
// object, yet the activation goes by the ID and reaches the registered one, so the log shows
// "registered3" and nothing from the object in the queue.
TEST_F(PostLoadQueueTest, LoadedObjectWhoseIDIsTakenLeavesTheActivationToTheRegisteredOne)
{
    constexpr InstanceID kTakenID = 2000200;
    TestLoadedAsset* registered = Keep(ProduceLoaded(kTakenID, "registered"));
    {
        PostLoadQueue first(kMemTempAlloc);
        first.Add(registered);
        first.RegisterAll();
    }
    // Not passed to Keep: its ID resolves to the other object, so TearDown would never reach this
    // one. It is deleted by pointer at the end.
    TestLoadedAsset* second = ProduceLoaded(kTakenID, "second");

    PostLoadQueue queue(kMemTempAlloc);
    queue.Add(second);
    queue.RegisterAll();
    EXPECT_EQ(ResolveInstanceID(kTakenID), registered) << "an ID inserted twice keeps its first object";
    queue.ActivateInIDOrder(kLoadModeLoaded, true);

    EXPECT_EQ(TestCallLog(), std::vector<std::string>{"registered3"});
    DeleteObjectAfterUnregister(second);
}
