// Session containers on disk: the "e", "s" and "g" files, reading them back,
// folder names and deletion.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/analytics/CloudClock.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/core/Hashing/XxHash32.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

using namespace VeltoEngine::CloudWebService;

namespace
{
// A fixed time makes session ids predictable: the id divided by 100000 gives this value back, and
// the last five digits are left for a counter.
uint64_t ArchiveTestClock()
{
    return 1700000000;
}

class SessionArchiveTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        SetCloudWallClock(ArchiveTestClock);
        m_Container.archiveRoot = m_Temp.Path().c_str();
    }
    void TearDown() override { SetCloudWallClock(nullptr); }

    void Add(const char* text, uint32_t flags = 0)
    {
        // Create hands over one reference and AddEvent takes the container's own, so the local one
        // is released here and the event lives on in the container.
        SerializedEvent* event = SerializedEvent::Create(text, std::strlen(text), flags, 0, nullptr);
        m_Container.AddEvent(event);
        event->Release();
    }
    // The path follows the container's current folder name, so the tests call this after a save.
    std::string FolderFile(const char* name) const
    {
        return m_Temp.Join(std::string(m_Container.folderName.c_str()) + "/" + name);
    }
    bool LoadInto(SessionContainer& loader, const std::string& folder, size_t bufferSize = 2048)
    {
        loader.archiveRoot = m_Temp.Path().c_str();
        // The read buffer ends with this function, while the tests look at the events later; Load
        // must therefore copy each line out of it.
        std::string buffer(bufferSize, '\0');
        return loader.Load(core::string(folder.c_str()), buffer.data(), bufferSize);
    }

    SessionContainer m_Container;
};
} // namespace

TEST_F(SessionArchiveTest, FlagsArePrefixedOnlyWhenSetAndReadBack)
{
    m_Container.headerText = "{\"h\":1}";
    // The texts are plain fields, and assigning one does not mark the header as changed, so the
    // test sets the flag itself.
    m_Container.headerDirty = true;
    Add("{\"a\":1}");
    Add("{\"a\":1}", 2);
    ASSERT_TRUE(m_Container.SaveAll());
    EXPECT_EQ(ReadTextFile(FolderFile("e")), "{\"a\":1}\n(2){\"a\":1}\n");
    EXPECT_EQ(ReadTextFile(FolderFile("s")), "{\"h\":1}");
    // No group text was set, and in that case "g" is not written at all, not even as an empty
    // file.
    EXPECT_FALSE(PathIsPresent(FolderFile("g")));

    SessionContainer loader;
    ASSERT_TRUE(LoadInto(loader, m_Container.folderName.c_str()));
    ASSERT_EQ(loader.GetEventCount(), 2u);
    EXPECT_EQ(loader.events[0]->flags, 0u);
    EXPECT_EQ(loader.events[1]->flags, 2u);
    EXPECT_STREQ(loader.events[1]->text.c_str(), "{\"a\":1}");
    EXPECT_STREQ(loader.headerText.c_str(), "{\"h\":1}");
    EXPECT_EQ(loader.sessionId, m_Container.sessionId);
}

TEST_F(SessionArchiveTest, LinesReadBackAsTheyWereWritten)
{
    // Lines that do not parse as "(%u)" keep their whole text and flags 0;
    // an unterminated last line is dropped; empty lines are skipped. A small
    // read buffer makes lines span pieces.
    const std::string folder = "170000000000007.00000000";
    ASSERT_EQ(::mkdir(m_Temp.Join(folder).c_str(), 0755), 0);
    // Four events come out of this. "(x)" and "()" hold no number, so those lines stay whole;
    // "(7)" is a valid prefix with nothing after it, giving flags 7 and an empty text. With a
    // 5-byte buffer the 21 characters of the "long" line need at least five reads.
    WriteTextFile(m_Temp.Join(folder + "/e"), "(x){\"a\":1}\n\n(7)\n()z\n{\"long\":\"0123456789\"}\n{\"cut\":");
    SessionContainer loader;
    ASSERT_TRUE(LoadInto(loader, folder, 5));
    ASSERT_EQ(loader.GetEventCount(), 4u);
    EXPECT_STREQ(loader.events[0]->text.c_str(), "(x){\"a\":1}");
    EXPECT_EQ(loader.events[0]->flags, 0u);
    EXPECT_STREQ(loader.events[1]->text.c_str(), "");
    EXPECT_EQ(loader.events[1]->flags, 7u);
    EXPECT_STREQ(loader.events[2]->text.c_str(), "()z");
    EXPECT_STREQ(loader.events[3]->text.c_str(), "{\"long\":\"0123456789\"}");
    // The id comes from the folder name up to the dot: 170000000000007 splits into the time
    // 1700000000 and the counter 7.
    EXPECT_EQ(loader.sessionId, 170000000000007ull);
    EXPECT_EQ(loader.sessionTime, 1700000000u);
    EXPECT_EQ(loader.sessionCounter, 7u);
}

TEST_F(SessionArchiveTest, SavingAfterRemovalLeavesOnlyTheRest)
{
    Add("{\"n\":1}");
    Add("{\"n\":2}");
    Add("{\"n\":3}");
    ASSERT_TRUE(m_Container.SaveAll());
    // The first save has already written three lines. The next one must replace the file, since
    // appending would keep the two removed events.
    m_Container.RemoveFirst(2);
    EXPECT_TRUE(m_Container.eventsDirty);
    ASSERT_TRUE(m_Container.SaveAll());
    EXPECT_EQ(ReadTextFile(FolderFile("e")), "{\"n\":3}\n");
}

// Emptying a container whose "e" cannot be rewritten must not count as saved:
// the events already sent would stay on disk and go out again.
TEST_F(SessionArchiveTest, EmptiedContainerWhoseEventFileCannotBeWrittenStaysDirty)
{
    Add("{\"n\":1}");
    ASSERT_TRUE(m_Container.SaveAll());
    m_Container.RemoveFirst(1);
    ASSERT_EQ(std::remove(FolderFile("e").c_str()), 0);
    // A directory called "e" makes opening the file for writing fail whatever the user's
    // permissions are, so the test also works when run as root.
    ASSERT_EQ(::mkdir(FolderFile("e").c_str(), 0755), 0);
    EXPECT_FALSE(m_Container.SaveEvents());
    EXPECT_TRUE(m_Container.eventsDirty);
    ASSERT_EQ(::rmdir(FolderFile("e").c_str()), 0);
    // The retry writes because the failed save left eventsDirty set; only success clears it. The
    // result is an empty file, not a missing one.
    EXPECT_TRUE(m_Container.SaveEvents());
    EXPECT_FALSE(m_Container.eventsDirty);
    EXPECT_EQ(ReadTextFile(FolderFile("e")), "");
}

TEST_F(SessionArchiveTest, HeaderWithoutEventsWritesHeaderAndEmptyEventFile)
{
    m_Container.headerText = "{\"h\":2}";
    m_Container.groupText = "2";
    // The one flag covers both texts: "s" and "g" are written by the same save.
    m_Container.headerDirty = true;
    ASSERT_TRUE(m_Container.SaveAll());
    EXPECT_EQ(ReadTextFile(FolderFile("s")), "{\"h\":2}");
    EXPECT_EQ(ReadTextFile(FolderFile("g")), "2");
    EXPECT_TRUE(PathIsPresent(FolderFile("e")));
    EXPECT_EQ(ReadTextFile(FolderFile("e")), "");
    EXPECT_FALSE(m_Container.headerDirty);
}

TEST_F(SessionArchiveTest, SessionsOfOneSecondGetTheirOwnFolders)
{
    m_Container.headerText = "{\"h\":3}";
    Add("{}");
    SessionContainer other;
    other.archiveRoot = m_Temp.Path().c_str();
    other.headerText = "{\"h\":3}";
    SerializedEvent* event = SerializedEvent::Create("{}", 2, 0, 0, nullptr);
    other.AddEvent(event);
    event->Release();
    ASSERT_TRUE(m_Container.SaveAll());
    ASSERT_TRUE(other.SaveAll());
    // Clock, header and events are the same in both containers, so the names can differ only
    // through the counter in the session id.
    EXPECT_NE(m_Container.folderName.c_str(), std::string(other.folderName.c_str()));

    char expected[64];
    // The name is the id in decimal, a dot, and the hash of the header text as eight hex digits
    // with leading zeros. The 7 is the length of {"h":3} in bytes, and the last argument is the
    // hash's seed.
    std::snprintf(expected, sizeof(expected), "%llu.%08x", static_cast<unsigned long long>(m_Container.sessionId),
                  ComputeXxHash32("{\"h\":3}", 7, 0x8F37154B));
    EXPECT_STREQ(m_Container.folderName.c_str(), expected);
    // Parsing stops at the dot, so the number read from a folder name is the session id itself.
    EXPECT_EQ(std::strtoull(m_Container.folderName.c_str(), nullptr, 10), m_Container.sessionId);
    EXPECT_EQ(m_Container.sessionId / 100000u, 1700000000u);
}

TEST_F(SessionArchiveTest, DeleteFolderRemovesItAndMarkersAreSeen)
{
    Add("{}");
    ASSERT_TRUE(m_Container.SaveAll());
    // A copy, so the checks after the deletion do not depend on what the container does with its
    // own name.
    const core::string folder = m_Container.folderName;
    EXPECT_FALSE(m_Container.HasDoneMarker(folder));
    ASSERT_TRUE(m_Container.WriteDoneMarker(folder));
    EXPECT_TRUE(m_Container.HasDoneMarker(folder));
    EXPECT_TRUE(m_Container.DeleteFolder(folder));
    EXPECT_FALSE(PathIsPresent(m_Temp.Join(folder.c_str())));

    SessionContainer loader;
    // Loading a folder that no longer exists reports failure instead of an empty session.
    EXPECT_FALSE(LoadInto(loader, folder.c_str()));
}
