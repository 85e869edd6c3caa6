/*
 * Checks how the manager turns paths into file indices, pairs of file index and path ID into
 * instance IDs, and those IDs back into references. The fixture tests add fake stored files, reach
 * them through the manager and then look at the requests, the log text and the returned IDs. The
 * InstanceIDRemapper tests drive the ID allocator on its own, where the counter can be placed near
 * its limits. Conversion of references depends on state set beforehand: a file being read for one
 * direction, and a BeginWrite and EndWrite pair for the other.
 */
#include "Runtime/files/persistent/PersistentManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"

// The concrete class behind the objects that tests expect to load. Its constructor takes a
// creation mode, as the tests create instances through Object::Produce.
class PmTestAsset : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(PmTestAsset, EditorExtension)

    PmTestAsset(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
    }
};

// Stands for a stored object whose class is known but can't be instantiated. Loadability must come
// out false for it although its file opens and lists it.
class PmTestAbstractAsset : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(PmTestAbstractAsset, EditorExtension)

    explicit PmTestAbstractAsset(MemoryLabel label)
        : EditorExtension(label)
    {
    }
};

// The two classes differ in the abstract flag, and the loadability test depends on that
// difference. Each needs its own class ID.
VELTO_IMPLEMENT_OBJECT_CLASS(PmTestAsset, "PmTestAsset", "", 9611, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(PmTestAbstractAsset, "PmTestAbstractAsset", "", 9612, kClassAbstract)

namespace
{
// These are built during static initialisation, so both registration functions have been handed
// over before a test body runs.
const TestClassRegistration s_RegisterPmTestAsset(&PmTestAsset::RegisterClass);
const TestClassRegistration s_RegisterPmTestAbstractAsset(&PmTestAbstractAsset::RegisterClass);

// Collects the external references a write appends.
class PmRecordingExternals final : public SerializedFileExternals
{
public:
    // Returns the size after the append, so the first path gets 1 and 0 stays free to mean the
    // written file itself. Repeated paths aren't merged here, which lets a test see whether the
    // manager appended one twice.
    int32_t AppendExternal(const core::string& path) override
    {
        paths.emplace_back(path.c_str());
        return static_cast<int32_t>(paths.size());
    }
    std::vector<std::string> paths;
};

// Path IDs 1 and 5 hold concrete objects and 2 an abstract one. Path ID 3 is left out on purpose:
// the loadability test uses it as an absent object, so filling the gap would break that test.
FakeStoredFile PmAssetFile(std::vector<std::string> externals = {})
{
    FakeStoredFile file;
    file.externals = std::move(externals);
    file.objects[1] = PmTestAsset::GetClassInfoStatic();
    file.objects[2] = PmTestAbstractAsset::GetClassInfoStatic();
    file.objects[5] = PmTestAsset::GetClassInfoStatic();
    return file;
}
} // namespace

// Registers one path and looks it up in other spellings. The second argument decides whether an
// unknown path is added or answered with -1.
TEST_F(PersistentManagerTest, PathLookupsFoldCaseAndKeepTheFirstSpelling)
{
    const int32_t index = m_Manager->IndexForPath("Assets/Level One.Assets", true);
    EXPECT_EQ(m_Manager->IndexForPath("assets/level one.assets", false), index);
    EXPECT_EQ(m_Manager->IndexForPath("ASSETS/LEVEL ONE.ASSETS", true), index);
    EXPECT_STREQ(m_Manager->PathForIndex(index).c_str(), "Assets/Level One.Assets");
    EXPECT_STREQ(m_Manager->PathStringForIndex(index).c_str(), "Assets/Level One.Assets");
    EXPECT_EQ(m_Manager->IndexForPath("other.assets", false), -1);
    // Gets index + 1 only if the failed lookup above left no entry behind.
    EXPECT_EQ(m_Manager->IndexForPath("other.assets", true), index + 1);
    // Indices count from zero, so with index + 1 as the last one the table holds index + 2 files.
    EXPECT_EQ(m_Manager->GetFileCount(), static_cast<size_t>(index + 2));
}

// The counter starts at 0 and moves by 2, so the first two identifiers get 2 and 4, and asking
// again for the first returns 2 without moving it.
TEST(InstanceIDRemapperTest, AllocatesEvenIDsOncePerIdentifier)
{
    InstanceIDRemapper remapper;
    EXPECT_EQ(remapper.FindOrAllocate({0, 10}), 2);
    EXPECT_EQ(remapper.FindOrAllocate({0, 11}), 4);
    EXPECT_EQ(remapper.FindOrAllocate({0, 10}), 2);
    // A negative file index names no file and gets the null ID 0. It must not use up an ID either,
    // or {1, 3} below would not get 6.
    EXPECT_EQ(remapper.FindOrAllocate({-1, 10}), 0);
    SerializedObjectIdentifier found;
    ASSERT_TRUE(remapper.Lookup(4, found));
    EXPECT_EQ(found, (SerializedObjectIdentifier{0, 11}));
    EXPECT_FALSE(remapper.Lookup(6, found));

    // Takes ID 6 for file 1, so that removing file 0 can be seen to drop 2 and 4 while 6 survives.
    remapper.FindOrAllocate({1, 3});
    remapper.RemoveFile(0);
    EXPECT_FALSE(remapper.Lookup(2, found));
    EXPECT_TRUE(remapper.Lookup(6, found));
    EXPECT_EQ(remapper.FindOrAllocate({0, 10}), 8) << "a forgotten identifier gets a new ID";
}

// With the counter at 10, reserving path IDs 0 to 5 of file 7 gives ID = 12 + 2 * path ID, so the
// span runs from 12 to 22.
TEST(InstanceIDRemapperTest, ReservedRangeMapsPathIDsArithmetically)
{
    InstanceIDRemapper remapper;
    remapper.SetHighestForTests(10);
    ASSERT_TRUE(remapper.ReserveRange(7, 5));
    EXPECT_EQ(remapper.FindOrAllocate({7, 0}), 12);
    EXPECT_EQ(remapper.FindOrAllocate({7, 5}), 22);
    // The counter has moved to the end of the range, so the next ordinary identifier gets 24
    // instead of an ID inside it.
    EXPECT_EQ(remapper.FindOrAllocate({3, 1}), 24);
    SerializedObjectIdentifier found;
    // An odd ID inside the span still resolves: (17 - 12) / 2 rounds down to path ID 2.
    ASSERT_TRUE(remapper.Lookup(17, found));
    EXPECT_EQ(found, (SerializedObjectIdentifier{7, 2}));

    // A path ID of the range file outside the reserved span gets an ordinary ID,
    // never one past the range that the counter will hand out again.
    EXPECT_EQ(remapper.FindOrAllocate({7, 6}), 26);
    EXPECT_EQ(remapper.FindOrAllocate({7, -1}), 28);

    remapper.ClearRange();
    EXPECT_FALSE(remapper.Lookup(12, found)) << "range IDs have no map entries";
    // Follows 28, the last ordinary ID. Going back to 12 would let old IDs of the range name new
    // objects.
    EXPECT_EQ(remapper.FindOrAllocate({5, 1}), 30) << "the range's IDs stay used";
}

// One reservation attempt: the counter before it, the largest path ID asked for, and whether it
// must succeed. The name becomes part of the test's name.
struct PmRangeCase
{
    const char* name;
    int32_t highest;
    int64_t largestPathID;
    bool reserved;
};

// From max - 11 the range starts at max - 9, so path ID 4 lands on max - 1, the last even ID,
// while path ID 5 would need max + 1. The huge path ID would overflow even 64 bits when doubled,
// so the limit has to be checked before multiplying.
const PmRangeCase kPmRangeCases[] = {
    {"FitsExactly", std::numeric_limits<int32_t>::max() - 11, 4, true},
    {"OnePastInt32", std::numeric_limits<int32_t>::max() - 11, 5, false},
    {"HugePathID", 10, std::numeric_limits<int64_t>::max(), false},
    {"NegativePathID", 10, -1, false},
};

class PmRangeTest : public testing::TestWithParam<PmRangeCase>
{
};

// Runs each case on a fresh remapper. A refusal must leave no trace except one logged error.
TEST_P(PmRangeTest, RangesNeverLeaveInt32)
{
    const PmRangeCase& param = GetParam();
    ScopedLogCapture log;
    InstanceIDRemapper remapper;
    remapper.SetHighestForTests(param.highest);
    EXPECT_EQ(remapper.ReserveRange(3, param.largestPathID), param.reserved);
    EXPECT_EQ(remapper.HasRange(), param.reserved);
    if (param.reserved)
    {
        // A last ID that had wrapped around would be negative.
        EXPECT_GT(remapper.GetRangeLast(), 0);
        EXPECT_TRUE(log.Errors().empty());
    }
    else
    {
        EXPECT_EQ(remapper.GetHighest(), param.highest) << "a refused range uses no IDs";
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("ReserveRange"), std::string::npos);
    }
}

// The generator takes the case name as the suffix, so names in the table must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Persistent, PmRangeTest, testing::ValuesIn(kPmRangeCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Runs the counter up to the last usable ID and checks that the next request fails instead of
// wrapping.
TEST(InstanceIDRemapperTest, AllocationStopsAtTheEndOfInt32)
{
    ScopedLogCapture log;
    InstanceIDRemapper remapper;
    // One step of 2 from max - 3 gives max - 1. A second step would pass the largest int32_t, so
    // the next new identifier gets 0 and an error.
    remapper.SetHighestForTests(std::numeric_limits<int32_t>::max() - 3);
    EXPECT_EQ(remapper.FindOrAllocate({0, 1}), std::numeric_limits<int32_t>::max() - 1);
    EXPECT_EQ(remapper.FindOrAllocate({0, 2}), 0);
    // A known identifier is still answered once the IDs have run out, and this adds no second
    // error.
    EXPECT_EQ(remapper.FindOrAllocate({0, 1}), std::numeric_limits<int32_t>::max() - 1);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("no instance ID left for file 0, path ID 2"), std::string::npos);
}

// Applies the same random operations to the remapper and to two ordered maps and compares each
// returned result. Both sides must hand out IDs in the same order, as the IDs themselves are
// compared.
TEST(InstanceIDRemapperTest, RandomOperationsAgreeWithOrderedReferenceMaps)
{
    // The reference is the plain two-map form: identifier <-> ID, a file's
    // identifiers found as one ordered run.
    std::map<std::pair<int32_t, int64_t>, InstanceID> toID;
    std::map<InstanceID, std::pair<int32_t, int64_t>> toIdentifier;
    InstanceID highest = 0;
    InstanceIDRemapper remapper;
    // A fixed seed repeats the same sequence in every run, so the step number printed on failure
    // is enough to reach the failing operation again.
    std::mt19937 random(83);
    // Gives -8 to 55. The small span makes repeated identifiers common, and negative path IDs are
    // covered too.
    const auto pathID = [&] { return static_cast<int64_t>(random() % 64) - 8; };
    // The expected behaviour in its simplest form: an existing identifier keeps its ID, a new one
    // moves the counter by 2. Removal never lowers the counter, so IDs aren't reused.
    const auto allocate = [&](int32_t file, int64_t path)
    {
        auto found = toID.find({file, path});
        if (found != toID.end())
            return found->second;
        highest += 2;
        toID[{file, path}] = highest;
        toIdentifier[highest] = {file, path};
        return highest;
    };
    for (int step = 0; step < 4000; ++step)
    {
        const int32_t file = static_cast<int32_t>(random() % 5);
        switch (random() % 6)
        {
        case 0:
        case 1:
        {
            const int64_t path = pathID();
            ASSERT_EQ(remapper.FindOrAllocate({file, path}), allocate(file, path)) << step;
            break;
        }
        case 2:
        {
            int64_t paths[7];
            InstanceID ids[7];
            for (int64_t& path : paths)
                path = pathID();
            // A batch may repeat a path ID or hold known ones. The loop below replays it in input
            // order, so the batch must also allocate in that order.
            remapper.FindOrAllocateAll(file, paths, 7, ids);
            for (int i = 0; i < 7; ++i)
                ASSERT_EQ(ids[i], allocate(file, paths[i])) << step;
            break;
        }
        case 3:
        {
            // Reaches from 0 to highest + 3, which takes in the null ID, odd IDs and ones not
            // handed out yet. Removing those must change nothing.
            const InstanceID id = static_cast<InstanceID>(random() % (highest + 4));
            remapper.Remove(id);
            auto found = toIdentifier.find(id);
            if (found != toIdentifier.end())
            {
                toID.erase(found->second);
                toIdentifier.erase(found);
            }
            break;
        }
        case 4:
            // Dropping a whole file happens in only one of eight such steps, so the files have
            // time to fill up in between.
            if (random() % 8 == 0)
            {
                remapper.RemoveFile(file);
                for (auto it = toID.begin(); it != toID.end();)
                {
                    if (it->first.first != file)
                    {
                        ++it;
                        continue;
                    }
                    // The ID is read from the entry before the entry goes. The erase below returns
                    // the next iterator, which keeps the loop valid.
                    toIdentifier.erase(it->second);
                    it = toID.erase(it);
                }
            }
            break;
        default:
        {
            dynamic_array<InstanceID> ids;
            // A value already in the array shows that collecting appends and doesn't clear.
            ids.PushBack(-5);
            remapper.CollectIDsOfFile(file, ids);
            std::vector<InstanceID> expected{-5};
            // This map is ordered by ID, so the remapper must deliver a file's IDs in ascending
            // order as well.
            for (const auto& entry : toIdentifier)
            {
                if (entry.second.first == file)
                    expected.push_back(entry.first);
            }
            ASSERT_EQ(std::vector<InstanceID>(ids.begin(), ids.end()), expected) << step;
            break;
        }
        }
    }
    // Sweeps a little past both ends, so that negative, null, odd, removed and future IDs are all
    // seen to be unknown.
    for (InstanceID id = -2; id <= highest + 2; ++id)
    {
        SerializedObjectIdentifier found;
        auto expected = toIdentifier.find(id);
        ASSERT_EQ(remapper.Lookup(id, found), expected != toIdentifier.end()) << id;
        if (expected != toIdentifier.end())
        {
            EXPECT_EQ(found, (SerializedObjectIdentifier{expected->second.first, expected->second.second})) << id;
        }
    }
    EXPECT_EQ(remapper.GetHighest(), highest);
}

// The range of file 2 runs from 12 to 18 for path IDs 0 to 3, so 3 gives 18 and 0 gives 12. Path
// ID 9 lies outside and gets 20 both times, and -1 gets 22.
TEST(InstanceIDRemapperTest, BatchAllocationMapsARangeFileArithmeticallyAndTheRestOnce)
{
    InstanceIDRemapper remapper;
    remapper.SetHighestForTests(10);
    ASSERT_TRUE(remapper.ReserveRange(2, 3));
    const int64_t paths[] = {3, 0, 9, 9, -1};
    InstanceID ids[5] = {};
    remapper.FindOrAllocateAll(2, paths, 5, ids);
    EXPECT_EQ(std::vector<InstanceID>(ids, ids + 5), (std::vector<InstanceID>{18, 12, 20, 20, 22}));
    // With a negative file index the batch writes 0 to each requested slot, as the single call
    // does.
    remapper.FindOrAllocateAll(-1, paths, 2, ids);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 0);
}

// File ID 0 means the file being read, 1 its first external and 2 its second. The conversion
// therefore has a meaning only while a file is set as being read.
TEST_F(PersistentManagerTest, LocalReferencesOfTheFileBeingReadBecomeInstanceIDs)
{
    const std::string path = AddFile("main.assets", PmAssetFile({"sharedassets0.assets", "Level0"}));
    // Held to the end of the test, since the file being read is set by one call and used by the
    // ones after it.
    RecursiveLockScope lock(m_Manager->GetManagerLock());
    const int32_t index = m_Manager->IndexForPath(path.c_str(), true);
    ASSERT_NE(m_Manager->SerializedFileForPath(path.c_str()), nullptr);

    m_Manager->SetFileBeingRead(index);
    InstanceID converted = -1;
    LocalRefToInstanceID({0, 5}, converted); // through the object model's hook
    EXPECT_EQ(converted, m_Manager->InstanceIDForPath(path.c_str(), 5));
    // The external is stored as Level0, yet it gives the same ID as level0, so externals go
    // through the same case folding as other paths.
    EXPECT_EQ(m_Manager->LocalRefToInstanceID({2, 9}), m_Manager->InstanceIDForPath("level0", 9));
    // Path ID 0 is the null reference, whatever file ID comes with it.
    EXPECT_EQ(m_Manager->LocalRefToInstanceID({1, 0}), 0);
    ScopedLogCapture log;
    EXPECT_EQ(m_Manager->LocalRefToInstanceID({3, 1}), 0) << "undeclared file ID";
    EXPECT_TRUE(log.Errors().empty());
    m_Manager->SetFileBeingRead(-1);

    // The same reference converted above now gives 0. Unlike an undeclared file ID, this is misuse
    // by the caller and is logged.
    EXPECT_EQ(m_Manager->LocalRefToInstanceID({0, 5}), 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("no file is being read"), std::string::npos);
}

// Opens a file that declares good and bad external paths and resolves a reference through each. A
// bad path makes its own references null but doesn't stop the file from opening.
TEST_F(PersistentManagerTest, ExternalPathsOutsideTheDataAreRefused)
{
    const std::vector<std::string> externals = {"/etc/passwd",           "../outside.assets",
                                                "archive:/CAB-1/CAB-1",  "library/velto default resources",
                                                "sub/dir/shared.assets", "mem:/x",
                                                "sub/../../up",          "C:\\data.assets",
                                                "archive:/../escape",    "archive:/mem:/x"};
    // Runs parallel to the list above. Only the plain archive path, the default resources and the
    // ordinary subfolder path pass.
    const bool accepted[] = {false, false, true, true, true, false, false, false, false, false};
    const std::string path = AddFile("refs.assets", PmAssetFile(externals));
    ScopedLogCapture log;
    RecursiveLockScope lock(m_Manager->GetManagerLock());
    ASSERT_NE(m_Manager->SerializedFileForPath(path.c_str()), nullptr);
    m_Manager->SetFileBeingRead(m_Manager->IndexForPath(path.c_str(), false));
    // External file IDs start at 1, hence the k - 1 when indexing the lists.
    for (size_t k = 1; k <= externals.size(); ++k)
    {
        SCOPED_TRACE(externals[k - 1]);
        // The referenced files were never added, so an accepted reference must get its ID without
        // its target being opened.
        const InstanceID id = m_Manager->LocalRefToInstanceID({static_cast<int32_t>(k), 4});
        EXPECT_EQ(id != 0, accepted[k - 1]);
        // A refused path must not enter the path table either.
        EXPECT_EQ(m_Manager->IndexForPath(externals[k - 1].c_str(), false) != -1, accepted[k - 1]);
    }
    m_Manager->SetFileBeingRead(-1);
    // One error for each of the seven refused paths, in the order they were resolved, so the first
    // one names /etc/passwd.
    EXPECT_EQ(log.Errors().size(), 7u);
    EXPECT_NE(log.Errors()[0].find("'/etc/passwd'"), std::string::npos);
}

// Converts IDs back to references during a write. Files get their local IDs in the order in which
// they are first referenced.
TEST_F(PersistentManagerTest, WrittenReferencesAddExternalsOncePerFile)
{
    RecursiveLockScope lock(m_Manager->GetManagerLock());
    const InstanceID own = m_Manager->InstanceIDForPath("out.assets", 5);
    const InstanceID inShared = m_Manager->InstanceIDForPath("Shared.Assets", 7);
    const InstanceID inLevel = m_Manager->InstanceIDForPath("level0", 1);
    // Differs from the earlier spelling only in case, so it belongs to the same file and must
    // share its external entry.
    const InstanceID alsoShared = m_Manager->InstanceIDForPath("shared.assets", 8);

    PmRecordingExternals externals;
    m_Manager->BeginWrite(m_Manager->IndexForPath("out.assets", false), externals);
    LocalObjectRef ref;
    InstanceIDToLocalRef(own, ref); // through the object model's hook
    EXPECT_EQ(ref.m_FileID, 0);
    EXPECT_EQ(ref.m_PathID, 5);
    ref = m_Manager->InstanceIDToLocalRef(inShared);
    EXPECT_EQ(ref.m_FileID, 1);
    EXPECT_EQ(ref.m_PathID, 7);
    EXPECT_EQ(m_Manager->InstanceIDToLocalRef(inLevel).m_FileID, 2);
    EXPECT_EQ(m_Manager->InstanceIDToLocalRef(alsoShared).m_FileID, 1);
    // Asking by file index finds the entry made for level0 above and doesn't append another.
    EXPECT_EQ(m_Manager->LocalFileIDForWrite(m_Manager->IndexForPath("level0", false)), 2);
    // The null ID, a negative ID and one never handed out are all written as the null reference.
    for (InstanceID none : {0, -12, 99998})
    {
        ref = m_Manager->InstanceIDToLocalRef(none);
        EXPECT_EQ(ref.m_FileID, 0);
        EXPECT_EQ(ref.m_PathID, 0);
    }
    m_Manager->EndWrite();
    // Two entries after four references into other files, each in the spelling under which its
    // path was first registered.
    EXPECT_EQ(externals.paths, (std::vector<std::string>{"Shared.Assets", "level0"}));

    ScopedLogCapture log;
    // The write has ended, so even an ID that was convertible before gives a null reference and an
    // error.
    EXPECT_EQ(m_Manager->InstanceIDToLocalRef(inShared).m_FileID, 0);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("no file is being written"), std::string::npos);
}

// Distinguishes a file that is too new, a broken one, a good one and a missing one. Only the first
// two produce a message.
TEST_F(PersistentManagerTest, LoadErrorMessageNamesWhyAFileDidNotOpen)
{
    FakeStoredFile tooNew;
    tooNew.openResult = 1;
    FakeStoredFile broken;
    broken.openResult = -1;
    const std::string tooNewPath = AddFile("new.assets", tooNew);
    const std::string brokenPath = AddFile("broken.assets", broken);
    const std::string goodPath = AddFile("good.assets", PmAssetFile());
    const std::string missingPath = m_Temp.Join("missing.assets");

    EXPECT_STREQ(m_Manager->LoadErrorMessage(tooNewPath.c_str()).c_str(),
                 ("Failed to load '" + tooNewPath +
                  "' because its serialized file version is higher than what this version of Velto supports.")
                     .c_str());
    EXPECT_STREQ(m_Manager->LoadErrorMessage(brokenPath.c_str()).c_str(),
                 ("Unknown error occurred while loading '" + brokenPath + "'.").c_str());
    EXPECT_STREQ(m_Manager->LoadErrorMessage(goodPath.c_str()).c_str(), "");
    EXPECT_STREQ(m_Manager->LoadErrorMessage(missingPath.c_str()).c_str(), "");
    EXPECT_NE(m_Manager->IndexForPath(missingPath.c_str(), false), -1) << "the missing path is registered";
    EXPECT_FALSE(m_Manager->IsFileOpen(tooNewPath.c_str()));
    EXPECT_TRUE(m_Manager->IsFileOpen(goodPath.c_str()));

    // A failed slot retries on every access.
    FakeFileStore::Files()[tooNewPath].openResult = 0;
    // Asking for the message tries the open again, which now succeeds, so the old failure text
    // must not come back.
    EXPECT_STREQ(m_Manager->LoadErrorMessage(tooNewPath.c_str()).c_str(), "");
    EXPECT_TRUE(m_Manager->IsFileOpen(tooNewPath.c_str()));
}

// Loadable means that the ID is known, its file holds the object, the class can be instantiated
// and the object hasn't been destroyed.
TEST_F(PersistentManagerTest, LoadabilityFollowsTheStoredClassAndDestruction)
{
    const std::string path = AddFile("assets.assets", PmAssetFile());
    const InstanceID concrete = m_Manager->InstanceIDForPath(path.c_str(), 1);
    const InstanceID abstract = m_Manager->InstanceIDForPath(path.c_str(), 2);
    const InstanceID absent = m_Manager->InstanceIDForPath(path.c_str(), 3);
    EXPECT_TRUE(IsInstanceIDAvailable(concrete)); // through the object model's hook
    EXPECT_FALSE(m_Manager->IsLoadable(abstract));
    EXPECT_FALSE(m_Manager->IsLoadable(absent));
    // An ID that was never handed out belongs to no file.
    EXPECT_FALSE(m_Manager->IsLoadable(123456));
    EXPECT_EQ(m_Manager->ClassOfInstanceID(concrete), PmTestAsset::GetClassInfoStatic());

    // A loaded object that is destroyed is never read from its file again.
    Object* object = Object::Produce(PmTestAsset::GetClassInfoStatic(), concrete, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(object, nullptr);
    // Set by hand because the object was produced directly and not read from the file.
    object->SetIsPersistent(true);
    DestroyObject(object);
    EXPECT_FALSE(m_Manager->IsLoadable(concrete));
    // The old ID was given up with the object, so the same path ID now gets a new one. The new ID
    // must not bring the stored object back.
    const InstanceID again = m_Manager->InstanceIDForPath(path.c_str(), 1);
    EXPECT_NE(again, concrete);
    EXPECT_FALSE(m_Manager->IsLoadable(again));
    dynamic_array<int64_t> pathIDs;
    m_Manager->PathIDsInFile(path.c_str(), pathIDs);
    // Path ID 1 is gone through destruction and 2 is abstract, which leaves 5.
    EXPECT_EQ(std::vector<int64_t>(pathIDs.begin(), pathIDs.end()), (std::vector<int64_t>{5}));

    // A run-time object is not bound to a file: detaching it changes nothing.
    Object* runtime = Object::Produce(PmTestAsset::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    const InstanceID five = m_Manager->InstanceIDForPath(path.c_str(), 5);
    m_Manager->DetachObject(runtime->GetInstanceID(), 1);
    DestroyObject(runtime);
    EXPECT_TRUE(m_Manager->IsLoadable(five));
}

// Three files are open when unused ones are closed: one with a detached object, one plain and one
// mounted. Only the plain one may go.
TEST_F(PersistentManagerTest, CloseUnusedFilesKeepsFilesWithDetachedObjectsAndMountedOnes)
{
    const std::string withDetached = AddFile("a.assets", PmAssetFile());
    const std::string without = AddFile("b.assets", PmAssetFile());
    const std::string mountedBytes = AddFile("bundle.bytes", PmAssetFile());
    ASSERT_TRUE(m_Manager->MountSerializedFile("archive:/CAB-1/CAB-1", mountedBytes.c_str(), 0, 0, -1));
    // Opens the plain file. Without this there would be nothing to close.
    ASSERT_TRUE(m_Manager->IsLoadable(m_Manager->InstanceIDForPath(without.c_str(), 1)));
    const InstanceID detached = m_Manager->InstanceIDForPath(withDetached.c_str(), 5);
    ASSERT_TRUE(m_Manager->IsLoadable(detached)); // opens the file: only an open file records detaches
    m_Manager->DetachObject(detached, 1);

    ScopedLogCapture log;
    m_Manager->CloseUnusedFiles();
    EXPECT_EQ(log.ConsoleText(), "Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n");
    EXPECT_TRUE(m_Manager->IsFileOpen(withDetached.c_str()));
    EXPECT_FALSE(m_Manager->IsFileOpen(without.c_str()));
    EXPECT_TRUE(m_Manager->IsFileOpen("archive:/CAB-1/CAB-1"));

    // Closed files reopen on demand.
    EXPECT_TRUE(m_Manager->IsLoadable(m_Manager->InstanceIDForPath(without.c_str(), 1)));
}

// The options, offset and length of a mount must reach the file request unchanged, and a second
// mount of the same path must fail before it makes a request.
TEST_F(PersistentManagerTest, MountingTwiceLogsAndKeepsTheFirstReader)
{
    const std::string bytes = AddFile("bundle.bytes", PmAssetFile());
    ASSERT_TRUE(m_Manager->MountSerializedFile("archive:/CAB-2/CAB-2", bytes.c_str(), 0x100, 64, 1000));
    ASSERT_EQ(FakeFileStore::Requests().size(), 1u);
    EXPECT_EQ(FakeFileStore::Requests()[0].options, 0x100u);
    EXPECT_EQ(FakeFileStore::Requests()[0].offset, 64);
    EXPECT_EQ(FakeFileStore::Requests()[0].length, 1000);
    EXPECT_FALSE(FakeFileStore::Requests()[0].withResourceImages);

    ScopedLogCapture log;
    // Written in another case, so the check for a stream already loaded must fold case, unlike
    // IsMountedFile below.
    EXPECT_FALSE(m_Manager->MountSerializedFile("ARCHIVE:/CAB-2/CAB-2", bytes.c_str(), 0, 0, -1));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Tryng to load a stream which is already loaded."}));
    EXPECT_EQ(FakeFileStore::Requests().size(), 1u);
    EXPECT_TRUE(m_Manager->IsMountedFile("archive:/CAB-2/CAB-2"));
    EXPECT_FALSE(m_Manager->IsMountedFile("ARCHIVE:/CAB-2/CAB-2")) << "membership is exact";

    m_Manager->CloseFile("archive:/CAB-2/CAB-2", false);
    EXPECT_FALSE(m_Manager->IsMountedFile("archive:/CAB-2/CAB-2"));
    // Mounting a file that doesn't exist reports failure through the return value.
    EXPECT_FALSE(m_Manager->MountSerializedFile("archive:/CAB-3/CAB-3", m_Temp.Join("none").c_str(), 0, 0, -1));
}

// A remapped path is opened from its real path but keeps its own name for lookups and options.
TEST_F(PersistentManagerTest, RemappedAndBuiltinFilesOpenWithTheirRealPathAndOptions)
{
    const std::string real = AddFile("resources.bytes", PmAssetFile());
    m_Manager->SetPathRemap("Library/Velto Default Resources", real.c_str());
    m_Manager->SetPathRemap("library/velto default resources", "/ignored"); // an existing name stays
    EXPECT_TRUE(m_Manager->IsLoadable(m_Manager->InstanceIDForPath("library/velto default resources", 1)));
    ASSERT_EQ(FakeFileStore::Requests().size(), 1u);
    EXPECT_STREQ(FakeFileStore::Requests()[0].realPath.c_str(), real.c_str());
    EXPECT_EQ(FakeFileStore::Requests()[0].options, kSerializedFileBuiltinResources);
    EXPECT_TRUE(FakeFileStore::Requests()[0].withResourceImages);

    const std::string other = AddFile("other.bytes", PmAssetFile());
    m_Manager->SetPathRemap("remapped.assets", other.c_str());
    EXPECT_TRUE(m_Manager->IsLoadable(m_Manager->InstanceIDForPath("Remapped.Assets", 5)));
    // Being remapped isn't enough to get the builtin option; that went only to the default
    // resources path.
    EXPECT_EQ(FakeFileStore::Requests().back().options, 0u);
    m_Manager->SetPathRemap("REMAPPED.assets", "");
    // Closing the file makes the next access resolve the path again, so the changed remap takes
    // effect.
    m_Manager->CloseFile("remapped.assets", true);
    EXPECT_FALSE(m_Manager->IsLoadable(m_Manager->InstanceIDForPath("Remapped.Assets", 5)));
}
