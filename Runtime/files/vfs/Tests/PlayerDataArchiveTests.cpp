/*
 * Checks what installing a player data archive does to path lookup: files in the archive answer
 * first for paths under the data folder, and the local file system serves the rest. WriteArchive
 * packs names and contents into an archive in the temporary folder, the test installs it on
 * Root(), and files are then read through ordinary absolute paths. Console text and errors are
 * captured as well, since an absent archive, a damaged one and a refused node each report
 * differently.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemHandler.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
// Each test gets a root of its own: the install changes the root handler for
// the rest of the root's life.
class PlayerDataArchiveTest : public VfsTest
{
protected:
    // The base SetUp runs first because m_Temp is used below. The old current directory is kept so
    // that TearDown can put it back.
    void SetUp() override
    {
        VfsTest::SetUp();
        DestroyFileSystemRoot();
        CreateFileSystemRoot();
        m_Previous = FileSystemRoot::SetCurrentDirectory(m_Temp.Path().c_str());
    }
    void TearDown() override
    {
        FileSystemRoot::SetCurrentDirectory(m_Previous.c_str());
        // Drops the root that may carry an installed archive and leaves a fresh one, so later
        // tests in the same process start without the chain.
        DestroyFileSystemRoot();
        CreateFileSystemRoot();
    }

    std::string ArchivePath() { return m_Temp.Join("data.velto3d"); }

    // All contents go into one block, and each node records where its bytes start and how many
    // there are before compression. For "from the archive" and "packed" the nodes get offset 0
    // with size 16 and offset 16 with size 6.
    void WriteArchive(const std::vector<std::pair<std::string, std::string>>& files)
    {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Begin(ArchivePath().c_str(), true));
        ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, ArchiveWriter::kDefaultLevel, 131072));
        uint64_t offset = 0;
        for (const auto& file : files)
        {
            ASSERT_TRUE(writer.AddData(file.second.data(), file.second.size()));
            ASSERT_TRUE(writer.AddNode(file.first.c_str(), 0, offset, file.second.size()));
            offset += file.second.size();
        }
        uint32_t crc = 0;
        ASSERT_TRUE(writer.Finish(&crc));
    }

    std::string Read(const std::string& path)
    {
        FileAccessor file;
        if (!file.OpenPath(path.c_str(), kFileModeRead, 0))
            return "<missing>";
        std::string text(file.Size(), '\0');
        uint64_t read = 0;
        file.Read(text.size(), text.data(), &read);
        return text.substr(0, read);
    }

    core::string m_Previous;
};

TEST_F(PlayerDataArchiveTest, WithoutTheArchiveTheLocalFileSystemServesEverything)
{
    WriteTextFile(m_Temp.Join("level0"), "local");
    // Capturing has to start before the install, which writes its message while it runs.
    ScopedLogCapture log;
    EXPECT_FALSE(Root().InstallPlayerDataArchive(m_Temp.Path().c_str(), ArchivePath().c_str()));
    EXPECT_EQ(log.ConsoleText(), "Player data archive not found at `" + ArchivePath() + "`, using local filesystem\n");
    // An absent archive leaves the root handler as it was; no chain is built for it.
    EXPECT_STREQ(Root().GetRootHandler()->GetName(), "Local");
    EXPECT_EQ(Root().GetPlayerDataArchive(), nullptr);
    EXPECT_EQ(Read(m_Temp.Join("level0")), "local");
}

TEST_F(PlayerDataArchiveTest, ArchiveFilesShadowLocalOnesAndLocalOnlyFilesStayReachable)
{
    WriteTextFile(m_Temp.Join("shared"), "from the folder");
    WriteTextFile(m_Temp.Join("localonly"), "local");
    WriteArchive({{"shared", "from the archive"}, {"archiveonly", "packed"}});

    ScopedLogCapture log;
    ASSERT_TRUE(Root().InstallPlayerDataArchive(m_Temp.Path().c_str(), ArchivePath().c_str()));
    EXPECT_EQ(log.ConsoleText(), "");
    EXPECT_STREQ(Root().GetRootHandler()->GetName(), "Chain");

    EXPECT_EQ(Read(m_Temp.Join("shared")), "from the archive");
    EXPECT_EQ(Read(m_Temp.Join("archiveonly")), "packed");
    EXPECT_EQ(Read(m_Temp.Join("localonly")), "local");
    FileEntry shared(m_Temp.Join("shared").c_str());
    EXPECT_TRUE(shared.Exists());
    // The archive's text has 16 bytes and the folder's 15, so the size alone shows which copy
    // answered.
    EXPECT_EQ(shared.Size(), std::string("from the archive").size());

    // Writes go past the read-only archive to the folder.
    FileAccessor writer;
    ASSERT_TRUE(writer.OpenPath(m_Temp.Join("written").c_str(), kFileModeWrite, 0));
    EXPECT_STREQ(writer.GetEntry().m_Handler->GetName(), "Local");

    dynamic_array<FileEntryInfo> listed;
    // The listing joins the results of both handlers. It also holds the archive file and
    // "written", so the checks count single names instead of comparing the whole list.
    ASSERT_TRUE(Root().EnumeratePath(m_Temp.Path().c_str(), listed, false, 0));
    std::vector<std::string> names;
    for (const FileEntryInfo& info : listed)
        names.push_back(GetFileNameOfText(info.m_Path));
    EXPECT_EQ(std::count(names.begin(), names.end(), "archiveonly"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "localonly"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "shared"), 2) << "duplicates are not removed";
}

TEST_F(PlayerDataArchiveTest, AFileThatIsNoArchiveFailsTheInstallButKeepsTheChain)
{
    WriteTextFile(ArchivePath(), "this is not an archive at all");
    WriteTextFile(m_Temp.Join("level0"), "local");
    ScopedLogCapture log;
    // The file exists, so the chain is already in place when reading it as an archive fails. The
    // call reports false, but local files must still be found through that chain.
    EXPECT_FALSE(Root().InstallPlayerDataArchive(m_Temp.Path().c_str(), ArchivePath().c_str()));
    const std::string console = log.ConsoleText();
    const std::string expected = "Failed to install Player data archive: " + ArchivePath() + "!";
    ASSERT_GE(console.size(), expected.size());
    // Only the end of the console text is compared, so messages logged before the final one do not
    // matter here.
    EXPECT_EQ(console.substr(console.size() - expected.size()), expected);
    EXPECT_STREQ(Root().GetRootHandler()->GetName(), "Chain");
    EXPECT_EQ(Read(m_Temp.Join("level0")), "local");
}

// Paths from data stay inside the data folder: a node named like an absolute
// path without its leading '/' never answers for that path, and a node that
// climbs out with ".." or is absolute is refused with an error naming the
// archive. The real files outside stay reachable.
TEST_F(PlayerDataArchiveTest, NodesNeverAnswerForFilesOutsideTheDataFolder)
{
    const std::string data = m_Temp.Join("data");
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    const std::string outside = m_Temp.Join("outside");
    WriteTextFile(outside, "real");
    ASSERT_EQ(outside[0], '/');
    const std::string archive = data + "/data.velto3d";
    {
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Begin(archive.c_str(), true));
        ASSERT_TRUE(writer.BeginBlock(false, kCompressionLz4, ArchiveWriter::kDefaultLevel, 131072));
        const std::string bytes = "packed";
        uint64_t offset = 0;
        // One ordinary name, then four risky ones. The second is the full path of the real file
        // without its leading '/', which would match if lookup merely stripped that slash. In
        // "d/../../outside" the first ".." cancels "d" and the second one leaves the folder.
        for (const std::string& node : {std::string("inside"), outside.substr(1), std::string("../outside"),
                                        std::string("d/../../outside"), std::string("/abs")})
        {
            ASSERT_TRUE(writer.AddData(bytes.data(), bytes.size()));
            // The writer accepts all five names; bad ones are turned away only when the archive is
            // installed.
            ASSERT_TRUE(writer.AddNode(node.c_str(), 0, offset, bytes.size())) << node;
            offset += bytes.size();
        }
        uint32_t crc = 0;
        ASSERT_TRUE(writer.Finish(&crc));
    }

    ScopedLogCapture log;
    // Three refused nodes do not fail the install; the remaining two are published.
    ASSERT_TRUE(Root().InstallPlayerDataArchive(data.c_str(), archive.c_str()));
    std::vector<std::string> expected;
    for (const char* node : {"../outside", "d/../../outside", "/abs"})
        expected.push_back(std::string("ArchiveFileSystem::RegisterNodes(): the node '") + node + "' of '" + archive +
                           "' names a path outside the archive; it is not published");
    // The whole list is compared, so the errors must come in node order and the two accepted nodes
    // must cause none.
    EXPECT_EQ(log.Errors(), expected);

    EXPECT_EQ(Read(data + "/inside"), "packed");
    EXPECT_EQ(Read(data + "/" + outside.substr(1)), "packed") << "under the data folder it is a node";
    EXPECT_EQ(Read(outside), "real");
    // The real file has 4 bytes and the packed node 6, so a size taken from the archive would show
    // here.
    EXPECT_EQ(FileEntry(outside.c_str()).Size(), 4u);
    // The path starts inside the data folder but resolves to its parent, so the real file has to
    // answer.
    EXPECT_EQ(Read(data + "/../outside"), "real");
    // The refused node is reachable neither under the data folder nor, below, at the absolute path
    // it names.
    EXPECT_EQ(Read(data + "/abs"), "<missing>");
    EXPECT_EQ(Read("/abs"), "<missing>");
}
} // namespace
