/*
 * Checks the data folder paths against folders chosen by the test, which reach the platform layer
 * through environment variables. Because that layer keeps its answers, each change of the
 * variables is followed by a reset.
 */
#include "Runtime/files/cache/DataFolders.h"

#include <stdlib.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/PlatformFolders.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
class DataFoldersTest : public VfsTest
{
protected:
    // Environment variables belong to the whole process, so they are removed here to keep them
    // from later tests.
    void TearDown() override
    {
        ::unsetenv("VELTO_DOCUMENTS_PATH");
        ::unsetenv("VELTO_CACHES_PATH");
        ResetPlatformFoldersForTests();
    }

    void UseFolders(const std::string& documents, const std::string& caches)
    {
        ::setenv("VELTO_DOCUMENTS_PATH", documents.c_str(), 1);
        ::setenv("VELTO_CACHES_PATH", caches.c_str(), 1);
        // Must follow the setenv calls: folders kept from an earlier query would otherwise hide
        // the new values.
        ResetPlatformFoldersForTests();
    }
};
} // namespace

TEST_F(DataFoldersTest, PersistentAndCacheFoldersAreCreatedWhenMissing)
{
    const std::string documents = m_Temp.Join("user/Documents");
    const std::string caches = m_Temp.Join("cache/deep/velto");
    UseFolders(documents, caches);
    EXPECT_EQ(GetPersistentDataPath(), documents.c_str());
    EXPECT_TRUE(PathIsPresent(documents));
    EXPECT_EQ(GetTemporaryCachePath(), caches.c_str());
    EXPECT_TRUE(PathIsPresent(caches));
    EXPECT_EQ(GetPersistentDataPath(), documents.c_str()); // existing now
}

TEST_F(DataFoldersTest, FolderThatCannotBeCreatedGivesEmptyPath)
{
    // A regular file stands where a parent folder is needed, so creating anything below it fails.
    const std::string blocker = m_Temp.Join("plain-file");
    WriteTextFile(blocker, "x");
    UseFolders(blocker + "/Documents", blocker + "/Caches");
    ScopedLogCapture log;
    EXPECT_TRUE(GetPersistentDataPath().empty());
    EXPECT_TRUE(GetTemporaryCachePath().empty());
}

TEST_F(DataFoldersTest, DataAndSharedFolders)
{
    const std::string data = GetDataPath().c_str();
    const std::string contents = Root().GetApplicationContentsPath().c_str();
    // An empty contents path would make the prefix check below pass for any string.
    ASSERT_FALSE(contents.empty());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(data.rfind(contents, 0), 0u);
    EXPECT_EQ(data.substr(data.size() - 5), "/Data");
    EXPECT_EQ(GetSharedDataFolder(), "Shared");
}
