/*
 * Checks how the file system root chooses a handler for a path and how HandlerChain makes several
 * handlers answer as one. A mounted handler gets the paths it claims, the latest mount first, and
 * the root handler takes what nobody claims. Mounts, the root instance and the current directory
 * outlive a single test, so the tests undo their own changes before they end. The chain is tried
 * without mounting it: entries get their text by SetPathText and are then bound by a direct call
 * of Attach.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/files/vfs/HandlerChain.h"
#include "Runtime/files/vfs/LocalFileSystemHandler.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"

namespace
{
using PrefixHandler = MemoryFileSystem;

using FileSystemRootTest = VfsTest;

TEST_F(FileSystemRootTest, UnmountedPathsGoToTheRootHandler)
{
    FileEntry entry(m_Temp.Join("x").c_str());
    // Building an entry from a path already binds it to a handler; no file needs to exist for
    // that.
    EXPECT_EQ(entry.m_Handler, Root().GetRootHandler());
    EXPECT_STREQ(entry.m_Handler->GetName(), "Local");
    FileEntry memory("mem:/x");
    EXPECT_EQ(memory.m_Handler, Root().GetRootHandler()) << "the memory file system is mounted only while held";
}

TEST_F(FileSystemRootTest, LaterMountWinsAndUnmountKeepsTheOrder)
{
    // Two handlers share the prefix "p:", so the order of mounting alone decides between them.
    PrefixHandler first("p:");
    PrefixHandler second("p:");
    PrefixHandler third("q:");
    ASSERT_TRUE(Root().Mount(&first));
    ASSERT_TRUE(Root().Mount(&second));
    ASSERT_TRUE(Root().Mount(&third));
    // A handler that is already mounted is refused, as is null. One Unmount is therefore enough to
    // remove it, which the second, failing Unmount below confirms.
    EXPECT_FALSE(Root().Mount(&second));
    EXPECT_FALSE(Root().Mount(nullptr));

    EXPECT_EQ(Root().FindHandler("p:/a"), &second);
    EXPECT_EQ(Root().FindHandler("q:/a"), &third);
    EXPECT_TRUE(Root().Unmount(&second));
    EXPECT_FALSE(Root().Unmount(&second));
    // Taking out the middle handler gives "p:" back to the earlier mount and leaves "q:" alone.
    EXPECT_EQ(Root().FindHandler("p:/a"), &first);
    EXPECT_EQ(Root().FindHandler("q:/a"), &third);

    EXPECT_TRUE(Root().IsAbsolutePath("q:/a"));
    EXPECT_STREQ(Root().ToAbsolutePath("q:/a").c_str(), "q:/a");
    // The handlers are locals and the root keeps their addresses, so they must be unmounted before
    // the scope ends.
    EXPECT_TRUE(Root().Unmount(&first));
    EXPECT_TRUE(Root().Unmount(&third));
    EXPECT_EQ(Root().FindHandler("p:/a"), Root().GetRootHandler());
}

TEST_F(FileSystemRootTest, MemoryFileSystemStaysMountedWhileHeld)
{
    MemoryFileSystem* memory = Root().AcquireMemoryFileSystem();
    // Holding is counted: two acquires return the same object, the first release leaves one holder
    // and the mount in place, and the second takes the count to zero and unmounts it.
    EXPECT_EQ(Root().AcquireMemoryFileSystem(), memory);
    EXPECT_EQ(Root().FindHandler("mem:/a"), memory);
    Root().ReleaseMemoryFileSystem();
    EXPECT_EQ(Root().FindHandler("mem:/a"), memory);
    Root().ReleaseMemoryFileSystem();
    EXPECT_EQ(Root().FindHandler("mem:/a"), Root().GetRootHandler());
}

TEST_F(FileSystemRootTest, CurrentDirectoryAndPathOperations)
{
    // The call returns the directory it replaces, which is kept here to restore it at the end.
    const core::string previous = FileSystemRoot::SetCurrentDirectory(m_Temp.Path().c_str());
    EXPECT_STREQ(Root().ToAbsolutePath("rel").c_str(), m_Temp.Join("rel").c_str());
    WriteTextFile(m_Temp.Join("rel"), "x");

    dynamic_array<FileEntryInfo> listed;
    EXPECT_TRUE(Root().EnumeratePath(m_Temp.Path().c_str(), listed, false, 0));
    // The folder holds just the file written above, so a size of 1 also shows that "." and ".."
    // are not listed.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_STREQ(listed[0].m_Path, m_Temp.Join("rel").c_str());

    EXPECT_TRUE(Root().DeletePath(m_Temp.Join("rel").c_str(), false));
    EXPECT_FALSE(PathIsPresent(m_Temp.Join("rel")));
    // One call both restores the old directory and checks that the temporary one is handed back.
    EXPECT_STREQ(FileSystemRoot::SetCurrentDirectory(previous.c_str()).c_str(), m_Temp.Path().c_str());

    const std::string tooLong(kFilePathCapacity + 20, 'c');
    FileSystemRoot::SetCurrentDirectory(tooLong.c_str());
    // A directory that is too long is cut to the limit rather than refused, and the setter gives
    // no sign of it.
    EXPECT_EQ(FileSystemRoot::GetCurrentDirectory().size(), kMaxFilePathLength);
    FileSystemRoot::SetCurrentDirectory(previous.c_str());
}

TEST_F(FileSystemRootTest, RootCanBeDestroyedAndMadeAgain)
{
    DestroyFileSystemRoot();
    EXPECT_EQ(FileSystemInstance(), nullptr);
    // Without a root there is nobody to choose a handler, so code that may run at such a time has
    // to test m_Handler for null.
    FileEntry unbound("/tmp/x");
    EXPECT_EQ(unbound.m_Handler, nullptr);
    CreateFileSystemRoot();
    ASSERT_NE(FileSystemInstance(), nullptr);
    EXPECT_STREQ(Root().GetRootHandler()->GetName(), "Local");
}

// Chains the local handler and a memory handler without mounting either. m_Front is added last and
// so is asked first. The chain holds pointers to its members; m_Chain is declared after m_Front
// and is therefore destroyed before it.
class ChainTest : public VfsTest
{
protected:
    void SetUp() override
    {
        VfsTest::SetUp();
        m_Chain.Add(Root().GetLocalHandler());
        m_Chain.Add(&m_Front);
    }

    MemoryFileSystem m_Front{"front:"};
    HandlerChain m_Chain;
};

TEST_F(ChainTest, LastAddedIsAskedFirstAndEveryMemberEnumerates)
{
    // The front member keys paths by their whole text when they lack its
    // prefix, so it can shadow a local path exactly.
    const std::string shadowed = m_Temp.Join("both");
    // The two versions differ in length, 6 bytes here and 2 in the front member, so a size alone
    // tells who answered.
    WriteTextFile(shadowed, "local!");
    WriteTextFile(m_Temp.Join("localonly"), "l");
    FileEntry frontFile;
    // The constructor that takes a path would let the root bind the entry to the local handler,
    // hence the separate SetPathText and Attach.
    frontFile.SetPathText(shadowed.c_str());
    m_Front.Attach(frontFile);
    ASSERT_TRUE(m_Front.Open(frontFile, kFileModeWrite, 0));
    uint64_t written = 0;
    m_Front.Write(frontFile, 2, "FR", &written);
    m_Front.Close(frontFile);

    FileEntry both;
    both.SetPathText(shadowed.c_str());
    m_Chain.Attach(both);
    EXPECT_EQ(both.m_Handler, &m_Chain);
    EXPECT_EQ(m_Chain.Size(both), 2u) << "the member that has the file answers";
    ASSERT_TRUE(m_Chain.Open(both, kFileModeRead, 0));
    // Attach binds the entry to the chain, but Open sets the accessor to the member that opened
    // the file, so reads and the close go straight to it. The cast gives a pointer of the accessor
    // type to compare with.
    EXPECT_EQ(both.m_Accessor, static_cast<FileAccessorHandler*>(&m_Front));
    both.m_Accessor->Close(both);

    FileEntry local;
    local.SetPathText(m_Temp.Join("localonly").c_str());
    m_Chain.Attach(local);
    EXPECT_TRUE(m_Chain.Exists(local));
    ASSERT_TRUE(m_Chain.Open(local, kFileModeRead, 0));
    // The front member lacks this file, so the chain goes on to the local handler, and a
    // successful open rebinds the entry's handler as well.
    EXPECT_STREQ(local.m_Handler->GetName(), "Local");
    local.m_Accessor->Close(local);

    FileEntry folder;
    folder.SetPathText(m_Temp.Path().c_str());
    m_Chain.Attach(folder);
    dynamic_array<FileEntryInfo> listed;
    EXPECT_TRUE(m_Chain.Enumerate(folder, listed, false, nullptr, 0));
    // The expected entries are "both" and "localonly"; listing the shadowed file once for each
    // member would give 3.
    EXPECT_EQ(listed.size(), 2u) << "the front member lists nothing under a local folder";

    EXPECT_STREQ(m_Chain.ToAbsolutePath("rel").c_str(), "front:/rel") << "the first answer that differs";
    HandlerChain localOnly;
    localOnly.Add(Root().GetLocalHandler());
    // When no member changes the text, the path comes back as it was given.
    EXPECT_STREQ(localOnly.ToAbsolutePath("/already/absolute").c_str(), "/already/absolute");
    EXPECT_STREQ(m_Chain.GetName(), "Chain");
    // The stream was closed through its accessor above, so there is nothing open and Close still
    // answers true. Touch and ReservedEntryCheck are refused by the chain.
    EXPECT_TRUE(m_Chain.Close(both));
    EXPECT_FALSE(m_Chain.Touch(both));
    EXPECT_FALSE(m_Chain.ReservedEntryCheck(both));
    EXPECT_EQ(both.m_Error, kFileErrorNotSupported);
}
} // namespace
