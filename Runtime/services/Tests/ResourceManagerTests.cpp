// The resource manager: path lookups, its stored form with every reader, and
// the dependency preload over the persistent manager's file stand-in.
#include "Runtime/services/ResourceManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/serialize/Tests/ObjectReadSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/services/ScriptFacingServices.h"

// A stored asset of the resources that is not a script.
class ResourceTestAsset : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(ResourceTestAsset, EditorExtension)

    ResourceTestAsset(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(ResourceTestAsset, "ResourceTestAsset", "", 9781, kClassFlagsNone)

namespace
{
// These are built during static initialisation, so each class's register function is handed over
// before the first test runs.
const TestClassRegistration s_RegisterResourceTestAsset(&ResourceTestAsset::RegisterClass);
const TestClassRegistration s_RegisterResourceManager(&ResourceManager::RegisterClass);
const TestClassRegistration s_RegisterMonoScript(&MonoScript::RegisterClass);
const TestClassRegistration s_RegisterMonoManager(&MonoManager::RegisterClass);

// One "class name, instance ID" entry per object read from a stored file, in load order. The
// preload tests judge the order of loading by it alone.
std::vector<std::string> s_ResourceLoads;

void ResourceTestRecordRead(Object& object, const FakeStoredObject&, int32_t)
{
    s_ResourceLoads.push_back(std::string(object.GetClassName()) + " " + std::to_string(object.GetInstanceID()));
}

// The caller has to pass the result to DestroyObject. The fixtures do so in TearDown, for their
// own manager and for those collected in m_Read.
ResourceManager* MakeResourceManager()
{
    return static_cast<ResourceManager*>(
        Object::Produce(ResourceManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Flattens the half-open range of matches into IDs. A path that is not found gives two equal
// iterators and so an empty list.
std::vector<InstanceID> ResourceRangeIDs(const ResourceManager& manager, const char* path)
{
    std::vector<InstanceID> ids;
    const ResourceManager::Range range = manager.GetPathRange(core::string(path));
    for (auto entry = range.first; entry != range.second; ++entry)
        ids.push_back(entry->second.GetInstanceID());
    return ids;
}

// Appends in call order and does not sort, so tests that go on to preload call SortDependencies
// first.
void AddRecord(ResourceManager& manager, InstanceID object, std::vector<InstanceID> dependencies)
{
    ResourceManagerDependency record;
    record.m_Object = PPtr<Object>(object);
    for (InstanceID dependency : dependencies)
        record.m_Dependencies.push_back(PPtr<Object>(dependency));
    manager.m_DependentAssets.push_back(record);
}

class ResourceManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Manager = MakeResourceManager();
    }
    void TearDown() override
    {
        // Only some tests put the manager into the table. It has to leave the slot before it is
        // destroyed, and any other manager found there is left alone.
        if (GetManagerFromTable(kResourceManagerSlot) == m_Manager)
            SetManagerInTable(kResourceManagerSlot, nullptr);
        DestroyObject(m_Manager);
        for (ResourceManager* read : m_Read)
            DestroyObject(read);
    }

    ResourceManager* m_Manager = nullptr;
    // Managers created while reading data back. Holding them here gets them destroyed even when an
    // ASSERT leaves the test early.
    std::vector<ResourceManager*> m_Read;
};

TEST_F(ResourceManagerTest, PathLookupsLowerCaseTheRequestAndKeepStoredOrder)
{
    // Two objects share one path. The larger ID goes in first, so a result sorted by ID instead of
    // by stored order would fail.
    m_Manager->m_Container.emplace("textures/wood", PPtr<Object>(40)); // a texture
    m_Manager->m_Container.emplace("textures/wood", PPtr<Object>(12)); // then a material
    m_Manager->m_Container.emplace("textures/wo", PPtr<Object>(7));
    m_Manager->m_Container.emplace("textures/woodgrain", PPtr<Object>(8));
    m_Manager->m_Container.emplace("Textures/Wood", PPtr<Object>(9)); // not lower case: never found
    // Only the request is lowered, to "textures/wood", and the whole key must match: 7 is stored
    // under a shorter key, 8 under a longer one and 9 under one with capitals.
    EXPECT_EQ(ResourceRangeIDs(*m_Manager, "Textures/Wood"), (std::vector<InstanceID>{40, 12}));
    EXPECT_EQ(ResourceRangeIDs(*m_Manager, "textures/wood"), (std::vector<InstanceID>{40, 12}));
    // Falls between the stored keys "textures/wo" and "textures/wood", and must give an empty
    // range, not the nearest neighbour.
    EXPECT_TRUE(ResourceRangeIDs(*m_Manager, "textures/woo").empty());
    EXPECT_TRUE(ResourceRangeIDs(*m_Manager, "").empty());

    // The script natives reach the same lookup through the table's manager.
    SetManagerInTable(kResourceManagerSlot, m_Manager);
    dynamic_array<int32_t> ids;
    ResourcePathRange(core::string("textures/wood"), ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], 40);
    EXPECT_EQ(ids[1], 12);
}

TEST_F(ResourceManagerTest, KeysOrderByteWiseWithAPrefixFirst)
{
    // The byte 0xc3 is negative as a signed char, and a signed compare would put that key before
    // "a/z". Compared as unsigned bytes, 0x7a for z comes first.
    for (const char* key : {"b", "a/\xc3\xa9", "a/z", "a", "a/"})
        m_Manager->m_Container.emplace(key, PPtr<Object>(1));
    std::vector<std::string> keys;
    for (const auto& entry : m_Manager->m_Container)
        keys.push_back(entry.first.c_str());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "a/", "a/z", "a/\xc3\xa9", "b"}));
}

TEST_F(ResourceManagerTest, StoredFormRoundTripsWithEveryReaderAndSortsTheRecords)
{
    m_Manager->m_Container.emplace("textures/wood", PPtr<Object>(40));
    m_Manager->m_Container.emplace("textures/wood", PPtr<Object>(12));
    m_Manager->m_Container.emplace("a", PPtr<Object>(3));
    // Records out of instance-ID order, as data may hold them.
    AddRecord(*m_Manager, 30, {1, 2});
    AddRecord(*m_Manager, -10, {});
    AddRecord(*m_Manager, 20, {30});
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { m_Manager->Transfer(transfer); });
    // The same Transfer function also describes the stored layout, and that tree goes to the
    // readers with the bytes. The version, the field names and their order belong to the format,
    // so the checks below pin them.
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, m_Manager, sizeof(ResourceManager));
    m_Manager->Transfer(builder);
    EXPECT_EQ(tree.Root().Entry().m_Version, 1);
    std::vector<std::string> fields;
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        fields.push_back(std::string(field.TypeName()) + " " + field.FieldName());
    EXPECT_EQ(fields, (std::vector<std::string>{"map m_Container", "vector m_DependentAssets"}));

    for (ResourceManager* read : ReadObjectWithEveryReader<ResourceManager>(bytes, tree,
                                                                            [this]
                                                                            {
                                                                                // Each reader gets a fresh manager, filed in m_Read
                                                                                // before it is handed out, so nothing left by one
                                                                                // reader can satisfy the checks on the next.
                                                                                m_Read.push_back(MakeResourceManager());
                                                                                return m_Read.back();
                                                                            }))
    {
        EXPECT_EQ(ResourceRangeIDs(*read, "Textures/Wood"), (std::vector<InstanceID>{40, 12}));
        ASSERT_EQ(read->m_DependentAssets.size(), 3u);
        // The records were added as 30, -10, 20 and come back in signed order. An unsigned compare
        // would put -10 last.
        EXPECT_EQ(read->m_DependentAssets[0].m_Object.GetInstanceID(), -10);
        EXPECT_EQ(read->m_DependentAssets[1].m_Object.GetInstanceID(), 20);
        EXPECT_EQ(read->m_DependentAssets[2].m_Object.GetInstanceID(), 30);
        const ResourceManagerDependency* record = read->FindDependencies(30);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->m_Dependencies.size(), 2u);
        EXPECT_EQ(record->m_Dependencies[1].GetInstanceID(), 2);
        // 25 lies between the records 20 and 30. A search that stopped at the next higher record
        // without comparing its ID would wrongly return the one for 30.
        EXPECT_EQ(read->FindDependencies(25), nullptr);
    }
}

// A count in the data larger than the bytes left is refused, not allocated;
// every cut of the data reads without going past its end.
TEST_F(ResourceManagerTest, TruncatedOrInflatedDataFailsCleanly)
{
    m_Manager->m_Container.emplace("a", PPtr<Object>(3));
    AddRecord(*m_Manager, 30, {1, 2});
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { m_Manager->Transfer(transfer); });
    // Tries every length from 0 to one byte short of the full data. The full length is left out
    // because it would read successfully.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        ByteArray cut;
        for (size_t i = 0; i < length; ++i)
            cut.PushBack(bytes[i]);
        // A new manager per cut keeps entries read from an earlier, shorter cut out of this one.
        ResourceManager* read = MakeResourceManager();
        m_Read.push_back(read);
        EXPECT_FALSE(ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& t) { read->Transfer(t); })) << length;
    }
    ByteArray inflated(bytes);
    inflated[0] = 0xff; // the container's count: 0x7fffffff-ish entries
    inflated[1] = 0xff;
    inflated[2] = 0xff;
    // Read with the low byte first, the four bytes make 0x0fffffff, or 268435455. That is positive
    // even as a signed number, so a check for negative counts alone would not refuse it.
    inflated[3] = 0x0f;
    ResourceManager* read = MakeResourceManager();
    m_Read.push_back(read);
    EXPECT_FALSE(ReadWith<DirectBinaryRead>(inflated, [&](DirectBinaryRead& t) { read->Transfer(t); }));
    // The refusal has to come before any entry is added.
    EXPECT_TRUE(read->m_Container.empty());
}

// A chain far longer than a recursive walk could follow on the call stack.
TEST_F(ResourceManagerTest, ALongDependencyChainIsWalkedWithoutRecursion)
{
    constexpr InstanceID kChain = 200000;
    m_Manager->m_DependentAssets.reserve(kChain);
    // Builds 2 -> 4 -> 6 and so on, one record per link. The last record, 400000, names 400002,
    // which has no record, and there the chain ends.
    for (InstanceID id = 1; id <= kChain; ++id)
        AddRecord(*m_Manager, id * 2, {(id + 1) * 2});
    m_Manager->SortDependencies();
    m_Manager->PreloadDependencies(2);
    // Reaching this line is the whole check: a call stack that ran out would end the process, not
    // fail an expectation.
    SUCCEED();
}

// Preloads from stored files. Here m_Manager is the persistent manager of the base fixture, unlike
// in ResourceManagerTest; the resource manager is m_Resources.
class ResourcePreloadTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        // Reader() gives a reference to a hook shared by the fake files, so this assignment lasts
        // until TearDown sets it back to null.
        FakeSerializedFile::Reader() = &ResourceTestRecordRead;
        s_ResourceLoads.clear();
        m_Resources = MakeResourceManager();
        // Loaded scripts file their class caches with the script manager, as
        // in the player.
        m_Scripts = static_cast<MonoManager*>(
            Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kMonoManagerSlot, m_Scripts);
    }
    void TearDown() override
    {
        DestroyObject(m_Resources);
        PersistentManagerTest::TearDown();
        FakeSerializedFile::Reader() = nullptr;
        // After the scripts: their caches are filed with the script manager.
        SetManagerInTable(kMonoManagerSlot, nullptr);
        DestroyObject(m_Scripts);
    }

    ResourceManager* m_Resources = nullptr;
    MonoManager* m_Scripts = nullptr;
};

// Root -> {A, ScriptA}; A -> {B, Root} (a cycle); B -> {ScriptB}. Pass 1 loads
// the scripts at any depth, pass 2 the rest in walk order; each record is
// walked once per pass.
TEST_F(ResourcePreloadTest, ScriptsLoadFirstAtAnyDepthAndCyclesEnd)
{
    // The map key is the object's path ID within the file. The id helper below turns it into the
    // instance ID that the persistent manager uses for it.
    FakeStoredFile file;
    file.objects[1] = ResourceTestAsset::GetClassInfoStatic(); // Root
    file.objects[2] = ResourceTestAsset::GetClassInfoStatic(); // A
    file.objects[3] = MonoScript::GetClassInfoStatic();        // ScriptA
    file.objects[4] = ResourceTestAsset::GetClassInfoStatic(); // B
    file.objects[5] = MonoScript::GetClassInfoStatic();        // ScriptB
    const std::string path = AddFile("resources.assets", file);
    auto id = [&](int64_t pathID) { return m_Manager->InstanceIDForPath(path.c_str(), pathID); };
    AddRecord(*m_Resources, id(1), {id(2), id(3)});
    AddRecord(*m_Resources, id(2), {id(4), id(1)});
    AddRecord(*m_Resources, id(4), {id(5)});
    // The instance IDs come from the persistent manager, so the order in which the records were
    // added is not relied on.
    m_Resources->SortDependencies();

    // The scripts' shared class cache (no script runtime: no class) is filed
    // with the script manager, which goes before the scripts at the end.
    m_Resources->PreloadDependencies(id(1));
    auto load = [&](const char* className, int64_t pathID)
    { return std::string(className) + " " + std::to_string(id(pathID)); };
    // Pass 1 goes down through 2 and 4 to script 5, and then takes script 3 from the root's own
    // list. Pass 2 takes a dependency before that one's own dependencies: 2, then 4, then 1, which
    // A names as its second dependency. The cycle ends there because the root's record has already
    // been walked.
    const std::vector<std::string> expected = {load("MonoScript", 5), load("MonoScript", 3),
                                               load("ResourceTestAsset", 2), load("ResourceTestAsset", 4),
                                               load("ResourceTestAsset", 1)};
    EXPECT_EQ(s_ResourceLoads, expected);
}

TEST_F(ResourcePreloadTest, AnObjectWithoutARecordPreloadsNothing)
{
    FakeStoredFile file;
    file.objects[1] = ResourceTestAsset::GetClassInfoStatic();
    const std::string path = AddFile("resources.assets", file);
    m_Resources->PreloadDependencies(m_Manager->InstanceIDForPath(path.c_str(), 1));
    // The object itself is not loaded either, although its file holds it: without a record the
    // walk has nothing to follow.
    EXPECT_TRUE(s_ResourceLoads.empty());
}
} // namespace
