#include "Runtime/platform/AssetCatalogFileSystem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace
{
class AssetCatalogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/velto-catalog-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        std::ofstream(m_Folder + "/x", std::ios::binary) << std::string(100, 'a');
        std::ofstream(m_Folder + "/../velto-catalog-outside", std::ios::binary) << "secret";
        m_Handler = std::make_unique<AssetCatalogFileSystemHandler>("res:", m_Folder);
    }
    void TearDown() override
    {
        std::remove((m_Folder + "/x").c_str());
        std::remove((m_Folder + "/../velto-catalog-outside").c_str());
        rmdir(m_Folder.c_str());
    }
    bool OpenEntry(FileEntry& entry, const char* path)
    {
        entry.SetPathText(path);
        return m_Handler->Open(entry, kFileModeRead, 0);
    }
    std::string m_Folder;
    std::unique_ptr<AssetCatalogFileSystemHandler> m_Handler;
};

TEST_F(AssetCatalogTest, RootAndLeadingSlashesNameOneAsset)
{
    for (const char* path : {"res:x", "res:/x", "res://x"})
    {
        FileEntry entry;
        entry.SetPathText(path);
        EXPECT_TRUE(m_Handler->HandlesPath(path));
        EXPECT_TRUE(m_Handler->Exists(entry)) << path;
        EXPECT_EQ(m_Handler->Size(entry), 100u) << path;
    }
    EXPECT_FALSE(m_Handler->HandlesPath("/data/x"));
    FileEntry entry;
    EXPECT_FALSE(OpenEntry(entry, "res:missing"));
    EXPECT_FALSE(m_Handler->Open(entry, kFileModeWrite, 0));
}

TEST_F(AssetCatalogTest, NamesThatClimbOutAreMissing)
{
    FileEntry entry;
    for (const char* path : {"res:../velto-catalog-outside", "res:/a/../x", "res:.."})
    {
        entry.SetPathText(path);
        EXPECT_FALSE(m_Handler->Exists(entry)) << path;
        EXPECT_FALSE(m_Handler->Open(entry, kFileModeRead, 0)) << path;
    }
}

TEST_F(AssetCatalogTest, ReadsStopAtTheEndAndSeeksStayInside)
{
    FileEntry entry;
    ASSERT_TRUE(OpenEntry(entry, "res:x"));
    char buffer[32];
    uint64_t count = 99;
    EXPECT_TRUE(m_Handler->ReadAt(entry, 90, 20, buffer, &count));
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(m_Handler->Position(entry), 100u);
    EXPECT_TRUE(m_Handler->ReadAt(entry, 120, 20, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_Handler->Position(entry), 120u);

    EXPECT_TRUE(m_Handler->Seek(entry, 10, kSeekFromEnd));
    EXPECT_EQ(m_Handler->Position(entry), 90u);
    EXPECT_FALSE(m_Handler->Seek(entry, 101, kSeekFromStart));
    EXPECT_EQ(m_Handler->Position(entry), 90u);
    EXPECT_FALSE(m_Handler->Seek(entry, -100, kSeekFromCurrent));
    EXPECT_TRUE(m_Handler->Read(entry, 5, buffer, &count));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(m_Handler->Position(entry), 95u);

    EXPECT_TRUE(m_Handler->Close(entry));
    EXPECT_FALSE(m_Handler->Close(entry));
    EXPECT_FALSE(m_Handler->Read(entry, 5, buffer, &count));
}
} // namespace
