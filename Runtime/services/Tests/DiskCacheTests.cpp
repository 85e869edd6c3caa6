/*
 * Checks a disk cache that stores each entry as a directory with data files and an "__info"
 * listing, below a Library directory in a temporary folder. The fixture writes entries straight to
 * disk, and Reopen then replaces the cache instance and indexes what it finds. An entry made after
 * the last Reopen is therefore not in the index, so tests of indexing and eviction make their
 * entries first and reopen afterwards. Tests of naming, "__info" parsing, moving and deleting call
 * those functions directly. Locks held by a writer are imitated with a separate file descriptor.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/services/DiskCache.h"

namespace
{
// In seconds, the unit of Now and of the times written to "__info".
constexpr int64_t kDiskCacheTestDay = 86400;

class DiskCacheTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        m_Library = m_Temp.Join("Library");
        ::mkdir(m_Library.c_str(), 0700);
        Reopen();
    }
    void TearDown() override { DestroyDiskCache(); }

    // A new cache over the same Library directory, indexed.
    CacheFolder& Reopen()
    {
        // Replaces the instance, so a CacheFolder reference obtained earlier must not be used
        // after this call.
        DiskCache* cache = RecreateDiskCache(core::string(m_Library.c_str()));
        // Tests look at the entries and at what was deleted right after Reopen, so indexing has to
        // be finished by then.
        cache->GetCurrentFolder()->WaitForIndex();
        return *cache->GetCurrentFolder();
    }
    // Looks the instance up on each call, so it follows a cache replaced in the middle of a test.
    CacheFolder& Folder() { return *DiskCacheInstance()->GetCurrentFolder(); }

    std::string SharedPath() const { return m_Library + "/VeltoCache/Shared"; }

    // An entry directory holding "__data" of the given size and, unless time is
    // negative, an "__info" listing it.
    std::string MakeEntry(const std::string& name, int64_t time, size_t dataSize = 100)
    {
        // The results of the mkdir calls below are ignored, because the upper directories may
        // already exist from the cache or from an earlier entry.
        const std::string path = SharedPath() + "/" + name;
        ::mkdir((m_Library + "/VeltoCache").c_str(), 0700);
        ::mkdir(SharedPath().c_str(), 0700);
        ::mkdir(path.c_str(), 0700);
        WriteTextFile(path + "/__data", std::string(dataSize, 'x'));
        if (time >= 0)
        {
            dynamic_array<core::string> files(kMemTempAlloc);
            files.PushBack(core::string("__data"));
            // Zero is the failure result.
            EXPECT_NE(WriteEntryInfo(core::string(path.c_str()), files, time), 0u);
        }
        return path;
    }

    static int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

    std::string m_Library;
};

Hash128 DiskCacheTestHash()
{
    // Bytes 00 11 22 … ff in memory order.
    Hash128 hash;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&hash);
    // The values run from 0 * 0x11 = 0x00 to 15 * 0x11 = 0xff and all differ, so a change in the
    // byte order used for hashing would change the folder name. Writing bytes and not words keeps
    // the hash the same on any machine.
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i * 0x11);
    return hash;
}

TEST(CacheFolderNameTest, HashesTheLastComponentBeforeTheQueryWithTheVersion)
{
    const Hash128 zero;
    // The names are spelled out because they are what finds an entry on disk: if the hashing
    // changed, entries already stored would no longer be found. The second check uses the same URL
    // with another version and must give another folder.
    EXPECT_EQ(std::string(CacheFolderNameForURL(core::string("http://h/x/bundle.velto?v=1"), zero).c_str()),
              "8d937b4c62a0ca168ec4f5fec5846f222330fd45");
    EXPECT_EQ(
        std::string(CacheFolderNameForURL(core::string("http://h/x/bundle.velto?v=1"), DiskCacheTestHash()).c_str()),
        "ae78296b7117bf485f796193103483c8af61140e");
    // Other directories and another query name the same entry; a URL without
    // "/" is taken whole.
    EXPECT_EQ(CacheFolderNameForURL(core::string("https://other/y/z/bundle.velto?v=2&w=3"), zero),
              CacheFolderNameForURL(core::string("http://h/x/bundle.velto?v=1"), zero));
    EXPECT_EQ(CacheFolderNameForURL(core::string("bundle.velto"), zero),
              CacheFolderNameForURL(core::string("http://h/x/bundle.velto"), zero));
    EXPECT_NE(CacheFolderNameForURL(core::string("http://h/x/other.velto"), zero),
              CacheFolderNameForURL(core::string("http://h/x/bundle.velto"), zero));
}

TEST_F(DiskCacheTest, IndexingDeletesEntriesUnusedFor150DaysAndSortsByTime)
{
    // One day past the limit, and the next entry one day short of it, so the moments between
    // making the entries and indexing them cannot change the outcome.
    const std::string expired = MakeEntry("expired", Now() - 151 * kDiskCacheTestDay);
    // The part after "@" is read back below as the entry's number, 42.
    const std::string kept = MakeEntry("kept@42", Now() - 149 * kDiskCacheTestDay, 200);
    // Gets no "__info". Its time then counts as 0, far more than 150 days ago, yet the entry must
    // survive: a missing listing is not treated as expiry.
    const std::string noInfo = MakeEntry("noinfo", -1, 50);
    // A symbolic link in the cache is not an entry, and indexing never follows it.
    const std::string outside = m_Temp.Join("outside");
    ::mkdir(outside.c_str(), 0700);
    // The link sits among the entries. With "expired" deleted and the link not counted, two
    // entries remain.
    ASSERT_EQ(::symlink(outside.c_str(), (SharedPath() + "/link").c_str()), 0);

    CacheFolder& folder = Reopen();
    EXPECT_FALSE(PathIsPresent(expired));
    EXPECT_TRUE(PathIsPresent(kept));
    EXPECT_TRUE(PathIsPresent(outside));
    const dynamic_array<CacheEntryRecord> entries = folder.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    // A missing "__info" counts as time 0 and sorts first.
    EXPECT_EQ(std::string(entries[0].path.c_str()), noInfo);
    EXPECT_EQ(entries[0].time, 0);
    EXPECT_EQ(std::string(entries[1].path.c_str()), kept);
    EXPECT_EQ(entries[1].number, 42);
    // An entry's size covers all its files: the 200 bytes of data and the "__info" itself.
    EXPECT_EQ(entries[1].size, 200 + static_cast<int64_t>(GetFileSize(core::string((kept + "/__info").c_str()))));
    EXPECT_EQ(folder.GetUsedBytes(), entries[0].size + entries[1].size);
    // The root "__info": expiration, format 1, oldest entry time.
    const std::string root = ReadTextFile(SharedPath() + "/__info");
    // The 0 is the time of "noinfo", the oldest entry left. The expiration line before it is not
    // compared.
    EXPECT_NE(root.find("\n1\n0\n"), std::string::npos) << root;
}

struct EntryInfoCase
{
    const char* name;
    const char* text;
    // Expected answer when the caller asks for the file names.
    bool completeWithList;
    // Expected answer when the caller passes null for the names.
    bool completeWithoutList;
};

// The lines are a marker of -1, the time, the number of names and then the names. A listing with
// fewer names than announced is incomplete, while extra lines do no harm. A count of 0 is enough
// only when no names are asked for. A name must stay inside the entry, so a slash, "." and ".."
// are refused, but ".data" merely starts with a dot and is accepted. "Truncated" ends before its
// count line.
const EntryInfoCase kEntryInfoCases[] = {
    {"Complete", "-1\n1700000000\n1\n__data\n", true, true},
    {"ExtraLinesIgnored", "-1\n1700000000\n1\n__data\nmore\n", true, true},
    {"EmptyLinesDropped", "-1\n\n1700000000\n\n1\n__data\n", true, true},
    {"AnnouncesTwoListsOne", "-1\n1700000000\n2\n__data\n", false, false},
    {"NoNamesNeedsNoList", "-1\n1700000000\n0\n", false, true},
    {"PositiveMarker", "1\n1700000000\n1\n__data\n", false, false},
    {"NegativeCount", "-1\n1700000000\n-3\n", false, false},
    {"NotANumber", "-1\nyesterday\n1\n__data\n", false, false},
    {"NameWithSlash", "-1\n1700000000\n1\n../../etc/passwd\n", false, false},
    {"NameWithDots", "-1\n1700000000\n1\n..\n", false, false},
    {"NameIsTheEntry", "-1\n1700000000\n2\n__data\n.\n", false, false},
    {"NameStartsWithADot", "-1\n1700000000\n1\n.data\n", true, true},
    {"Truncated", "-1\n17000", false, false},
};

class EntryInfoTest : public DiskCacheTest, public testing::WithParamInterface<EntryInfoCase>
{
};

TEST_P(EntryInfoTest, CompletenessFollowsTheAnnouncedNames)
{
    // Made without an "__info", so the text of the case is the only listing there.
    const std::string path = MakeEntry("e", -1);
    WriteTextFile(path + "/__info", GetParam().text);
    dynamic_array<core::string> files(kMemTempAlloc);
    // A value that no outcome expects, so a time that was never written would be noticed.
    int64_t time = -5;
    EXPECT_EQ(ReadEntryInfo(core::string(path.c_str()), &time, &files), GetParam().completeWithList);
    EXPECT_EQ(ReadEntryInfo(core::string(path.c_str()), &time, nullptr), GetParam().completeWithoutList);
    // Reflects the second read, the one without a list. "NoNamesNeedsNoList" fails the first read
    // but passes the second, so 1700000000 is expected; a failed read leaves 0.
    EXPECT_EQ(time, GetParam().completeWithoutList ? 1700000000 : 0);
}

// The case name becomes part of the test name. The test library refuses names with spaces and
// names used twice, so a new case needs a unique name without spaces.
INSTANTIATE_TEST_SUITE_P(DiskCache, EntryInfoTest, testing::ValuesIn(kEntryInfoCases),
                         [](const testing::TestParamInfo<EntryInfoCase>& caseInfo)
                         { return std::string(caseInfo.param.name); });

TEST_F(DiskCacheTest, EntryInfoRoundTripsWith64BitTimesAndAnswersIsVersionCached)
{
    const core::string url("http://h/x/bundle.velto?v=1");
    const Hash128 hash = DiskCacheTestHash();
    EXPECT_FALSE(IsVersionCached(url, hash));
    // Larger than 2^32 = 4294967296: a time cut to 32 bits would come back as 705032704.
    const std::string path = MakeEntry(CacheFolderNameForURL(url, hash).c_str(), 5000000000LL);
    const std::string text = ReadTextFile(path + "/__info");
    EXPECT_EQ(text, "-1\n5000000000\n1\n__data\n");
    int64_t time = 0;
    dynamic_array<core::string> files(kMemTempAlloc);
    ASSERT_TRUE(ReadEntryInfo(core::string(path.c_str()), &time, &files));
    EXPECT_EQ(time, 5000000000LL);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::string(files[0].c_str()), "__data");
    EXPECT_TRUE(IsVersionCached(url, hash));
    // The version is part of the folder name, so the same URL with another version finds no entry.
    EXPECT_FALSE(IsVersionCached(url, Hash128()));

    // The directory and its data are still there, but two names are announced and one is listed,
    // so the entry no longer counts as cached.
    WriteTextFile(path + "/__info", "-1\n5000000000\n2\n__data\n");
    EXPECT_FALSE(IsVersionCached(url, hash));
}

TEST_F(DiskCacheTest, EvictionSkipsEntriesInUseOrLocked)
{
    // The ages put the two entries that must stay ahead of the free ones. Eviction starts with the
    // oldest, so it has to step over both to find something to delete.
    const std::string inUse = MakeEntry("a-in-use", Now() - 30);
    const std::string locked = MakeEntry("b-locked", Now() - 20);
    const std::string free1 = MakeEntry("c-free", Now() - 10);
    const std::string free2 = MakeEntry("d-free", Now() - 5);
    CacheFolder& folder = Reopen();
    ASSERT_EQ(folder.GetEntries().size(), 4u);
    // All four have the same size, 100 bytes of data and an "__info" of equal length, so this one
    // value serves for all the sums below.
    const int64_t entrySize = folder.GetEntries()[0].size;
    // The limit equals what is in use, so no space is free and asking for one entry's size forces
    // exactly one deletion.
    folder.SetMaximumBytes(folder.GetUsedBytes());
    folder.MarkInUse(core::string(inUse.c_str()));
    // Held by another descriptor, as a writer in another process would.
    const int descriptor = ::open((locked + "/__data").c_str(), O_RDWR);
    ASSERT_GE(descriptor, 0);
    // A flock lock belongs to the open file description, so it conflicts with the cache's own
    // attempt even inside one process.
    ASSERT_EQ(::flock(descriptor, LOCK_EX), 0);

    // One entry's worth: the oldest free one goes.
    EXPECT_TRUE(folder.EvictUntilFree(static_cast<uint64_t>(entrySize)));
    EXPECT_FALSE(PathIsPresent(free1));
    EXPECT_TRUE(PathIsPresent(free2));
    // More than the free entries hold: the rest go, the others stay though
    // that leaves too little space.
    EXPECT_FALSE(folder.EvictForBytes(UINT64_MAX));
    EXPECT_FALSE(PathIsPresent(free2));
    EXPECT_TRUE(PathIsPresent(inUse));
    EXPECT_TRUE(PathIsPresent(locked));
    EXPECT_EQ(folder.GetEntries().size(), 2u);
    // The total went down with both deletions and now covers just the entry in use and the locked
    // one.
    EXPECT_EQ(folder.GetUsedBytes(), 2 * entrySize);

    // In-use marks are counted; once released and unlocked both may go.
    folder.MarkInUse(core::string(inUse.c_str()));
    // The second mark raised the count to 2. This release leaves 1, so the entry is still in use,
    // and the next one brings it to 0.
    folder.ReleaseInUse(core::string(inUse.c_str()));
    EXPECT_TRUE(folder.IsInUse(core::string(inUse.c_str())));
    folder.ReleaseInUse(core::string(inUse.c_str()));
    ::close(descriptor);
    // Closing the descriptor dropped its lock. Asking for the whole maximum to be free means that
    // nothing may remain, so both entries have to go.
    EXPECT_TRUE(folder.EvictUntilFree(static_cast<uint64_t>(folder.GetMaximumBytes())));
    EXPECT_FALSE(PathIsPresent(inUse));
    EXPECT_FALSE(PathIsPresent(locked));
}

TEST_F(DiskCacheTest, MoveOntoAnExistingEntryFailsAndKeepsBoth)
{
    const std::string target = MakeEntry("target", Now());
    const core::string temp = GetCacheTempFolder();
    ASSERT_FALSE(temp.empty());
    WriteTextFile(std::string(temp.c_str()) + "/__data", "new");

    ScopedLogCapture log;
    EXPECT_FALSE(MoveCacheFolder(temp, core::string(target.c_str())));
    // Exactly one error, naming both paths, so a failed move can be traced from the log.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unable to move cache folder '" + std::string(temp.c_str()) + "' to '" + target +
                                   "': destination exists");
    EXPECT_TRUE(PathIsPresent(std::string(temp.c_str()) + "/__data"));
    EXPECT_TRUE(PathIsPresent(target + "/__info"));

    // The same temporary folder is moved again, now to an unused name. This shows that the failed
    // attempt left it usable, and that a successful move leaves nothing at the old path.
    const std::string fresh = SharedPath() + "/fresh";
    EXPECT_TRUE(MoveCacheFolder(temp, core::string(fresh.c_str())));
    EXPECT_TRUE(PathIsPresent(fresh + "/__data"));
    EXPECT_FALSE(PathIsPresent(temp.c_str()));
}

TEST_F(DiskCacheTest, TemporaryFoldersAreUniqueAndCleanedUnlessLocked)
{
    const core::string first = GetCacheTempFolder();
    const core::string second = GetCacheTempFolder();
    const std::string prefix = m_Library + "/VeltoCache/Temp/";
    ASSERT_EQ(std::string(first.c_str()).substr(0, prefix.size()), prefix);
    // The folder's own name is 32 characters long, after the prefix.
    EXPECT_EQ(first.size(), prefix.size() + 32);
    EXPECT_NE(first, second);

    // The first is still being written: its "__lock" is held.
    const std::string lockPath = std::string(first.c_str()) + "/__lock";
    // The file has to exist before the open below, which does not create it.
    WriteTextFile(lockPath, "");
    const int descriptor = ::open(lockPath.c_str(), O_RDWR);
    ASSERT_EQ(::flock(descriptor, LOCK_EX), 0);
    // This folder has a lock file too, but nobody holds the lock. It must be deleted, so what
    // protects a folder is the held lock and not the presence of the file.
    WriteTextFile(std::string(second.c_str()) + "/__lock", "");
    CleanCacheTempFolder();
    EXPECT_TRUE(PathIsPresent(first.c_str()));
    EXPECT_FALSE(PathIsPresent(second.c_str()));
    ::close(descriptor);
    // Closing the descriptor released the lock, so the same call now removes the folder it spared
    // before.
    CleanCacheTempFolder();
    EXPECT_FALSE(PathIsPresent(first.c_str()));
}

TEST_F(DiskCacheTest, DeletingStaysInsideTheCacheRoot)
{
    const std::string entry = MakeEntry("entry", Now());
    const std::string outside = m_Temp.Join("precious");
    ::mkdir(outside.c_str(), 0700);
    WriteTextFile(outside + "/file", "keep");
    // Deleting the entry must remove this link itself and not go through it to the files behind
    // it.
    ASSERT_EQ(::symlink(outside.c_str(), (entry + "/link").c_str()), 0);

    ScopedLogCapture log;
    EXPECT_FALSE(DeleteCachePath(core::string(outside.c_str())));
    // This path begins with the cache root, but its three ".." steps climb from Shared past
    // VeltoCache and Library to the temporary folder, and so reach "precious".
    EXPECT_FALSE(DeleteCachePath(core::string((SharedPath() + "/../../../precious").c_str())));
    // One error for each of the two refusals.
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_TRUE(DeleteCachePath(core::string(entry.c_str())));
    EXPECT_FALSE(PathIsPresent(entry));
    EXPECT_TRUE(PathIsPresent(outside + "/file"));
}

// A symbolic link inside the cache root pointing outside it: whatever start-up
// and deletion do, nothing outside disappears.
struct CacheLinkCase
{
    const char* name;
    const char* link;           // made below "VeltoCache"
    const char* target;         // below the outside folder
    const char* deletedThrough; // a path below "VeltoCache" that DeleteCachePath is asked to remove
};
// In the first two cases a whole area of the cache is the link, so "Temp/victim" and
// "Shared/victim" lead to the victim through it. In the third the entry itself is the link, and
// the path to delete names a file behind it.
const CacheLinkCase kCacheLinkCases[] = {
    {"TempLink", "Temp", "", "Temp/victim"},
    {"SharedLink", "Shared", "", "Shared/victim"},
    {"EntryLink", "Shared/victim", "/victim", "Shared/victim/__data"},
};

class CacheLinkTest : public DiskCacheTest, public testing::WithParamInterface<CacheLinkCase>
{
};

TEST_P(CacheLinkTest, NothingOutsideTheRootDisappears)
{
    const CacheLinkCase& c = GetParam();
    const std::string root = m_Library + "/VeltoCache";
    // Closes the cache SetUp opened before its directories are swapped for links. Reopen then
    // starts on the prepared layout.
    DestroyDiskCache();
    ::mkdir(root.c_str(), 0700);
    ::mkdir(SharedPath().c_str(), 0700);
    // The victim looks like an expired entry and like a stale temporary folder.
    const std::string outside = m_Temp.Join("outside");
    const std::string victim = outside + "/victim";
    ::mkdir(outside.c_str(), 0700);
    ::mkdir(victim.c_str(), 0700);
    WriteTextFile(victim + "/__data", "keep");
    dynamic_array<core::string> files(kMemTempAlloc);
    files.PushBack(core::string("__data"));
    // 200 days is past the 150-day limit, so indexing would delete the victim if it followed the
    // link.
    ASSERT_NE(WriteEntryInfo(core::string(victim.c_str()), files, Now() - 200 * kDiskCacheTestDay), 0u);
    // A directory already at this path has to go first, because symlink fails when the name is
    // taken. In the third case nothing is there, and the failed rmdir does not matter.
    const std::string link = root + "/" + c.link;
    ::rmdir(link.c_str());
    ASSERT_EQ(::symlink((outside + c.target).c_str(), link.c_str()), 0);

    ScopedLogCapture log;
    CacheFolder& folder = Reopen(); // cleans the temporary area and indexes, deleting expired entries
    CleanCacheTempFolder();
    // Asks for more space than there can be, so every entry that may be evicted is tried. The
    // result does not matter here, only that the victim survives.
    folder.EvictUntilFree(UINT64_MAX);
    EXPECT_TRUE(PathIsPresent(victim + "/__data"));
    // Refused because the path passes through a link, even though its text lies below the root.
    EXPECT_FALSE(DeleteCachePath(core::string((root + "/" + c.deletedThrough).c_str())));
    EXPECT_TRUE(PathIsPresent(victim + "/__data"));
    EXPECT_TRUE(PathIsPresent(victim + "/__info"));
    EXPECT_FALSE(log.Errors().empty());
    // The link itself is the cache's own and may go; its target stays.
    EXPECT_TRUE(DeleteCachePath(core::string(link.c_str())));
    struct stat status;
    // lstat looks at the link and does not follow it, so a failure means that the link itself is
    // gone.
    EXPECT_NE(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(PathIsPresent(victim + "/__data"));
}
INSTANTIATE_TEST_SUITE_P(DiskCache, CacheLinkTest, testing::ValuesIn(kCacheLinkCases),
                         [](const testing::TestParamInfo<CacheLinkCase>& caseInfo)
                         { return std::string(caseInfo.param.name); });

TEST_F(DiskCacheTest, WithoutALibraryDirectoryThereIsNoCache)
{
    // Replaces the cache SetUp opened. From here on the path functions answer with an empty
    // string, and a caller has to check for that.
    RecreateDiskCache(core::string());
    EXPECT_TRUE(ResolveCachePath(core::string("Temp"), true).empty());
    ScopedLogCapture log;
    EXPECT_TRUE(GetCacheTempFolder().empty());
    EXPECT_TRUE(log.Contains("Failed to get Caching Temp directory!"));
    // There is still a current folder object without a Library directory, so it can be called, but
    // it gives no path.
    EXPECT_TRUE(Folder().GetEntryPath(core::string("x"), true).empty());
    EXPECT_FALSE(IsVersionCached(core::string("http://h/a"), Hash128()));
}
} // namespace
