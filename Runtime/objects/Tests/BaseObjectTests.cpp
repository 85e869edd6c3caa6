/*
 * Checks the object model through a few small test classes: instance IDs, the ID map, type tests
 * and searches, event callbacks, messages, names, script wrappers and the hooks to the persistent
 * manager. Tests create objects with Make, which goes through Object::Produce, and destroy them
 * again, because the ID map and the ID counter are shared by the whole process. Fakes replace the
 * persistent manager and the script runtime for the length of a test and record what they are
 * asked. The last two tests exercise the hash map on its own.
 */
#include "Runtime/objects/BaseObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/InstanceIDHashMap.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/PersistentManagerHooks.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
int s_PingCalls = 0;
Object* s_PingReceiver = nullptr;

void HandlePing(Object* receiver, int32_t, MessageData&)
{
    ++s_PingCalls;
    s_PingReceiver = receiver;
}

ScriptMessageId s_TestPing("OnObjectTestPing", kMessageNoOptions);

// Declared ahead because the class registration of TestThing takes its address, while its body
// needs TestThing to be defined.
void RegisterThingHandlers();
} // namespace

class TestThing : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(TestThing, EditorExtension)

    TestThing(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
    void CleanupBeforeDestroy() override { ++m_Cleanups; }

    int m_Cleanups = 0;
};

// Has no message handler of its own, so a message it receives must be handled by the one
// registered for TestThing.
class TestSubThing : public TestThing
{
    VELTO_DECLARE_OBJECT_CLASS(TestSubThing, TestThing)

    TestSubThing(MemoryLabel label, ObjectCreationMode mode)
        : TestThing(label, mode)
    {
    }
};

// Registered with the abstract flag, which Object::Produce must refuse.
class TestAbstractThing : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(TestAbstractThing, EditorExtension)

    explicit TestAbstractThing(MemoryLabel label)
        : EditorExtension(label)
    {
    }
};

class TestNamedThing : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(TestNamedThing, NamedObject)

    TestNamedThing(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TestThing, "TestThing", "", 9001, kClassFlagsNone, &RegisterThingHandlers,
                                            nullptr, nullptr)
VELTO_IMPLEMENT_OBJECT_CLASS(TestSubThing, "TestSubThing", "", 9002, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TestAbstractThing, "TestAbstractThing", "", 9003, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(TestNamedThing, "TestNamedThing", "", 9004, kClassFlagsNone)

namespace
{
// These objects are constructed during static initialisation, so the classes are announced before
// any test body runs.
const TestClassRegistration s_RegisterThing(&TestThing::RegisterClass);
const TestClassRegistration s_RegisterSubThing(&TestSubThing::RegisterClass);
const TestClassRegistration s_RegisterAbstractThing(&TestAbstractThing::RegisterClass);
const TestClassRegistration s_RegisterNamedThing(&TestNamedThing::RegisterClass);

void RegisterThingHandlers()
{
    GetMessageRegistry().RegisterHandler(TestThing::GetClassInfoStatic(), s_TestPing, &HandlePing, nullptr);
}

// An ID of 0 asks for a fresh run-time ID. The result is null when Produce refuses, so tests that
// go on to use the object assert on it first.
template <typename T>
T* Make(InstanceID instanceID = 0, int32_t mode = kCreateObjectDefault)
{
    return static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), instanceID, kMemBaseObject, mode));
}

struct EventRecord
{
    Object* object;
    int32_t code;
};
std::vector<EventRecord> s_Events;

void RecordEvent(void*, Object* object, int32_t code)
{
    s_Events.push_back({object, code});
}

class BaseObjectTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The recorded events are process-wide and would otherwise carry over from the test
        // before.
        EnsureObjectModelForTests();
        s_Events.clear();
    }
};
} // namespace

TEST_F(BaseObjectTest, LayoutKeepsTheInstanceIDAtOffset8)
{
    TestThing* thing = Make<TestThing>();
    ASSERT_NE(thing, nullptr);
    int32_t atOffset8 = 0;
    // The cast to Object comes first so that the offset counts from the start of the base class,
    // and memcpy reads the raw bytes without breaking the aliasing rules.
    std::memcpy(&atOffset8, reinterpret_cast<const char*>(static_cast<Object*>(thing)) + 8, sizeof(atOffset8));
    EXPECT_EQ(atOffset8, thing->GetInstanceID());
    EXPECT_EQ(sizeof(Object), 48u);
    EXPECT_EQ(Object::GetClassInfoStatic()->m_Size, 48);

    EXPECT_EQ(thing->GetMemoryLabel(), kMemBaseObject);
    thing->SetHideFlags(0x7f);
    thing->SetIsPersistent(true);
    // Hide flags, persistence, memory label and type index are read back after both setters have
    // run, so a setter that spills into a neighbouring value shows up here.
    EXPECT_EQ(thing->GetHideFlags(), 0x7fu);
    EXPECT_TRUE(thing->IsPersistent());
    EXPECT_EQ(thing->GetMemoryLabel(), kMemBaseObject);
    EXPECT_EQ(thing->GetTypeIndex(), TestThing::GetClassInfoStatic()->m_TypeIndex);
    // Cleared before destruction, because destroying a persistent object also detaches it from its
    // file entry.
    thing->SetIsPersistent(false);
    DestroyObject(thing);
}

TEST(ObjectInstanceIDDeathTest, FirstTwoRunTimeObjectsGetMinus12AndMinus14)
{
    // The counter is process-wide: only a fresh process shows the first IDs.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for the statement, which gives a counter
    // nobody has used. The IDs go to stderr because that is the stream the expected pattern is
    // matched against, and _Exit ends the child without running static destructors.
    EXPECT_EXIT(
        {
            EnsureObjectModelForTests();
            Object* first = Make<TestThing>();
            Object* second = Make<TestThing>();
            std::fprintf(stderr, "ids %d %d\n", first->GetInstanceID(), second->GetInstanceID());
            std::fflush(stderr);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "ids -12 -14");
}

TEST_F(BaseObjectTest, ConcurrentProductionsGetDistinctIDs)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 10000;
    // The outer vector has its full size before the threads start and each thread touches only its
    // own element, so no lock is needed here.
    std::vector<std::vector<Object*>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&made, t]
            {
                made[t].reserve(kPerThread);
                for (int i = 0; i < kPerThread; ++i)
                    made[t].push_back(Make<TestThing>());
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<InstanceID> ids;
    for (const auto& objects : made)
    {
        for (Object* object : objects)
        {
            ASSERT_NE(object, nullptr);
            const InstanceID id = object->GetInstanceID();
            // Run-time IDs count down in steps of two, which makes each of them negative and even.
            EXPECT_TRUE(id < 0 && id % 2 == 0) << id;
            ids.insert(id);
            EXPECT_EQ(ResolveInstanceID(id), object);
        }
    }
    // The set drops repeated values, so 8 threads with 10000 objects each must leave exactly 80000
    // IDs; a single ID given twice would leave fewer.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kPerThread));
    for (const auto& objects : made)
    {
        for (Object* object : objects)
            DestroyObject(object);
    }
}

TEST_F(BaseObjectTest, UsedUpRunTimeIDsRefuseCreationInsteadOfWrapping)
{
    const int64_t saved = GetInstanceIDCounterForTests();
    // The counter is stepped down by two before its value is given out. The first call therefore
    // returns INT32_MIN, the last value that fits; the next step would be two below it, and the
    // call gives 0 instead.
    SetInstanceIDCounterForTests(int64_t(INT32_MIN) + 2);
    ScopedLogCapture log;

    EXPECT_EQ(AllocateInstanceID(), INT32_MIN);
    EXPECT_EQ(log.Errors().size(), 0u);
    EXPECT_EQ(AllocateInstanceID(), 0);
    EXPECT_EQ(Make<TestThing>(), nullptr);
    EXPECT_EQ(AllocateInstanceID(), 0);
    const std::string message =
        "AllocateInstanceID(): the run-time instance IDs are used up; no further objects can be created";
    // Three requests were refused, yet the message appears once.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{message});

    // Every later test needs run-time IDs. The checks above are EXPECTs, which do not leave the
    // test early, so this line is reached even when one of them fails.
    SetInstanceIDCounterForTests(saved);
}

TEST_F(BaseObjectTest, DestroyFiresTheDestroyEventOnceAndTheIDResolvesToNull)
{
    TestSubThing* thing = Make<TestSubThing>();
    ASSERT_NE(thing, nullptr);
    const InstanceID id = thing->GetInstanceID();
    // The reference is resolved again at each use, so after the destruction it gives null rather
    // than the old address.
    PPtr<TestThing> reference(thing);
    EXPECT_EQ(reference.Resolve(), thing);
    EXPECT_TRUE(IsInstanceIDAvailable(id));

    thing->AddEventCallback(&RecordEvent, nullptr);
    DestroyObject(thing);

    ASSERT_EQ(s_Events.size(), 1u);
    // Compares the address only; the object is already gone and must not be read through either
    // pointer.
    EXPECT_EQ(s_Events[0].object, static_cast<Object*>(thing));
    EXPECT_EQ(s_Events[0].code, kObjectEventDestroy);
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    EXPECT_EQ(static_cast<TestThing*>(reference), nullptr);
    EXPECT_FALSE(IsInstanceIDAvailable(id));
}

TEST_F(BaseObjectTest, ProduceRefusesAbstractAndMissingClasses)
{
    EXPECT_EQ(Object::Produce(nullptr, 0, kMemBaseObject, 0), nullptr);
    EXPECT_EQ(Make<TestAbstractThing>(), nullptr);
    // The root class Object cannot be produced either.
    EXPECT_EQ(Object::Produce(Object::GetClassInfoStatic(), 0, kMemBaseObject, 0), nullptr);
}

TEST_F(BaseObjectTest, GivenIDsAreInsertedByCreationMode)
{
    // This creation mode leaves the object out of the ID map, so its ID resolves to null until it
    // is registered under the registry lock.
    TestThing* loaded = Make<TestThing>(4242, kCreateObjectFromNonMainThread);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetInstanceID(), 4242);
    EXPECT_TRUE(IsDerivedFrom<TestThing>(loaded));
    EXPECT_EQ(ResolveInstanceID(4242), nullptr);
    {
        ObjectRegistryLockScope lock;
        Object::RegisterLoadedInstanceID(loaded);
    }
    EXPECT_EQ(ResolveInstanceID(4242), loaded);

    // A second object under the same ID leaves the first entry in place, and
    // destroying it must not take the first object's entry with it.
    TestThing* duplicate = Make<TestThing>(4242, kCreateObjectDefault);
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(ResolveInstanceID(4242), loaded);
    DestroyObject(duplicate);
    EXPECT_EQ(ResolveInstanceID(4242), loaded);
    DestroyObject(loaded);
    EXPECT_EQ(ResolveInstanceID(4242), nullptr);
}

TEST_F(BaseObjectTest, TypeTestsFollowTheClassTree)
{
    TestThing* thing = Make<TestThing>();
    TestSubThing* sub = Make<TestSubThing>();
    TestNamedThing* named = Make<TestNamedThing>();

    EXPECT_TRUE(IsDerivedFrom<TestThing>(sub));
    EXPECT_FALSE(IsDerivedFrom<TestSubThing>(thing));
    EXPECT_TRUE(IsDerivedFrom<EditorExtension>(named));
    EXPECT_TRUE(IsDerivedFrom<NamedObject>(named));
    EXPECT_FALSE(IsDerivedFrom<NamedObject>(thing));
    // Both classes derive from EditorExtension, but neither from the other, so the cast between
    // them has to give null.
    EXPECT_EQ(ObjectCast<TestThing>(static_cast<Object*>(named)), nullptr);
    EXPECT_EQ(ObjectCast<TestThing>(static_cast<Object*>(sub)), sub);
    // A null object is of no type, so the test answers false instead of reading through the
    // pointer.
    EXPECT_FALSE(IsDerivedFrom<TestThing>(static_cast<Object*>(nullptr)));

    DestroyObject(thing);
    DestroyObject(sub);
    DestroyObject(named);
}

TEST_F(BaseObjectTest, FindObjectsOfTypeCollectsDerivedObjectsSorted)
{
    std::vector<Object*> things = {Make<TestThing>(), Make<TestSubThing>(), Make<TestThing>(), Make<TestSubThing>()};
    Object* named = Make<TestNamedThing>();

    dynamic_array<Object*> found;
    FindObjectsOfType(TestThing::GetClassInfoStatic(), found, true);
    std::vector<Object*> expected = things;
    std::sort(expected.begin(), expected.end(),
              [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    EXPECT_EQ(std::vector<Object*>(found.begin(), found.end()), expected);

    dynamic_array<int32_t> ids;
    // An entry that is already there shows that results are appended. The search adds the two
    // TestSubThings and the null class adds nothing, which makes three; the 7 stays in front of
    // the negative IDs, so only the new part is sorted.
    ids.PushBack(7);
    FindInstanceIDsOfType(TestSubThing::GetClassInfoStatic(), ids, true);
    FindInstanceIDsOfType(nullptr, ids, true);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], 7);
    EXPECT_LT(ids[1], ids[2]);
    EXPECT_EQ(ids[1], things[3]->GetInstanceID()); // made later, so more negative

    for (Object* object : things)
        DestroyObject(object);
    DestroyObject(named);
}

namespace
{
// What a search of the whole ID map finds: the map's live entries of the class
// in the map's own order.
std::vector<Object*> WalkMapForType(const RuntimeClassInfo* classInfo)
{
    std::vector<Object*> found;
    // Compares through the type index, so objects of derived classes are included just as in the
    // search under test.
    for (const auto& entry : *GetInstanceIDMap())
        if (IsDerivedFrom(entry.second->GetTypeIndex(), classInfo))
            found.push_back(entry.second);
    return found;
}
} // namespace

// The search by type must list exactly what a walk of the whole map lists, and
// in the same order when unsorted (callers destroy or notify in that order),
// whichever way the objects came in or left, and on both sides of the point
// where the search walks the map itself.
TEST_F(BaseObjectTest, FindObjectsOfTypeListsWhatAWalkOfTheMapLists)
{
    std::vector<Object*> made;
    // Compares the search with the walk for six classes, from the leaves up to Object. The
    // unsorted search must match in order too, while the ID search is compared in ascending order.
    // The label names the stage that failed.
    auto check = [](const char* when)
    {
        for (const RuntimeClassInfo* classInfo :
             {TestThing::GetClassInfoStatic(), TestSubThing::GetClassInfoStatic(), TestNamedThing::GetClassInfoStatic(),
              NamedObject::GetClassInfoStatic(), EditorExtension::GetClassInfoStatic(), Object::GetClassInfoStatic()})
        {
            dynamic_array<Object*> found;
            FindObjectsOfType(classInfo, found, false);
            EXPECT_EQ(std::vector<Object*>(found.begin(), found.end()), WalkMapForType(classInfo))
                << classInfo->m_ClassName << " " << when;
            dynamic_array<int32_t> ids;
            FindInstanceIDsOfType(classInfo, ids, true);
            std::vector<int32_t> expected;
            for (Object* object : WalkMapForType(classInfo))
                expected.push_back(object->GetInstanceID());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), expected) << classInfo->m_ClassName << " " << when;
        }
    };

    // Made with new IDs, with given IDs, and loaded as one batch.
    for (int i = 0; i < 40; ++i)
    {
        made.push_back(Make<TestThing>());
        made.push_back(Make<TestSubThing>());
        // Given IDs are odd and positive, 700001 to 700079, so they cannot meet the negative
        // run-time IDs.
        made.push_back(Make<TestNamedThing>(700001 + 2 * i));
    }
    std::vector<TestSubThing*> loaded;
    std::vector<LoadedObjectRecord> records;
    for (int i = 0; i < 30; ++i)
    {
        // Created outside the map with the IDs 800001 to 800059; the records then bring all 30 in
        // with a single registration call.
        loaded.push_back(Make<TestSubThing>(800001 + 2 * i, kCreateObjectFromNonMainThread));
        records.push_back({loaded.back(), loaded.back()->GetInstanceID(), TestSubThing::GetClassInfoStatic()});
    }
    {
        ObjectRegistryLockScope lock;
        const LoadedObjectRun run = {records.data(), records.size()};
        ASSERT_TRUE(Object::RegisterLoadedInstanceIDs(&run, 1));
    }
    made.insert(made.end(), loaded.begin(), loaded.end());
    // A second object under a taken ID is not in the map, so not found either;
    // an object registered again is found once.
    TestThing* duplicate = Make<TestThing>(700001);
    {
        ObjectRegistryLockScope lock;
        ASSERT_TRUE(Object::RegisterLoadedInstanceID(loaded.front()));
    }
    check("after creation");

    DestroyObject(duplicate);
    // The first 120 objects repeat in the pattern TestThing, TestSubThing, TestNamedThing, so a
    // step of three removes all 40 TestThings. It then takes ten of the loaded objects, including
    // the one registered twice.
    for (size_t i = 0; i < made.size(); i += 3)
    {
        DestroyObject(made[i]);
        // Marks the slot as gone, so the loop at the end does not destroy the object a second
        // time.
        made[i] = nullptr;
    }
    check("after destruction");

    // An ID given again after its object went (often at the same address), and
    // enough objects made and gone that the entries left behind are dropped.
    DestroyObject(Make<TestThing>(700201));
    made.push_back(Make<TestThing>(700201));
    check("with an ID given again");
    for (int i = 0; i < 6000; ++i)
        DestroyObject(Make<TestNamedThing>());
    check("after many objects came and went");

    // Enough objects that the search walks the map.
    const size_t buckets = GetInstanceIDMap()->bucket_count();
    // Fills the map to one eighth of its buckets; with 131072 buckets that means 16384 live
    // objects.
    while (GetInstanceIDMap()->size() < buckets / 8)
        made.push_back(Make<TestThing>());
    check("with many objects");

    for (Object* object : made)
        if (object != nullptr)
            DestroyObject(object);
    check("after all are gone");
}

namespace
{
// One probe stands for one registered callback and is handed over as its user data. All probes of
// a test append to the same list, which gives the order of the calls.
struct EventProbe
{
    const char* name;
    std::vector<std::string>* calls;
    std::vector<EventProbe*> removeOnCall;
};

void ProbeEvent(void* userData, Object* object, int32_t)
{
    EventProbe* probe = static_cast<EventProbe*>(userData);
    probe->calls->push_back(probe->name);
    // All probes share this function, so the user data pointer is what tells one registration from
    // another.
    for (EventProbe* other : probe->removeOnCall)
        object->RemoveEventCallback(&ProbeEvent, other);
}
} // namespace

TEST_F(BaseObjectTest, EventCallbacksMayRemoveNodesWhileInvoked)
{
    TestThing* thing = Make<TestThing>();
    std::vector<std::string> calls;
    EventProbe a{"a", &calls, {}};
    EventProbe b{"b", &calls, {}};
    EventProbe c{"c", &calls, {}};
    EventProbe d{"d", &calls, {}};
    // Newest first: the list reads a, b, c, d.
    for (EventProbe* probe : {&d, &c, &b, &a})
        thing->AddEventCallback(&ProbeEvent, probe);

    // a removes itself and its immediate successor, which must then be skipped.
    a.removeOnCall = {&a, &b};
    thing->InvokeEvent(5);
    // b was next in line when a removed it. The walk must not continue from the node a just took
    // out, nor call b, and must still reach c and d.
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_FALSE(thing->HasEventCallback(&ProbeEvent, &a));
    EXPECT_FALSE(thing->HasEventCallback(&ProbeEvent, &b));
    EXPECT_TRUE(thing->HasEventCallback(&ProbeEvent, &c));

    calls.clear();
    c.removeOnCall = {&d};
    thing->InvokeEvent(5);
    // Only c and d were left, and c removes d before its turn.
    EXPECT_EQ(calls, std::vector<std::string>{"c"});
    // With c gone the list is empty, so the destruction below calls no probe.
    thing->RemoveEventCallback(&ProbeEvent, &c);
    EXPECT_FALSE(thing->HasEventCallback(&ProbeEvent, &c));
    DestroyObject(thing);
}

TEST_F(BaseObjectTest, DispatchMessageReachesOnlyHandlingClasses)
{
    TestSubThing* sub = Make<TestSubThing>();
    TestNamedThing* named = Make<TestNamedThing>();
    MessageData data;
    s_PingCalls = 0;

    // A class without a handler ignores the message; it is not an error.
    named->DispatchMessage(s_TestPing, data);
    EXPECT_EQ(s_PingCalls, 0);
    sub->DispatchMessage(s_TestPing, data);
    EXPECT_EQ(s_PingCalls, 1);
    EXPECT_EQ(s_PingReceiver, static_cast<Object*>(sub));

    DestroyObject(sub);
    DestroyObject(named);
}

TEST_F(BaseObjectTest, NamedObjectReplacesItsNameOnlyWhenItDiffers)
{
    TestNamedThing* named = Make<TestNamedThing>();
    EXPECT_STREQ(named->GetName(), "");
    named->SetName("Turret");
    const char* stored = named->GetName();
    EXPECT_STREQ(stored, "Turret");
    named->SetName("Turret");
    // Compares the two pointers, not the text: setting an equal name must keep the stored string,
    // so a pointer obtained earlier stays valid.
    EXPECT_EQ(named->GetName(), stored);
    named->SetName("Tower");
    EXPECT_STREQ(named->GetName(), "Tower");
    DestroyObject(named);
}

namespace
{
// A stand-in for the persistent manager that records what the object model asks.
struct FakePersistentManager
{
    // Static, because the hooks are plain functions that receive no pointer to a fake instance.
    static inline std::vector<std::string> s_Calls;
    static inline Object* s_Loadable = nullptr;

    static Object* Load(InstanceID id)
    {
        s_Calls.push_back("load " + std::to_string(id));
        // Gives out the prepared object only under its own ID, so a request for another ID comes
        // back empty.
        return s_Loadable != nullptr && s_Loadable->GetInstanceID() == id ? s_Loadable : nullptr;
    }
    static Object* NotIntegrated(InstanceID id)
    {
        s_Calls.push_back("not integrated " + std::to_string(id));
        return s_Loadable != nullptr && s_Loadable->GetInstanceID() == id ? s_Loadable : nullptr;
    }
    static void Detach(InstanceID id, int32_t mode)
    {
        s_Calls.push_back("detach " + std::to_string(id) + " " + std::to_string(mode));
    }
};

class PersistentHooksScope
{
public:
    PersistentHooksScope()
    {
        PersistentManagerHooks hooks;
        hooks.loadObjectByInstanceID = &FakePersistentManager::Load;
        hooks.findReadObject = &FakePersistentManager::NotIntegrated;
        hooks.detachObject = &FakePersistentManager::Detach;
        SetPersistentManagerHooks(&hooks);
        FakePersistentManager::s_Calls.clear();
        FakePersistentManager::s_Loadable = nullptr;
    }
    // Removes the hooks again, since other tests expect no persistent manager to be present.
    ~PersistentHooksScope() { SetPersistentManagerHooks(nullptr); }
};
} // namespace

TEST_F(BaseObjectTest, ResolutionAsksThePersistentManagerOnlyForPositiveIDs)
{
    PersistentHooksScope hooks;
    // Not in the ID map, so only a hook can supply it for ID 77.
    TestThing* notIntegrated = Make<TestThing>(77, kCreateObjectFromNonMainThread);
    FakePersistentManager::s_Loadable = notIntegrated;

    EXPECT_EQ(ResolveInstanceID(0), nullptr);
    // A negative ID belongs to a run-time object, which no file can supply, so an unknown one
    // gives null without a hook call.
    EXPECT_EQ(ResolveInstanceID(-999998), nullptr);
    EXPECT_TRUE(FakePersistentManager::s_Calls.empty());
    EXPECT_EQ(ResolveInstanceID(77), notIntegrated);
    // The thread-safe lookup asks for an object that has been read but not yet integrated; it does
    // not start a load, as the recorded calls show.
    EXPECT_EQ(ResolveInstanceIDThreadSafe(77, 1), notIntegrated);
    EXPECT_EQ(FakePersistentManager::s_Calls, (std::vector<std::string>{"load 77", "not integrated 77"}));

    // Destroying a persistent object forgets its file entry; destroying by ID
    // keeps it.
    FakePersistentManager::s_Calls.clear();
    TestThing* persistent = Make<TestThing>();
    persistent->SetIsPersistent(true);
    const InstanceID persistentID = persistent->GetInstanceID();
    DestroyObject(persistent);
    TestThing* byID = Make<TestThing>();
    const InstanceID byIDValue = byID->GetInstanceID();
    DeleteObjectByInstanceID(byIDValue);
    EXPECT_EQ(ResolveInstanceIDThreadSafe(byIDValue, 1), nullptr);
    // The mode tells the two paths apart: 1 when the persistent object itself is destroyed, 0 when
    // it is deleted by ID. The last entry shows that the thread-safe lookup also asks the hook for
    // a negative ID.
    EXPECT_EQ(FakePersistentManager::s_Calls,
              (std::vector<std::string>{"detach " + std::to_string(persistentID) + " 1",
                                        "detach " + std::to_string(byIDValue) + " 0",
                                        "not integrated " + std::to_string(byIDValue)}));

    // This object never entered the ID map, so it is deleted by the call for objects that are
    // already unregistered.
    DeleteObjectAfterUnregister(notIntegrated);
}

TEST_F(BaseObjectTest, WithoutPersistentManagerNothingLoadsAndRefsDoNotConvert)
{
    EXPECT_EQ(ResolveInstanceID(12345), nullptr);
    EXPECT_EQ(LoadObjectFromPersistentStorage(12345), nullptr);
    EXPECT_FALSE(IsInstanceIDAvailable(12345));

    ScopedLogCapture log;
    // Starts with a value other than 0 to show that a failed conversion overwrites it instead of
    // leaving it as it was.
    InstanceID id = 99;
    LocalObjectRef ref;
    ref.m_FileID = 2;
    ref.m_PathID = 400;
    LocalRefToInstanceID(ref, id);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{"LocalRefToInstanceID(): no persistent manager to resolve file 2, path ID 400"});
}

TEST_F(BaseObjectTest, FindInstanceIDInMemoryOnlyLooksInTheMap)
{
    PersistentHooksScope hooks;
    // The hook could supply this object, so a null result for 78 proves that the search stays
    // within the map.
    TestThing* loadable = Make<TestThing>(78, kCreateObjectFromNonMainThread);
    FakePersistentManager::s_Loadable = loadable;
    TestThing* live = Make<TestThing>();
    EXPECT_EQ(FindInstanceIDInMemory(live->GetInstanceID()), live);
    EXPECT_EQ(FindInstanceIDInMemory(78), nullptr) << "a loadable object that is not in memory";
    EXPECT_EQ(FindInstanceIDInMemory(0), nullptr);
    EXPECT_TRUE(FakePersistentManager::s_Calls.empty()) << "never asks the persistent manager";
    DestroyObject(live);
    DeleteObjectAfterUnregister(loadable);
}

TEST_F(BaseObjectTest, ClearLoadedInstanceIDsZeroesLiveIDsOnly)
{
    TestThing* thing = Make<TestThing>();
    // Only the first ID belongs to a live object. The other two, one of each sign, are not in
    // memory and must be left as they are.
    InstanceID ids[] = {thing->GetInstanceID(), 31, -2000002};
    ClearLoadedInstanceIDs(ids, 3);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 31);
    EXPECT_EQ(ids[2], -2000002);
    DestroyObject(thing);
}

namespace
{
// A stand-in for the script runtime: handles are slots of a table, wrappers a
// record holding the native pointer.
struct FakeWrapper
{
    Object* native = nullptr;
};
struct FakeScriptRuntime
{
    static inline std::map<uint32_t, ManagedObjectPtr> s_Handles;
    // Starts at 1, so 0 is never given out as a handle.
    static inline uint32_t s_Next = 1;

    static uint32_t NewHandle(ManagedObjectPtr object, bool)
    {
        s_Handles[s_Next] = object;
        return s_Next++;
    }
    static void FreeHandle(uint32_t handle) { s_Handles.erase(handle); }
    static ManagedObjectPtr Target(uint32_t handle)
    {
        auto it = s_Handles.find(handle);
        // A freed or unknown handle has no target and gives null.
        return it != s_Handles.end() ? it->second : nullptr;
    }
    static void SetNative(ManagedObjectPtr wrapper, Object* object)
    {
        static_cast<FakeWrapper*>(wrapper)->native = object;
    }
};

// Passes each request on to the static table, where the test can count the handles still held. The
// strong flag has no effect in this fake.
class FakeScriptHandles final : public IScriptHandleService
{
public:
    uint32_t NewHandle(ManagedObjectPtr object, bool strong) override
    {
        return FakeScriptRuntime::NewHandle(object, strong);
    }
    void FreeHandle(uint32_t handle) override { FakeScriptRuntime::FreeHandle(handle); }
    ManagedObjectPtr HandleTarget(uint32_t handle) override { return FakeScriptRuntime::Target(handle); }
    void SetWrapperNativeObject(ManagedObjectPtr wrapper, Object* object) override
    {
        FakeScriptRuntime::SetNative(wrapper, object);
    }
};
} // namespace

TEST_F(BaseObjectTest, DestroyDetachesTheScriptWrapper)
{
    FakeScriptHandles handles;
    ScopedOwnerService<IScriptHandleService> scope(ScriptHandleServiceSlot(), &handles);
    // The table is static and outlives a test, so it is emptied before the handles are counted.
    FakeScriptRuntime::s_Handles.clear();

    TestThing* thing = Make<TestThing>();
    FakeWrapper wrapper;
    wrapper.native = thing;
    thing->SetScriptWrapper(&wrapper);
    EXPECT_EQ(thing->GetScriptWrapperHandle().m_Mode, kManagedHandleStrongCached);
    EXPECT_EQ(thing->GetScriptWrapperHandle().GetTarget(), &wrapper);
    EXPECT_EQ(FakeScriptRuntime::s_Handles.size(), 1u);

    DestroyObject(thing);
    // Both directions must be cut: the wrapper no longer points at the destroyed object, and the
    // handle that kept the wrapper reachable is freed.
    EXPECT_EQ(wrapper.native, nullptr);
    EXPECT_TRUE(FakeScriptRuntime::s_Handles.empty());
}

TEST_F(BaseObjectTest, WithoutScriptRuntimeNoWrapperIsAttached)
{
    TestThing* thing = Make<TestThing>();
    FakeWrapper wrapper;
    ScopedLogCapture log;
    thing->SetScriptWrapper(&wrapper);
    // Without a script runtime there is nobody to give out a handle, so the object stays without a
    // wrapper and the attempt is logged.
    EXPECT_FALSE(thing->GetScriptWrapperHandle().HasHandle());
    EXPECT_EQ(thing->GetScriptWrapperHandle().GetTarget(), nullptr);
    EXPECT_EQ(log.Errors(),
              std::vector<std::string>{
                  "ManagedHandle::Acquire(): no script runtime is installed (mode 2); no handle was taken"});
    DestroyObject(thing);
}

TEST(InstanceIDHashMapTest, MatchesAStandardMapUnderRandomOperations)
{
    // These tests do not use the fixture that sets up the object model, so the allocators have to
    // be made ready here.
    AllocationManagerInstance().EnsureMainThreadAllocators();
    InstanceIDHashMap<int32_t> map;
    EXPECT_EQ(map.bucket_count(), 32u);
    std::map<int32_t, int32_t> reference;
    // A fixed seed repeats the same operations on every run, so a failure can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped. The result lies between 0 and 16777215.
        return seed >> 8;
    };
    for (int step = 0; step < 20000; ++step)
    {
        // Keys cluster in a small range (even and odd, both signs, never the
        // two marker keys) so that erasures and reinsertions meet.
        int32_t key = static_cast<int32_t>(next() % 600) - 300;
        if (key == -1 || key == -2)
            key = 0;
        // About one step in three erases. With only some 600 possible keys over 20000 steps, many
        // erasures hit a key that is present, and many insertions bring back one that was erased.
        if (next() % 3 == 0)
        {
            // Both calls return how many entries went, 0 or 1, so erasing a missing key is
            // compared as well.
            EXPECT_EQ(map.erase(key), reference.erase(key));
        }
        else
        {
            const int32_t value = static_cast<int32_t>(next());
            map[key] = value;
            reference[key] = value;
        }
    }
    ASSERT_EQ(map.size(), reference.size());
    for (const auto& [key, value] : reference)
        EXPECT_EQ(map.Find(key, -7), value);
    // Key 1299 lies outside the range used above, so the lookup must end with the fallback even in
    // a table full of erased entries.
    EXPECT_EQ(map.Find(299 + 1000, -7), -7);

    InstanceIDMap live(131072);
    EXPECT_EQ(live.bucket_count(), 131072u);
}

TEST(InstanceIDHashMapTest, FirstProbeIsTheBucketAKeyTakesInAnEmptyTable)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    // Keys of both signs and of the ranges the loader reserves; in an empty
    // table a key lands in the first bucket it probes.
    for (const size_t buckets : {size_t(32), size_t(131072)})
    {
        for (const int32_t key : {0, 2, -4, 7, 2000000, -2000000, 0x7ffffffe})
        {
            // A new map for each key leaves no other entry to push it out of its first bucket.
            InstanceIDMap map(buckets);
            ASSERT_EQ(map.bucket_count(), buckets);
            map.insert(std::make_pair(key, nullptr));
            // Compares addresses: the entry found for the key must be the very bucket that
            // FirstProbe names, not merely one with an equal key.
            EXPECT_EQ(&*map.find(key), map.FirstProbe(key)) << "key " << key << ", " << buckets << " buckets";
        }
    }
}
