/*
 * Checks the table of global game managers: loading it in two stages from a settings file and a
 * preload file, reaching it by slot, and emptying slots when a manager is destroyed. The fixture
 * saves the process-wide table, sets test classes for the slots it needs and registers an
 * in-memory file source, then restores the table. A test stores objects under a path and local
 * path ID, calls a load function and checks the returned text, where empty means success. The fake
 * source records what it was asked, so order and arguments can be compared.
 */
#include "Runtime/objects/ManagerTable.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"

class TestSettingsManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(TestSettingsManager, GlobalGameManager)

    TestSettingsManager(MemoryLabel label, ObjectCreationMode)
        : GlobalGameManager(label)
    {
    }
};

// Also a global manager, but SetUp assigns it to no slot, so it shows that loading tests for the
// slot's own class and not merely for being a manager.
class TestOtherManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(TestOtherManager, GlobalGameManager)

    TestOtherManager(MemoryLabel label, ObjectCreationMode)
        : GlobalGameManager(label)
    {
    }
};

// Registered under the preload data's class ID, which the loader tests by ID.
class TestPreloadDataStandIn : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(TestPreloadDataStandIn, EditorExtension)

    TestPreloadDataStandIn(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(TestSettingsManager, "TestSettingsManager", "", 9131, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TestOtherManager, "TestOtherManager", "", 9132, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(TestPreloadDataStandIn, "TestPreloadDataStandIn", "", 150, kClassFlagsNone)

namespace
{
const TestClassRegistration s_RegisterSettings(&TestSettingsManager::RegisterClass);
const TestClassRegistration s_RegisterOther(&TestOtherManager::RegisterClass);
const TestClassRegistration s_RegisterPreload(&TestPreloadDataStandIn::RegisterClass);

const char kSettingsPath[] = "globalgamemanagers";
const char kPreloadPath[] = "globalgamemanagers.assets";
// This is the load order, not numeric order: slot 10 comes before 6. The failure test relies on it
// to tell which slots were filled before the bad one.
const int32_t kEarlySlots[] = {0, 1, 10, 6, 11, 19};

// A settings file and a preload file held in memory: (path, local path ID) ->
// the instance ID of a live object.
class FakeManagerFiles : public ManagerFileSource
{
public:
    InstanceID InstanceIDForPath(const char* path, int64_t localPathID) override
    {
        requests.emplace_back(path, localPathID);
        auto it = objects.find({path, localPathID});
        // An unseen pair gets an ID that names nothing loadable.
        return it != objects.end() ? it->second : -999998;
    }
    void CollectAssetIDs(Object& preloadData, dynamic_array<InstanceID>& out) override
    {
        collectedFrom = &preloadData;
        for (InstanceID id : assetIDs)
            out.PushBack(id);
        // Read from the caller's array, so a test can check which memory label the loader chose
        // for it.
        collectLabel = out.GetLabel();
    }
    void LoadObjects(const dynamic_array<InstanceID>& instanceIDs) override
    {
        loaded.assign(instanceIDs.begin(), instanceIDs.end());
    }
    bool LoadWholeFile(const char* path) override
    {
        completedPath = path;
        // Returned as it is, so true stands for a failed load; with the default of false the asset
        // load succeeds.
        return wholeFileFails;
    }

    std::map<std::pair<std::string, int64_t>, InstanceID> objects;
    std::vector<std::pair<std::string, int64_t>> requests;
    std::vector<InstanceID> assetIDs{-40, -42};
    std::vector<InstanceID> loaded;
    Object* collectedFrom = nullptr;
    MemoryLabel collectLabel = -1;
    std::string completedPath;
    bool wholeFileFails = false;
};

class ManagerTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // Copied by value before the slots are cleared, because the table is shared by the whole
        // process and TearDown has to put it back.
        m_SavedTable = GetManagerTable();
        ManagerTable& table = GetManagerTable();
        for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        {
            table.managers[slot] = nullptr;
            table.classes[slot] = nullptr;
        }
        // The early slots and the tag manager slot share one test class. The others stay without a
        // class, which the masked loading test uses for slot 16.
        for (int32_t slot : kEarlySlots)
            table.classes[slot] = TestSettingsManager::GetClassInfoStatic();
        table.classes[kTagManagerSlot] = TestSettingsManager::GetClassInfoStatic();
        ManagerFileSourceSlot().Register(&m_Files);
    }
    void TearDown() override
    {
        // The source is unregistered first because m_Files ends with the fixture. The objects are
        // destroyed while the test's table is still in place, and the saved copy goes back last,
        // overwriting whatever the test left in the slots.
        ManagerFileSourceSlot().Register(nullptr);
        for (InstanceID instanceID : m_ObjectIDs)
            DestroyObject(ResolveInstanceID(instanceID));
        GetManagerTable() = m_SavedTable;
    }
    template <typename T>
    T* Make()
    {
        T* object = NewTestObject<T>();
        // Kept for TearDown, which destroys the object; a test that destroys its object itself
        // uses NewTestObject directly.
        m_ObjectIDs.push_back(object->GetInstanceID());
        return object;
    }
    // Puts an object of the class at the slot's local path ID of the settings file.
    template <typename T>
    T* PutInSettingsFile(int32_t slot)
    {
        T* object = Make<T>();
        // The file numbers its objects from 1: slot 0 is at local path ID 1, slot 10 at 11 and
        // slot 19 at 20.
        m_Files.objects[{kSettingsPath, slot + 1}] = object->GetInstanceID();
        return object;
    }

    FakeManagerFiles m_Files;
    ManagerTable m_SavedTable;
    std::vector<InstanceID> m_ObjectIDs;
};

TEST_F(ManagerTableTest, LoadGlobalManagersFillsTheEarlySlotsInOrder)
{
    std::map<int32_t, GameManager*> expected;
    for (int32_t slot : kEarlySlots)
        expected[slot] = PutInSettingsFile<TestSettingsManager>(slot);

    EXPECT_EQ(LoadGlobalManagers(kSettingsPath).c_str(), std::string());

    for (int32_t slot : kEarlySlots)
        EXPECT_EQ(GetManagerFromTable(slot), expected[slot]) << "slot " << slot;
    std::vector<int64_t> requestedIDs;
    for (const auto& request : m_Files.requests)
        requestedIDs.push_back(request.second);
    EXPECT_EQ(requestedIDs, (std::vector<int64_t>{1, 2, 11, 7, 12, 20}));
    // This slot has a class but is not among the early ones, so the call neither asks the file for
    // it nor fills it.
    EXPECT_FALSE(ManagerTableSlotIsSet(kTagManagerSlot));
}

struct LoadFailureCase
{
    const char* name;
    int32_t failingSlot;
    bool wrongClass; // else nothing is stored at the slot's local path ID
    const char* expected;
};
const LoadFailureCase kLoadFailureCases[] = {
    {"InputManagerOfWrongClass", 1, true,
     "Failed to load InputManager (internal index #1).\r\nMost likely data file is corrupted, or built with "
     "mismatching\r\neditor and platform support versions."},
    {"PlayerSettingsMissing", 0, false,
     "Failed to load PlayerSettings (internal index #0).\r\nMost likely data file is corrupted, or built with "
     "mismatching\r\neditor and platform support versions."},
    {"LastEarlyManagerMissing", 19, false,
     "Failed to load RuntimeInitializeOnLoadManager (internal index #19).\r\nMost likely data file is corrupted, "
     "or built with mismatching\r\neditor and platform support versions."},
};

class LoadGlobalManagersFailureTest : public ManagerTableTest, public testing::WithParamInterface<LoadFailureCase>
{
};

// The managers after the failing one are present in the file, so their empty slots show that
// loading stopped. With failing slot 1 only slot 0 is filled, with slot 0 none is, and with slot
// 19 all the early slots but the last are.
TEST_P(LoadGlobalManagersFailureTest, StopsAtTheFirstBadManagerAndLeavesItsSlotEmpty)
{
    const LoadFailureCase& param = GetParam();
    for (int32_t slot : kEarlySlots)
    {
        if (slot != param.failingSlot)
            PutInSettingsFile<TestSettingsManager>(slot);
        else if (param.wrongClass)
            PutInSettingsFile<TestOtherManager>(slot);
    }

    EXPECT_EQ(LoadGlobalManagers(kSettingsPath).c_str(), std::string(param.expected));

    bool beforeFailure = true;
    for (int32_t slot : kEarlySlots)
    {
        if (slot == param.failingSlot)
            beforeFailure = false;
        EXPECT_EQ(ManagerTableSlotIsSet(slot), beforeFailure) << "slot " << slot;
    }
}
INSTANTIATE_TEST_SUITE_P(ManagerTable, LoadGlobalManagersFailureTest, testing::ValuesIn(kLoadFailureCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ManagerTableTest, WithoutAFileSourceNothingLoads)
{
    // The object is in the fake file, so the failure at slot 0 can come only from the missing
    // source.
    PutInSettingsFile<TestSettingsManager>(0);
    ManagerFileSourceSlot().Register(nullptr);
    EXPECT_EQ(
        LoadGlobalManagers(kSettingsPath).c_str(),
        std::string("Failed to load PlayerSettings (internal index #0).\r\nMost likely data file is corrupted, or "
                    "built with mismatching\r\neditor and platform support versions."));
    EXPECT_EQ(LoadGlobalManagerAssets(kSettingsPath, kPreloadPath, 0).c_str(),
              std::string("PreloadData is missing. It should always be there."));
}

TEST_F(ManagerTableTest, ManagerAssetsNeedThePreloadDataEvenWithMaskZero)
{
    // Present in the file, yet a mask of zero must leave its slot empty. The preload data is
    // required all the same.
    PutInSettingsFile<TestSettingsManager>(kTagManagerSlot);
    EXPECT_EQ(LoadGlobalManagerAssets(kSettingsPath, kPreloadPath, 0).c_str(),
              std::string("PreloadData is missing. It should always be there."));

    // Something else at the preload data's place is no preload data either.
    m_Files.objects[{kPreloadPath, 1}] = Make<TestOtherManager>()->GetInstanceID();
    EXPECT_EQ(LoadGlobalManagerAssets(kSettingsPath, kPreloadPath, 0).c_str(),
              std::string("PreloadData is missing. It should always be there."));

    TestPreloadDataStandIn* preload = Make<TestPreloadDataStandIn>();
    m_Files.objects[{kPreloadPath, 1}] = preload->GetInstanceID();
    // Drops the requests of the two failed attempts above, so the loop below sees those of the
    // successful call alone: with no slot selected, the settings file is not consulted.
    m_Files.requests.clear();
    EXPECT_EQ(LoadGlobalManagerAssets(kSettingsPath, kPreloadPath, 0).c_str(), std::string());
    EXPECT_FALSE(ManagerTableSlotIsSet(kTagManagerSlot));
    for (const auto& request : m_Files.requests)
        EXPECT_EQ(request.first, kPreloadPath);
    EXPECT_EQ(m_Files.collectedFrom, preload);
    EXPECT_EQ(m_Files.collectLabel, kMemTempJobAlloc);
    EXPECT_EQ(m_Files.loaded, m_Files.assetIDs);
    EXPECT_EQ(m_Files.completedPath, kPreloadPath);

    m_Files.wholeFileFails = true;
    EXPECT_EQ(LoadGlobalManagerAssets(kSettingsPath, kPreloadPath, 0).c_str(),
              std::string("PlayerInitEngineGraphics: Loading game manager assets failed"));
}

TEST_F(ManagerTableTest, ManagerAssetsLoadMaskedRegisteredSlotsOfTheRightClassOnly)
{
    m_Files.objects[{kPreloadPath, 1}] = Make<TestPreloadDataStandIn>()->GetInstanceID();
    TestSettingsManager* tags = PutInSettingsFile<TestSettingsManager>(kTagManagerSlot);
    PutInSettingsFile<TestSettingsManager>(kPlayerSettingsSlot);
    PutInSettingsFile<TestOtherManager>(kInputManagerSlot);
    PutInSettingsFile<TestSettingsManager>(16); // a slot whose class this build lacks

    // Of the three selected slots only the tag manager's is filled: the input manager slot finds
    // the wrong class and slot 16 has no class in the table. Such slots are skipped and the
    // returned text stays empty, unlike in LoadGlobalManagers, which stops with an error.
    const uint32_t mask = (1u << kTagManagerSlot) | (1u << kInputManagerSlot) | (1u << 16);
    EXPECT_EQ(LoadGlobalManagerAssets(kSettingsPath, kPreloadPath, mask).c_str(), std::string());

    EXPECT_EQ(GetManagerFromTable(kTagManagerSlot), tags);
    EXPECT_FALSE(ManagerTableSlotIsSet(kPlayerSettingsSlot)); // not in the mask
    EXPECT_FALSE(ManagerTableSlotIsSet(kInputManagerSlot));   // wrong class
    EXPECT_FALSE(ManagerTableSlotIsSet(16));
}

TEST_F(ManagerTableTest, DestroyedManagerLeavesEverySlotThatHeldIt)
{
    // Made without Make because the test destroys it itself. Holding two slots shows that clearing
    // does not stop at the first match.
    TestSettingsManager* manager = NewTestObject<TestSettingsManager>();
    SetManagerInTable(kTagManagerSlot, manager);
    SetManagerInTable(kInputManagerSlot, manager);

    DestroyObject(manager);

    EXPECT_EQ(GetManagerFromTable(kTagManagerSlot), nullptr);
    EXPECT_EQ(GetManagerFromTable(kInputManagerSlot), nullptr);
}

TEST_F(ManagerTableTest, SlotClassesResolveByExactNameOnly)
{
    // Replaces the classes set by SetUp, so the player settings slot loses its test class and ends
    // up null. Slot 16 still reports its class name although no class resolves for it.
    ResolveManagerClasses();
    const ManagerTable& table = GetManagerTable();
    EXPECT_EQ(table.classes[kDelayedCallManagerSlot], DelayedCallManager::GetClassInfoStatic());
    EXPECT_EQ(table.classes[16], nullptr);
    EXPECT_STREQ(GetManagerSlotClassName(16), "Physics2DSettings");
    EXPECT_EQ(table.classes[kPlayerSettingsSlot], nullptr);
}

TEST_F(ManagerTableTest, SlotsOutsideTheTableAreRefusedByEveryAccessor)
{
    // The values just outside both ends, -1 and 29. Each accessor logs one error under its own
    // name, and the getters fall back to null, false or an empty name. The expected list follows
    // the order of the calls.
    for (const int32_t slot : {-1, static_cast<int32_t>(kManagerSlotCount)})
    {
        SCOPED_TRACE(slot);
        ScopedLogCapture log;
        EXPECT_EQ(GetManagerFromTable(slot), nullptr);
        EXPECT_FALSE(ManagerTableSlotIsSet(slot));
        SetManagerInTable(slot, nullptr);
        EXPECT_STREQ(GetManagerSlotClassName(slot), "");
        const std::string range = "(): slot " + std::to_string(slot) + " out of range (29 slots)";
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::string>{"GetManagerFromTable" + range, "ManagerTableSlotIsSet" + range,
                                            "SetManagerInTable" + range, "GetManagerSlotClassName" + range}));
    }
}

TEST_F(ManagerTableTest, GlobalManagersAreNamedAfterTheirClass)
{
    // The manager was given no name, so GetName answers with the class name.
    EXPECT_STREQ(Make<TestSettingsManager>()->GetName(), "TestSettingsManager");
}
} // namespace
