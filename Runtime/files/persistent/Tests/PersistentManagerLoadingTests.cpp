/*
 * Runs stored-object loading end to end against in-memory files: a read converts references to
 * instance IDs, referenced objects appear as unread placeholders, the placeholders are read, and
 * activation then makes the objects visible in memory. The node classes carry no stored data of
 * their own; one reader function plays the transfer, and it leaves its traces in the nodes'
 * counters and in two shared logs, one of events and one of nested reads. The fixtures install
 * that reader and clear the logs, since the logs outlive a single test. Tests compare whole logs,
 * so the order of reads, checks and activations is part of what they pin down.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/ScriptComponentReadService.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/objects/PostLoadQueue.h"

namespace
{
// Shared by all nodes rather than kept in each, so that the relative order of events on different
// objects can be compared as one list.
std::vector<std::string> s_PmlEvents;
}

// A stored asset that remembers what its reads converted and logs its life.
class PmlNode : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(PmlNode, EditorExtension)

    PmlNode(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
    // Logged apart from activation, which lets a test see whether a whole batch is checked before
    // its first object is activated.
    void CheckConsistency() override { s_PmlEvents.push_back("check " + std::to_string(GetInstanceID())); }
    void OnLoaded(int32_t mode) override
    {
        s_PmlEvents.push_back("loaded " + std::to_string(GetInstanceID()) + " mode " + std::to_string(mode));
    }
    // Counted but not logged, so this hook does not show up in the expected event lists; tests
    // look at m_AfterReads instead.
    void PostReadHook() override { ++m_AfterReads; }

    // Instance IDs converted by the latest read, in stored order. An ID is kept whether or not its
    // object has been read, so tests can ask the manager about a reference that is still a
    // placeholder.
    std::vector<InstanceID> m_Refs;
    // Goes up with each pass of the fake reader over this object, rereads included. A value of 1
    // therefore proves that the object was read and that no second path read it again.
    int m_Reads = 0;
    int m_AfterReads = 0;
};

VELTO_IMPLEMENT_OBJECT_CLASS(PmlNode, "PmlNode", "", 9621, kClassFlagsNone)

// A node of variable layout: the stand-in for a script component, whose stored
// script is bound before its read.
class PmlScripted : public PmlNode
{
    VELTO_DECLARE_OBJECT_CLASS(PmlScripted, PmlNode)

    PmlScripted(MemoryLabel label, ObjectCreationMode mode)
        : PmlNode(label, mode)
    {
    }
    // Sets this class apart from a plain node: the tests expect objects of this class to have
    // their stored script handed to the bind service, while plain nodes cause no such call.
    bool HasVariableLayout() const override { return true; }
};

VELTO_IMPLEMENT_OBJECT_CLASS(PmlScripted, "PmlScripted", "", 9622, kClassFlagsNone)

// A stored script: the only class a script component's script is read on
// demand as.
class PmlScript : public PmlNode
{
    VELTO_DECLARE_OBJECT_CLASS(PmlScript, PmlNode)

    PmlScript(MemoryLabel label, ObjectCreationMode mode)
        : PmlNode(label, mode)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(PmlScript, "MonoScript", "", 115, kClassFlagsNone)

// Stand-ins of the classes whose activation order matters: a material wakes
// after its shader.
class PmlShader : public PmlNode
{
    VELTO_DECLARE_OBJECT_CLASS(PmlShader, PmlNode)

    PmlShader(MemoryLabel label, ObjectCreationMode mode)
        : PmlNode(label, mode)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(PmlShader, "Shader", "", 48, kClassFlagsNone)

class PmlMaterial : public PmlNode
{
    VELTO_DECLARE_OBJECT_CLASS(PmlMaterial, PmlNode)

    PmlMaterial(MemoryLabel label, ObjectCreationMode mode)
        : PmlNode(label, mode)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(PmlMaterial, "Material", "", 21, kClassFlagsNone)

namespace
{
// Objects in one source file are initialized in the order they are declared, so PmlNode is
// registered ahead of the classes derived from it. Keep a new derived class below its base here.
const TestClassRegistration s_RegisterPmlNode(&PmlNode::RegisterClass);
const TestClassRegistration s_RegisterPmlShader(&PmlShader::RegisterClass);
const TestClassRegistration s_RegisterPmlMaterial(&PmlMaterial::RegisterClass);
const TestClassRegistration s_RegisterPmlScripted(&PmlScripted::RegisterClass);
const TestClassRegistration s_RegisterPmlScript(&PmlScript::RegisterClass);

// How many reads each object had when a reader took it: the read of a stored
// script it bound, and the objects a read needed at once.
std::vector<std::pair<InstanceID, int>> s_PmlTaken;

// Answers -1 when there is no node to ask, which keeps "nothing was handed over" distinct from 0,
// "handed over but not read yet". The nested read tests depend on that difference.
int PmlReadsOf(Object* object)
{
    PmlNode* node = ObjectCast<PmlNode>(object);
    return node != nullptr ? node->m_Reads : -1;
}

// Binds nothing; it notes the state of the script at the moment of the call. A null script is
// recorded as -1 under the ID the component names, so a refused script still leaves an entry.
class PmlScriptBinder final : public IScriptComponentReadService
{
public:
    void BindScriptBeforeRead(Object&, InstanceID scriptID, Object* script) override
    {
        s_PmlTaken.emplace_back(scriptID, PmlReadsOf(script));
    }
};

// The fake transfer: references convert through the manager, resolve without
// loading when the read is a load, and one may be dereferenced outright.
void PmlReadNode(Object& object, const FakeStoredObject& stored, int32_t mode)
{
    // An object that is not a PmlNode is left as it is: no counter moves and no event is logged.
    PmlNode* node = ObjectCast<PmlNode>(&object);
    if (node == nullptr)
        return;
    // Counted and logged before the nested reads further down, so an object whose read is still
    // under way already reports 1, and its "read" event precedes those of the objects it pulls in.
    ++node->m_Reads;
    s_PmlEvents.push_back("read " + std::to_string(object.GetInstanceID()));
    // A reread runs over the same node, so without this the references of the second read would be
    // added to those of the first.
    node->m_Refs.clear();
    for (const LocalObjectRef& ref : stored.refs)
    {
        InstanceID id = 0;
        LocalRefToInstanceID(ref, id);
        // The flag is true just for a read made on behalf of a load. In that case the reference
        // gets a placeholder instead of a nested read, which is how a chain or a cycle of
        // references is worked through without recursion.
        ResolveInstanceIDDuringLoad(id, mode == kSerializedFileReadForLoad);
        node->m_Refs.push_back(id);
    }
    if (stored.dereferences && !node->m_Refs.empty())
    {
        // The manager must refuse here, as a read is in progress. The expectation sits inside the
        // reader because this state exists only during the read.
        EXPECT_EQ(ResolveInstanceID(node->m_Refs[0]), nullptr);
    }
    if (stored.needsFirstAtOnce && !node->m_Refs.empty())
    {
        const InstanceID id = node->m_Refs[0];
        // The inner read finishes before the pair is appended, so entries made by deeper reads
        // come first in s_PmlTaken and the outer ones follow.
        s_PmlTaken.emplace_back(id, PmlReadsOf(PersistentManagerInstance()->ReadObjectByInstanceID(id)));
    }
    if (stored.needsFirstAsScript && !node->m_Refs.empty())
    {
        const InstanceID id = node->m_Refs[0];
        // Goes through the script path instead of the general one, which may answer null. An
        // on-demand script read already in progress makes it do so, and the entry then holds -1.
        s_PmlTaken.emplace_back(id, PmlReadsOf(PersistentManagerInstance()->ReadStoredScript(id)));
    }
}

class PersistentManagerLoadingTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        // The base set-up creates the manager and empties the fake file store, so it has to run
        // before a test adds files or asks for IDs.
        PersistentManagerTest::SetUp();
        FakeSerializedFile::Reader() = &PmlReadNode;
        s_PmlEvents.clear();
    }
    void TearDown() override
    {
        // The base teardown finishes pending objects through the manager, so the reader stays
        // installed until that is done. With a null reader the fake file would leave such objects
        // unread.
        PersistentManagerTest::TearDown();
        FakeSerializedFile::Reader() = nullptr;
    }

    // A file of nodes at the path IDs; node refs as given.
    static FakeStoredFile Nodes(std::initializer_list<int64_t> pathIDs, std::vector<std::string> externals = {})
    {
        // The objects live in a map keyed by path ID, so the fake file lists them in ascending
        // order whatever the order of the arguments. A test can replace single entries or add
        // references afterwards.
        FakeStoredFile file;
        file.externals = std::move(externals);
        for (int64_t pathID : pathIDs)
            file.objects[pathID] = PmlNode::GetClassInfoStatic();
        return file;
    }

    static std::string Id(InstanceID id) { return std::to_string(id); }
};
} // namespace

TEST_F(PersistentManagerLoadingTest, ExternalReferenceBecomesAPlaceholderReadAfterwardsAndActivatedWithItsReferrer)
{
    FakeStoredFile main = Nodes({1}, {"shared.assets"});
    // A reference is a file index and a path ID. Index 0 is the file itself and index 1 the first
    // external, so {1, 4} is object 4 of shared.assets.
    main.objects[1].refs = {{1, 4}};
    const std::string mainPath = AddFile("main.assets", main);
    AddFile("shared.assets", Nodes({4}));
    // The external is stored under a bare name, while the file lies in the temporary folder. The
    // remap connects the two, and the ID is still looked up by the bare name below.
    m_Manager->SetPathRemap("shared.assets", m_Temp.Join("shared.assets").c_str());

    const InstanceID mainID = m_Manager->InstanceIDForPath(mainPath.c_str(), 1);
    Object* read = m_Manager->ReadObjectByInstanceID(mainID);
    ASSERT_NE(read, nullptr);
    const InstanceID sharedID = static_cast<PmlNode*>(read)->m_Refs.at(0);
    EXPECT_EQ(sharedID, m_Manager->InstanceIDForPath("shared.assets", 4));
    // A pending object may be a placeholder or already read. FindPendingObject answers for both,
    // FindReadObject just for the second, so this pair of checks pins the state between them.
    EXPECT_NE(m_Manager->FindPendingObject(sharedID), nullptr) << "a placeholder";
    EXPECT_EQ(m_Manager->FindReadObject(sharedID), nullptr) << "not read yet";
    EXPECT_EQ(FindInstanceIDInMemory(mainID), nullptr) << "invisible until activation";
    EXPECT_EQ(ResolveInstanceIDThreadSafe(mainID, 1), read) << "the object model sees read objects";

    // Reading must come before activation: it turns the shared placeholder into a read object, so
    // that both objects are checked and activated in the same pass.
    m_Manager->ReadRemainingPlaceholders();
    ASSERT_NE(m_Manager->FindReadObject(sharedID), nullptr);
    m_Manager->ActivateAllPendingObjects();
    EXPECT_EQ(FindInstanceIDInMemory(mainID), read);
    PmlNode* shared = static_cast<PmlNode*>(FindInstanceIDInMemory(sharedID));
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->IsPersistent());
    EXPECT_EQ(shared->m_AfterReads, 1);
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    // One batch: both checked before either is activated.
    EXPECT_EQ(s_PmlEvents,
              (std::vector<std::string>{"read " + Id(mainID), "read " + Id(sharedID), "check " + Id(mainID),
                                        "check " + Id(sharedID), "loaded " + Id(mainID) + " mode 3",
                                        "loaded " + Id(sharedID) + " mode 3"}));
}

// The references form a cycle: 1 names 2, and 2 names 3 and 1 again. Resolving 1 must end with all
// of them in memory, nothing pending, and 1 read a single time although 2 points back to it.
TEST_F(PersistentManagerLoadingTest, ResolvingAnUnloadedObjectLoadsItWithEverythingItRefersTo)
{
    FakeStoredFile file = Nodes({1, 2, 3});
    file.objects[1].refs = {{0, 2}};
    file.objects[2].refs = {{0, 3}, {0, 1}};
    const std::string path = AddFile("chain.assets", file);
    const InstanceID first = m_Manager->InstanceIDForPath(path.c_str(), 1);

    Object* object = ResolveInstanceID(first);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<PmlNode*>(object)->m_Reads, 1);
    EXPECT_NE(FindInstanceIDInMemory(m_Manager->InstanceIDForPath(path.c_str(), 3)), nullptr);
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    EXPECT_EQ(ResolveInstanceID(first), object) << "loaded once";
    EXPECT_EQ(static_cast<PmlNode*>(object)->m_Reads, 1);
}

// The refused dereference gives null and one error, but it does not abort the read. The reference
// had been converted before the attempt, so its placeholder is read and activated with the rest.
TEST_F(PersistentManagerLoadingTest, DereferencingDuringAReadLogsAndTheReadGoesOn)
{
    FakeStoredFile file = Nodes({1, 2});
    file.objects[1].refs = {{0, 2}};
    file.objects[1].dereferences = true;
    const std::string path = AddFile("recursive.assets", file);
    const InstanceID first = m_Manager->InstanceIDForPath(path.c_str(), 1);

    ScopedLogCapture log;
    Object* object = ResolveInstanceID(first);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<PmlNode*>(object)->m_Refs.size(), 1u);
    EXPECT_NE(FindInstanceIDInMemory(static_cast<PmlNode*>(object)->m_Refs[0]), nullptr)
        << "the reference still loads as a placeholder after the read";
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Recursive Serialization is not supported. You can't "
                                                      "dereference a PPtr while loading. (Constructors of C# classes "
                                                      "may not load objects either. See stacktrace.)"}));
}

TEST_F(PersistentManagerLoadingTest, ReadFileWithARangeGivesContiguousIDsAndLeavesNoRange)
{
    const std::string path = AddFile("scene.level", Nodes({1, 2, 7}));
    // Takes an ID for an unrelated path first, so the range has to start above IDs already in use.
    m_Manager->InstanceIDForPath("elsewhere", 1);
    const InstanceID highest = m_Manager->GetRemapper().GetHighest();
    const int64_t pathIDs[] = {1, 2, 7};
    InstanceID ids[3] = {};
    float reported = -1.0f;
    LoadProgress progress;
    progress.output = &reported;
    progress.weight = 0.5f;
    progress.total = 3.0f;
    std::vector<Object*> seen;
    // The lambda captures nothing and reaches the vector through the user pointer, so seen has to
    // stay alive until ReadFile returns.
    progress.callbacks.emplace_back(
        [](Object* object, void* user) { static_cast<std::vector<Object*>*>(user)->push_back(object); }, &seen);

    // ReadFile reports failure, not success: false means that the file could be read.
    EXPECT_FALSE(m_Manager->ReadFile(path.c_str(), pathIDs, ids, 3, kReadFileReserveRange, progress));
    // An ID in the range is first + 2 * path ID. If highest were 4, first would be 6, path IDs 1,
    // 2 and 7 would get 8, 10 and 20, and the next free ID would be 22. Gaps between path IDs use
    // up IDs as well.
    const InstanceID first = highest + 2;
    EXPECT_EQ(std::vector<InstanceID>(ids, ids + 3), (std::vector<InstanceID>{first + 2, first + 4, first + 14}));
    EXPECT_FALSE(m_Manager->GetRemapper().HasRange());
    // All three objects of a total of 3 are done, so the progress is complete, and the weight of
    // 0.5 scales it to 0.5.
    EXPECT_FLOAT_EQ(reported, 0.5f);
    ASSERT_EQ(seen.size(), 3u);
    // Objects read into a reserved range are not tied to the stored file, unlike those of a plain
    // read, which are persistent.
    for (Object* object : seen)
        EXPECT_FALSE(object->IsPersistent());
    EXPECT_EQ(m_Manager->InstanceIDForPath("later", 1), first + 16) << "the range's IDs stay used";
    m_Manager->ActivateAllPendingObjects();
    EXPECT_NE(FindInstanceIDInMemory(first + 14), nullptr);
}

TEST_F(PersistentManagerLoadingTest, ReadFileSkipsLoadedObjectsAndFailsOnlyWithoutAFile)
{
    const std::string path = AddFile("assets.assets", Nodes({3, 5}));
    EXPECT_FALSE(m_Manager->LoadWholeFile(path.c_str()));
    const InstanceID three = m_Manager->InstanceIDForPath(path.c_str(), 3);
    PmlNode* node = static_cast<PmlNode*>(FindInstanceIDInMemory(three));
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->IsPersistent());

    LoadProgress progress;
    // A count of -1 with null arrays asks for the whole file instead of a list of path IDs.
    EXPECT_FALSE(m_Manager->ReadFile(path.c_str(), nullptr, nullptr, -1, 0, progress));
    EXPECT_EQ(node->m_Reads, 1) << "loaded objects are not read again";
    EXPECT_FLOAT_EQ(progress.done, 2.0f) << "but still count as progress";
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);

    EXPECT_TRUE(m_Manager->LoadWholeFile(m_Temp.Join("missing.assets").c_str()));
}

// Object 2 has an ID but no class, and object 3 has neither, which leads to two different
// messages. Each failure stays with its own object: object 1 of the same file still loads.
TEST_F(PersistentManagerLoadingTest, ObjectsOfUnproducibleClassesAreSkippedWithAMessage)
{
    FakeStoredFile file = Nodes({1});
    file.objects[2].classID = 4242;
    file.objects[3] = FakeStoredObject();
    const std::string path = AddFile("stripped.assets", file);
    ScopedLogCapture log;
    EXPECT_EQ(ResolveInstanceID(m_Manager->InstanceIDForPath(path.c_str(), 2)), nullptr);
    EXPECT_EQ(ResolveInstanceID(m_Manager->InstanceIDForPath(path.c_str(), 3)), nullptr);
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{"Could not produce class with ID 4242.\nThis could be caused by a class being "
                                        "stripped from the build even though it is needed. Try disabling 'Strip Engine "
                                        "Code' in Player Settings.",
                                        "Could not produce class with NULL type."}));
    EXPECT_NE(ResolveInstanceID(m_Manager->InstanceIDForPath(path.c_str(), 1)), nullptr);
}

TEST_F(PersistentManagerLoadingTest, RereadReadsStoredObjectsAgainAndRefusesRunTimeOnes)
{
    const std::string path = AddFile("reread.assets", Nodes({1}));
    PmlNode* node = static_cast<PmlNode*>(ResolveInstanceID(m_Manager->InstanceIDForPath(path.c_str(), 1)));
    ASSERT_NE(node, nullptr);
    s_PmlEvents.clear();
    // The reread works on the live object in place. The node pointer stays valid, both counters go
    // from 1 to 2, and the object is activated again.
    EXPECT_TRUE(m_Manager->RereadObject(*node));
    EXPECT_EQ(node->m_Reads, 2);
    EXPECT_EQ(node->m_AfterReads, 2);
    EXPECT_EQ(s_PmlEvents.back(), "loaded " + Id(node->GetInstanceID()) + " mode 3");

    Object* runtime = Object::Produce(PmlNode::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    ScopedLogCapture log;
    EXPECT_FALSE(m_Manager->RereadObject(*runtime));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "Trying to reload asset from disk that is not stored on disk");
    EXPECT_EQ(log.Entries()[0].instanceID, runtime->GetInstanceID());
    // The fixture's teardown passes over IDs of zero and below, so the test destroys its run-time
    // object itself.
    DestroyObject(runtime);
}

// The list holds one ID in each state: activated, read but pending, not yet read, and the null ID
// 0. Just the third causes a read, yet progress advances by 4, so a bar whose total is the length
// of the list still reaches its end.
TEST_F(PersistentManagerLoadingTest, ReadingAListSkipsLoadedAndPendingIDsButCountsThem)
{
    const std::string path = AddFile("list.assets", Nodes({1, 2, 3}));
    const InstanceID one = m_Manager->InstanceIDForPath(path.c_str(), 1);
    const InstanceID two = m_Manager->InstanceIDForPath(path.c_str(), 2);
    const InstanceID three = m_Manager->InstanceIDForPath(path.c_str(), 3);
    ASSERT_NE(ResolveInstanceID(one), nullptr);
    ASSERT_NE(m_Manager->ReadObjectByInstanceID(two), nullptr);

    LoadProgress progress;
    progress.total = 4.0f;
    const InstanceID ids[] = {one, two, three, 0};
    m_Manager->ReadObjectsByInstanceID(ids, 4, progress);
    EXPECT_FLOAT_EQ(progress.done, 4.0f);
    EXPECT_EQ(static_cast<PmlNode*>(m_Manager->FindReadObject(two))->m_Reads, 1);
    EXPECT_NE(m_Manager->FindReadObject(three), nullptr);
    EXPECT_EQ(static_cast<PmlNode*>(FindInstanceIDInMemory(one))->m_Reads, 1);
    m_Manager->ActivateAllPendingObjects();
}

TEST_F(PersistentManagerLoadingTest, QueriesOfAFileSeeItsStoredClassesAndLiveObjects)
{
    FakeStoredFile file = Nodes({2, 4, 6});
    // Stored without a class: its ID can be asked for, but its class comes back null and it is
    // left out of the listing of the file's objects.
    file.objects[8] = FakeStoredObject();
    const std::string path = AddFile("query.assets", file);
    const InstanceID four = m_Manager->InstanceIDForPath(path.c_str(), 4);
    const InstanceID six = m_Manager->InstanceIDForPath(path.c_str(), 6);
    ASSERT_NE(ResolveInstanceID(four), nullptr);

    std::set<InstanceID> live;
    m_Manager->LiveInstanceIDsOfFile(path.c_str(), live);
    // Object 6 has an instance ID as well, but having an ID is not enough: the object must be in
    // memory to count as live.
    EXPECT_EQ(live, (std::set<InstanceID>{four}));
    m_Manager->LiveInstanceIDsOfFile("unknown.assets", live);
    // Passing false only looks the path up. The result -1 also shows that the query for live
    // objects just before did not add the unknown file.
    EXPECT_EQ(m_Manager->IndexForPath("unknown.assets", false), -1);

    dynamic_array<InstanceID> ids;
    ids.PushBack(six);
    ids.PushBack(123457);
    ids.PushBack(m_Manager->InstanceIDForPath(path.c_str(), 8));
    dynamic_array<const RuntimeClassInfo*> classes;
    m_Manager->ClassesOfInstanceIDs(ids, classes);
    // The answers stay parallel to the IDs given: an unknown ID and an object without a class each
    // fill their place with null. Object 6 is not loaded, so its class comes from the stored file.
    EXPECT_EQ(std::vector<const RuntimeClassInfo*>(classes.begin(), classes.end()),
              (std::vector<const RuntimeClassInfo*>{PmlNode::GetClassInfoStatic(), nullptr, nullptr}));

    dynamic_array<int64_t> pathIDs;
    // Emptied so that the count checked below belongs to this query alone.
    classes.Clear();
    m_Manager->PathIDsAndClassesInFile(path.c_str(), pathIDs, classes);
    EXPECT_EQ(std::vector<int64_t>(pathIDs.begin(), pathIDs.end()), (std::vector<int64_t>{2, 4, 6}));
    EXPECT_EQ(classes.size(), 3u);
}

TEST_F(PersistentManagerLoadingTest, TakenPendingObjectsLeaveTheTableUnactivated)
{
    const std::string path = AddFile("take.assets", Nodes({1, 2}));
    const InstanceID one = m_Manager->InstanceIDForPath(path.c_str(), 1);
    const InstanceID two = m_Manager->InstanceIDForPath(path.c_str(), 2);
    ASSERT_NE(m_Manager->ReadObjectByInstanceID(one), nullptr);
    ASSERT_NE(m_Manager->ReadObjectByInstanceID(two), nullptr);

    PostLoadQueue queue;
    // 999 is not pending and is passed over, so the queue receives one object, not two.
    const InstanceID taken[] = {one, 999};
    m_Manager->TakePendingObjects(taken, 2, queue);
    EXPECT_EQ(queue.GetTotalCount(), 1u);
    EXPECT_EQ(m_Manager->FindPendingObject(one), nullptr);
    EXPECT_NE(m_Manager->FindPendingObject(two), nullptr);
    EXPECT_EQ(FindInstanceIDInMemory(one), nullptr) << "the caller activates";
    // Once taken, an object is out of the manager's hands: the caller registers it and then
    // activates it, in that order.
    queue.RegisterAll();
    queue.ActivateInIDOrder(3, true);
    EXPECT_NE(FindInstanceIDInMemory(one), nullptr);
}

// An asynchronous load activates the IDs in the order they are collected: by
// activation queue, not by instance ID, so the shader comes before the
// material stored ahead of it. Unread placeholders are not collected.
TEST_F(PersistentManagerLoadingTest, PendingIDsAreCollectedInActivationQueueOrder)
{
    FakeStoredFile file = Nodes({1, 4});
    file.objects[2] = PmlMaterial::GetClassInfoStatic();
    file.objects[3] = PmlShader::GetClassInfoStatic();
    file.objects[5] = PmlMaterial::GetClassInfoStatic();
    const std::string path = AddFile("order.assets", file);
    // Indexed by path ID so that the expectations read like the file; slot 0 stays unused.
    InstanceID ids[6] = {};
    for (int64_t pathID = 1; pathID <= 5; ++pathID)
        ids[pathID] = m_Manager->InstanceIDForPath(path.c_str(), pathID);
    for (int64_t pathID : {1, 2, 3, 5})
        ASSERT_NE(m_Manager->ReadObjectByInstanceID(ids[pathID]), nullptr);
    // Asks for object 4 without reading it, which leaves a placeholder. It counts among the 5
    // pending entries but must be missing from the collected IDs.
    ASSERT_NE(m_Manager->FindObjectDuringLoad(ids[4]), nullptr);

    dynamic_array<InstanceID> collected(kMemTempAlloc);
    collected.PushBack(77);
    m_Manager->CollectPendingInstanceIDs(collected);
    // Collecting appends, so the 77 already there stays in front. The shader 3 follows, then the
    // materials 2 and 5 in ID order, and the plain node 1 last although its ID is the lowest.
    const std::vector<InstanceID> expected = {77, ids[3], ids[2], ids[5], ids[1]};
    EXPECT_EQ(std::vector<InstanceID>(collected.begin(), collected.end()), expected);
    EXPECT_EQ(m_Manager->GetPendingCount(), 5u) << "the entries stay in the table";
    m_Manager->FinishPendingObjects();
}

TEST_F(PersistentManagerLoadingTest, PlaceholderThatCanNoLongerBeReadIsDropped)
{
    const std::string path = AddFile("dropped.assets", Nodes({1, 2}));
    const InstanceID two = m_Manager->InstanceIDForPath(path.c_str(), 2);
    ASSERT_NE(m_Manager->FindObjectDuringLoad(two), nullptr);
    // Its binding goes before the placeholder is read: kept, it would be
    // collected and retried forever.
    m_Manager->DetachObject(two, 1);
    m_Manager->ReadRemainingPlaceholders();
    EXPECT_EQ(m_Manager->GetPendingCount(), 0u);
    // With the binding gone the ID no longer leads to a stored object, so resolving it cannot load
    // the object again.
    EXPECT_EQ(ResolveInstanceID(two), nullptr);
}

namespace
{
class PersistentManagerNestedReadTest : public PersistentManagerLoadingTest
{
protected:
    void SetUp() override
    {
        PersistentManagerLoadingTest::SetUp();
        s_PmlTaken.clear();
    }
    PmlScriptBinder m_Binder;
    // Declared after m_Binder on purpose: members are destroyed in reverse order, so the scope
    // ends before the binder it points to. Both exist before SetUp runs and outlast TearDown.
    ScopedOwnerService<IScriptComponentReadService> m_BinderScope{ScriptComponentReadServiceSlot(), &m_Binder};
};

// Reads that need an object at once get it read, whatever state the loader
// had left it in, and no object is read twice.
TEST_F(PersistentManagerNestedReadTest, AnObjectNeededAtOnceIsReadOnceWhetherPlaceholderOrOnlyRequested)
{
    // 1: a script component whose script (2) needs it at once while the file's
    // read has produced it and not read it yet.
    // 3: a node referring to the script 5 of the component 4 after it: the
    // script is a placeholder, not read, when the component is produced.
    FakeStoredFile file;
    file.objects[1] = PmlScripted::GetClassInfoStatic();
    // Set after the class, since assigning a bare class replaces the whole stored object and would
    // wipe a script or references given earlier.
    file.objects[1].script = {0, 2};
    file.objects[2] = PmlScript::GetClassInfoStatic();
    file.objects[2].refs = {{0, 1}};
    file.objects[2].needsFirstAtOnce = true;
    file.objects[3] = PmlNode::GetClassInfoStatic();
    file.objects[3].refs = {{0, 5}};
    file.objects[4] = PmlScripted::GetClassInfoStatic();
    file.objects[4].script = {0, 5};
    file.objects[5] = PmlScript::GetClassInfoStatic();
    // Runs the same file once as a plain read and once with a reserved range, because the two hand
    // out IDs differently but must nest reads alike.
    for (const int32_t flags : {0, int32_t(kReadFileReserveRange)})
    {
        SCOPED_TRACE(flags);
        s_PmlTaken.clear();
        // The flags are part of the name, so the second pass gets a file and IDs of its own and
        // does not meet the objects that the first pass loaded.
        const std::string path = AddFile("scene" + std::to_string(flags), file);
        LoadProgress progress;
        InstanceID ids[5] = {};
        const int64_t pathIDs[5] = {1, 2, 3, 4, 5};
        ASSERT_FALSE(m_Manager->ReadFile(core::string(path.c_str()), pathIDs, ids, 5, flags, progress));
        // Reading the script of 1 needs 1 at once and gets it read; then the
        // script is bound read; the script of 4, a placeholder until then, is
        // bound read.
        EXPECT_EQ(s_PmlTaken, (std::vector<std::pair<InstanceID, int>>{{ids[0], 1}, {ids[1], 1}, {ids[4], 1}}));
        for (size_t i = 0; i < 5; ++i)
        {
            Object* object = m_Manager->FindReadObject(ids[i]);
            ASSERT_NE(object, nullptr) << i;
            EXPECT_EQ(PmlReadsOf(object), 1) << "path ID " << pathIDs[i];
            EXPECT_EQ(object->IsPersistent(), flags == 0) << i;
        }
        m_Manager->ActivateAllPendingObjects();
    }
}

// A script component's stored script is read on demand only when the file
// stores a script there: one naming another component (which names the next,
// and so on) binds nothing and reads nothing early, so a long chain cannot
// nest one read in the next; the file reports it once. A second script
// named while one is read this way is not read either.
TEST_F(PersistentManagerNestedReadTest, OnlyAStoredScriptIsReadOnDemandAndNeverOneInsideAnother)
{
    FakeStoredFile file;
    // 1 -> 2 -> 3: components naming the next; 4 names the script 5.
    for (int64_t pathID : {1, 2, 3, 4})
        file.objects[pathID] = PmlScripted::GetClassInfoStatic();
    file.objects[1].script = {0, 2};
    file.objects[2].script = {0, 3};
    file.objects[4].script = {0, 5};
    file.objects[5] = PmlScript::GetClassInfoStatic();
    // The script's data names another script (6), as damaged data may.
    file.objects[5].refs = {{0, 6}};
    // Makes the read of script 5 ask for script 6 while 5 is itself being read on demand, which is
    // the nesting that must be refused.
    file.objects[5].needsFirstAsScript = true;
    file.objects[6] = PmlScript::GetClassInfoStatic();
    const std::string path = AddFile("chain.assets", file);
    const InstanceID first = m_Manager->InstanceIDForPath(path.c_str(), 1);
    const InstanceID second = m_Manager->InstanceIDForPath(path.c_str(), 2);
    const InstanceID third = m_Manager->InstanceIDForPath(path.c_str(), 3);
    const InstanceID script = m_Manager->InstanceIDForPath(path.c_str(), 5);

    ScopedLogCapture log;
    ASSERT_NE(m_Manager->ReadObjectByInstanceID(first), nullptr);
    // The service is still called for a component whose script was refused. It receives the ID of
    // object 2 with a null script, hence -1.
    EXPECT_EQ(s_PmlTaken, (std::vector<std::pair<InstanceID, int>>{{second, -1}}));
    EXPECT_EQ(m_Manager->FindPendingObject(second), nullptr) << "not produced, not read";
    Object* secondRead = m_Manager->ReadObjectByInstanceID(second);
    EXPECT_NE(secondRead, nullptr);
    EXPECT_EQ(m_Manager->FindPendingObject(third), nullptr);
    // Reading object 2 meets the same problem with object 3, but the file has already reported
    // once, so the message names path ID 2 and is not repeated.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"The script of a script component in '" + path +
                                                     "' is not a script (path ID 2, class PmlScripted); components "
                                                     "naming such an object load without a script."});

    // Inside the script's on-demand read the script its data names is not
    // read; outside one it is.
    s_PmlTaken.clear();
    const InstanceID fourth = m_Manager->InstanceIDForPath(path.c_str(), 4);
    const InstanceID other = m_Manager->InstanceIDForPath(path.c_str(), 6);
    ASSERT_NE(m_Manager->ReadObjectByInstanceID(fourth), nullptr);
    // The refused request for 6 happens inside the read of 5, so its entry comes first with -1.
    // The bind of 5 follows once that read is finished, with 1.
    EXPECT_EQ(s_PmlTaken, (std::vector<std::pair<InstanceID, int>>{{other, -1}, {script, 1}}));
    EXPECT_EQ(PmlReadsOf(m_Manager->ReadStoredScript(other)), 1);
    m_Manager->FinishPendingObjects();
    // Refusing a script inside another script's read is silent: the count still holds just the
    // message about object 2.
    EXPECT_EQ(log.Errors().size(), 1u);
}
} // namespace
