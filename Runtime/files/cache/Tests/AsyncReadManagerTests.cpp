/*
 * Drives the asynchronous reader through real files in a temporary folder and checks the final
 * status, the bytes, the logged error and which files stay cached. Reads go through one helper
 * that requests and then waits, so each test sees a finished command. The fixture's set-up starts
 * the reader and its tear-down stops it.
 */
#include "Runtime/files/cache/AsyncReadManager.h"

#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/cache/Tests/CacheTestSupport.h"

namespace
{
class AsyncReadManagerTest : public CacheTest
{
protected:
    // Reads size bytes at offset and waits; the command's final status.
    int32_t ReadAndWait(const std::string& path, uint64_t offset, uint64_t size, std::vector<uint8_t>& out)
    {
        // Callers reuse the vector, so the fill wipes the bytes of an earlier read that could
        // otherwise pass as this one's.
        out.assign(size, 0xEE);
        // The command and its buffer must outlive the read, which is why the wait comes before the
        // return.
        AsyncReadCommand command;
        command.path = path.c_str();
        command.buffer = out.data();
        command.size = size;
        command.offset = offset;
        Manager().Request(command);
        Manager().WaitForCompletion(command);
        return command.status.load();
    }
};
} // namespace

// Bytes 100 to 299 lie inside the 1000-byte file, while 200 bytes from 900 find only 100.
TEST_F(AsyncReadManagerTest, ReadsAndReportsShortReads)
{
    const std::string path = m_Temp.Join("data.bin");
    WritePatternFile(path, 1000);
    std::vector<uint8_t> out;
    ASSERT_EQ(ReadAndWait(path, 100, 200, out), kAsyncReadDone);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], CacheTestByte(100 + i)) << i;
    // Fewer bytes than asked: failed, and the waiting thread wakes.
    EXPECT_EQ(ReadAndWait(path, 900, 200, out), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, WaitingOnIdleOrDoneCommandsReturnsAtOnce)
{
    AsyncReadCommand idle;
    Manager().WaitForCompletion(idle);
    EXPECT_EQ(idle.status.load(), kAsyncReadIdle);
    // Set by hand with no request behind it, so a wait that blocked here would never be woken.
    idle.status.store(kAsyncReadDone);
    Manager().WaitForCompletion(idle);
    EXPECT_EQ(idle.waiting, 0);
}

TEST_F(AsyncReadManagerTest, MissingFileFailsWithItsMessage)
{
    const std::string path = m_Temp.Join("missing.bin");
    ScopedLogCapture log;
    std::vector<uint8_t> out;
    EXPECT_EQ(ReadAndWait(path, 0, 4, out), kAsyncReadFailed);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Could not open file " + path + " for read"});
    EXPECT_FALSE(Manager().IsFileCached(path.c_str()));
}

TEST_F(AsyncReadManagerTest, EleventhFileReplacesTheLeastRecentlyUsed)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i)
    {
        paths.push_back(m_Temp.Join("file" + std::to_string(i)));
        WritePatternFile(paths.back(), 16);
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(ReadAndWait(paths[i], 0, 16, out), kAsyncReadDone);
    // Files 0 to 9 are cached at this point with file 0 the oldest; reading it again moves it
    // behind file 1, so file 10 pushes out file 1.
    ASSERT_EQ(ReadAndWait(paths[0], 0, 16, out), kAsyncReadDone); // file 1 is now the oldest
    ASSERT_EQ(ReadAndWait(paths[10], 0, 16, out), kAsyncReadDone);
    EXPECT_FALSE(Manager().IsFileCached(paths[1].c_str()));
    for (int i : {0, 2, 9, 10})
        EXPECT_TRUE(Manager().IsFileCached(paths[i].c_str())) << i;

    Manager().CloseCachedFile(paths[0].c_str());
    EXPECT_FALSE(Manager().IsFileCached(paths[0].c_str()));
    EXPECT_TRUE(Manager().IsFileCached(paths[10].c_str()));
}
