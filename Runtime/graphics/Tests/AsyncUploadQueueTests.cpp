/*
 * Runs the upload queue against a device that records its calls. The fixture writes a patterned
 * file, fills a request that points at it and submits it; the test then steps the queue with
 * Process or finishes it with WaitForRequest, and reads the recorded 2D uploads to see what
 * arrived and in which order. The ring buffer is tested apart from the queue by a table of
 * allocations and releases. The last test takes the whole texture loading path, which uses the
 * global queue behind the hooks instead of the fixture's own.
 */
#include "Runtime/graphics/AsyncUploadQueue.h"

#include "Runtime/graphics/TextureModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"
#include "Runtime/graphics/Texture2D.h"

namespace
{
// Shared by the capture callback and the tests, and emptied in SetUp so that lines from an earlier
// test cannot satisfy a later one.
std::vector<std::string> g_AsyncUploadConsole;

bool AsyncUploadConsoleCapture(int, const char* format, va_list args)
{
    // vsnprintf cuts a message at 1023 characters, so a longer line would not compare equal to its
    // full text.
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    g_AsyncUploadConsole.push_back(buffer);
    return false;
}

class AsyncUploadQueueTest : public TextureDeviceFixture
{
protected:
    void SetUp() override
    {
        TextureDeviceFixture::SetUp();
        // The root is made only when none exists, and TearDown leaves it in place for the tests
        // that follow.
        if (FileSystemInstance() == nullptr)
            CreateFileSystemRoot();
        AsyncReadManager::Initialize();
        g_AsyncUploadConsole.clear();
    }
    void TearDown() override
    {
        // Drain whatever a failed test left behind.
        for (int i = 0; i < 8; ++i)
            m_Queue.Process(&m_Device, 1000, 1, 0);
        TextureDeviceFixture::TearDown();
    }

    std::string WriteFile(const char* name, size_t size, uint8_t seed)
    {
        const std::string path = testing::TempDir() + "/asyncupload_" + name;
        std::vector<char> bytes(size);
        // The bytes rise by 7 from the seed, modulo 256: seed 5 gives 5, 12, 19 and so on.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(seed + i * 7);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a request can read it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        return path;
    }

    // A 2D RGBA32 request of width x height from a file.
    AsyncUploadRequest* Request(int32_t texID, const std::string& path, int32_t width, int32_t height)
    {
        AsyncUploadRequest* request = m_Queue.AcquireRequest();
        request->texID = texID;
        request->paddedTexID = 0;
        request->width = width;
        request->height = height;
        request->format = static_cast<int32_t>(TextureFormat::RGBA32);
        // Casting the width first makes the whole product 64-bit.
        request->byteSize = static_cast<uint64_t>(width) * height * 4;
        request->imageCount = 1;
        request->flags = MakeAsyncUploadSamplerWord(1, 1, kTexDim2D, 0, 1, 0, 0);
        request->filePath = path.c_str();
        request->fileOffset = 0;
        request->name = "";
        return request;
    }

    // Texture IDs of the recorded 2D uploads, in order.
    std::vector<std::string> UploadedIDs() const
    {
        // The recorder keeps arguments as text, and the first one of a 2D upload is the texture
        // ID. Tests therefore compare with strings such as "501".
        std::vector<std::string> ids;
        for (const RecordedGfxCall& call : m_Device.CallsOf(RecordingGfxDevice::kSlot_UploadTexture2D))
            ids.push_back(call.arguments[0]);
        return ids;
    }

    AsyncResourceUploadQueue m_Queue;
};

TEST_F(AsyncUploadQueueTest, NothingSubmittedMakesNoRing)
{
    m_Queue.Process(&m_Device, 2, 4, 0);
    EXPECT_EQ(m_Queue.GetRing(), nullptr);
    EXPECT_EQ(m_Queue.GetRingSize(), 0);
}

TEST_F(AsyncUploadQueueTest, ARequestLargerThanTheRingWaitsForItToGrow)
{
    // 20 MB of RGBA32: 2560 x 2048.
    const std::string path = WriteFile("big", 2560u * 2048u * 4u, 3);
    // The request needs 20971520 bytes, but the first Process call makes a ring of 4194304, taken
    // from its third argument of 4. Nothing can be issued until the second call replaces the ring
    // with one of 33554432 bytes, the next power of two above the request.
    AsyncUploadRequest* request = Request(501, path, 2560, 2048);
    const uint32_t tag = m_Queue.SubmitRequest(request);
    m_Queue.Process(&m_Device, 1000, 4, 0);
    ASSERT_NE(m_Queue.GetRing(), nullptr);
    EXPECT_EQ(m_Queue.GetRing()->GetCapacity(), 4u << 20);
    EXPECT_EQ(m_Queue.GetIssued(), 0);
    // No read is in flight, so the ring is remade at the request's size.
    m_Queue.Process(&m_Device, 1000, 4, 0);
    ASSERT_NE(m_Queue.GetRing(), nullptr);
    EXPECT_EQ(m_Queue.GetRing()->GetCapacity(), 32u << 20);
    EXPECT_EQ(m_Queue.GetIssued(), 1);
    m_Queue.WaitForRequest(&m_Device, 501, request, tag, 4);
    EXPECT_TRUE(AsyncResourceUploadQueue::IsRequestDone(request, tag));
    EXPECT_EQ(UploadedIDs(), std::vector<std::string>{"501"});
    // Drained: the ring is gone.
    EXPECT_EQ(m_Queue.GetRing(), nullptr);
}

TEST_F(AsyncUploadQueueTest, UploadsKeepSubmissionOrder)
{
    // The first read is much larger, so the second is usually done first.
    const std::string first = WriteFile("first", 512u * 512u * 4u, 1);
    const std::string second = WriteFile("second", 4u * 4u * 4u, 2);
    AsyncUploadRequest* a = Request(601, first, 512, 512);
    AsyncUploadRequest* b = Request(602, second, 4, 4);
    m_Queue.SubmitRequest(a);
    const uint32_t tagB = m_Queue.SubmitRequest(b);
    // Only the second request is waited for. Since uploads go out in submission order, finishing
    // it must also have uploaded the first.
    m_Queue.WaitForRequest(&m_Device, 602, b, tagB, 4);
    EXPECT_EQ(UploadedIDs(), (std::vector<std::string>{"601", "602"}));
}

TEST_F(AsyncUploadQueueTest, UnreadableFilesAndEscapingPathsFinishWithoutUpload)
{
    ConsolePrintCallback previous = GetConsolePrintCallback();
    SetConsolePrintCallback(&AsyncUploadConsoleCapture);
    // Neither request can deliver pixels: one names a file that was not written, the other climbs
    // out of its folder. Each gets a name because the expected message contains it.
    AsyncUploadRequest* missing = Request(701, testing::TempDir() + "/asyncupload_missing", 4, 4);
    missing->name = "Missing";
    AsyncUploadRequest* escaping = Request(702, "Data/../../etc/passwd", 4, 4);
    escaping->name = "Escaping";
    const uint32_t tagMissing = m_Queue.SubmitRequest(missing);
    const uint32_t tagEscaping = m_Queue.SubmitRequest(escaping);
    m_Queue.WaitForRequest(&m_Device, 702, escaping, tagEscaping, 4);
    // The callback is global, so the previous one is put back before the checks and for later
    // tests.
    SetConsolePrintCallback(previous);
    EXPECT_TRUE(AsyncResourceUploadQueue::IsRequestDone(missing, tagMissing));
    EXPECT_TRUE(AsyncResourceUploadQueue::IsRequestDone(escaping, tagEscaping));
    EXPECT_TRUE(UploadedIDs().empty());
    // The file reader may add its own line about the missing file.
    const auto printed = [](const std::string& line)
    { return std::find(g_AsyncUploadConsole.begin(), g_AsyncUploadConsole.end(), line) != g_AsyncUploadConsole.end(); };
    EXPECT_TRUE(
        printed("async texture load: failed to load Missing from " + testing::TempDir() + "/asyncupload_missing\n"));
    EXPECT_TRUE(printed("async texture load: failed to load Escaping from Data/../../etc/passwd\n"));
}

TEST_F(AsyncUploadQueueTest, AZeroTimeSliceUploadsNothingButStillIssuesReads)
{
    const std::string path = WriteFile("slice", 64, 5);
    AsyncUploadRequest* request = Request(801, path, 4, 4);
    const uint32_t tag = m_Queue.SubmitRequest(request);
    // The second argument is the time slice. With 0 the read is still issued, but two calls in a
    // row must leave the request unfinished; WaitForRequest then completes it.
    m_Queue.Process(&m_Device, 0, 1, 0);
    EXPECT_EQ(m_Queue.GetIssued(), 1);
    m_Queue.Process(&m_Device, 0, 1, 0);
    EXPECT_TRUE(UploadedIDs().empty());
    EXPECT_FALSE(AsyncResourceUploadQueue::IsRequestDone(request, tag));
    m_Queue.WaitForRequest(&m_Device, 801, request, tag, 1);
    EXPECT_EQ(UploadedIDs(), std::vector<std::string>{"801"});
}

// Device-sized copies are made by a job behind the request's fence: while
// that job waits behind a busy worker, polling stops at the slot and nothing
// uploads; once the job has run, the converted copy (not the raw bytes) goes
// to the device.
TEST_F(AsyncUploadQueueTest, PreparedCopiesAreMadeByAJobTheUploadWaitsFor)
{
    ASSERT_FALSE(JobSystemExists());
    // Exactly one worker, so the blocking job below occupies the whole queue and the copy job
    // cannot start. An existing job system could have more workers, hence the check before it.
    ASSERT_TRUE(CreateJobSystemQueue(1));
    struct QueueGuard
    {
        ~QueueGuard() { DestroyJobSystemQueue(); }
    } guard;
    std::atomic<bool> release{false};
    JobSyncPoint blocker;
    // The job spins until the flag is set. Use only EXPECT between here and release.store: an
    // ASSERT that returned early would leave the worker reading a flag that has gone out of scope.
    SubmitJob(
        blocker,
        [](void* data)
        {
            auto* flag = static_cast<std::atomic<bool>*>(data);
            while (!flag->load())
                std::this_thread::yield();
        },
        &release, 0);

    const std::string path = WriteFile("prepared", 6u * 6u * 4u, 9);
    AsyncUploadRequest* request = Request(901, path, 6, 6);
    request->flags |= kAsyncUploadNeedsPreparedCopies;
    // The file holds 6 x 6 pixels, 144 bytes, while the prepared image is 8 x 8, 256 bytes. The
    // different sizes let the final checks tell the converted copy from the raw data.
    const AsyncUploadImage deviceSized{nullptr, 8u * 8u * 4u, 8, 8, 1, static_cast<int32_t>(TextureFormat::RGBA32), 1};
    request->convertedImage = deviceSized;
    request->paddedImage = deviceSized;
    const uint32_t tag = m_Queue.SubmitRequest(request);
    // Until the read lands and its job is submitted (bounded, not timed).
    for (int i = 0; i < 1000000 && !request->jobStarted && UploadedIDs().empty(); ++i)
    {
        m_Queue.Process(&m_Device, 1000, 1, 0);
        std::this_thread::yield();
    }
    // Fails if the loop ran out of turns before the read landed, or if an upload went out without
    // the job.
    EXPECT_TRUE(request->jobStarted);
    m_Queue.Process(&m_Device, 1000, 1, 0);
    EXPECT_TRUE(UploadedIDs().empty());
    EXPECT_FALSE(AsyncResourceUploadQueue::IsRequestDone(request, tag));

    // The flag has to be set before the wait, since the blocking job ends only when it sees it.
    release.store(true);
    WaitJobSyncPoint(blocker);
    m_Queue.WaitForRequest(&m_Device, 901, request, tag, 1);
    const auto uploads = m_Device.CallsOf(RecordingGfxDevice::kSlot_UploadTexture2D);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].arguments[0], "901");
    // Arguments 4 and 5 carry the uploaded size; the raw image would show 6 here.
    EXPECT_EQ(uploads[0].arguments[4], "8");
    EXPECT_EQ(uploads[0].arguments[5], "8");
}

struct RingStep
{
    // Release takes a byte count and no offset, so steps must give space back in the order it was
    // allocated.
    char op; // 'a' allocate, 'r' release
    uint32_t bytes;
    int64_t offset; // allocate: expected offset, -1 for a refusal
};
struct RingCase
{
    const char* name;
    std::vector<RingStep> steps;
};
// Offsets are for a ring of 16 bytes. In WrappedWriterStopsBeforeTheReader the writer stands at 12
// and the reader at 8 after the release; 8 bytes do not fit in the last 4, so they go to offset 0
// and end at the reader, and one more byte is refused. In ReaderFollowsTheWrap the second release
// has to carry the reader past the 4 unused end bytes to offset 8, or the two allocations after it
// would not both fit.
const RingCase kRingCases[] = {
    {"FillsExactly", {{'a', 8, 0}, {'a', 8, 8}, {'a', 1, -1}}},
    {"WrapsToTheStartWhenTheEndIsShort", {{'a', 12, 0}, {'r', 12, 0}, {'a', 8, 0}}},
    {"StaysAtTheEndWhenItFits", {{'a', 4, 0}, {'r', 4, 0}, {'a', 12, 4}}},
    {"WrappedWriterStopsBeforeTheReader", {{'a', 8, 0}, {'a', 4, 8}, {'r', 8, 0}, {'a', 8, 0}, {'a', 1, -1}}},
    {"ReaderFollowsTheWrap",
     {{'a', 12, 0}, {'r', 12, 0}, {'a', 8, 0}, {'r', 8, 0}, {'a', 8, 8}, {'a', 8, 0}, {'a', 1, -1}}},
    {"RefusesMoreThanCapacity", {{'a', 17, -1}}},
};
class UploadRingBufferTest : public testing::TestWithParam<RingCase>
{
};
TEST_P(UploadRingBufferTest, AllocatesWhereExpected)
{
    // The capacity the table's offsets are worked out for; changing it means changing the table.
    UploadRingBuffer ring(16);
    int step = 0;
    for (const RingStep& s : GetParam().steps)
    {
        if (s.op == 'r')
        {
            ring.Release(s.bytes);
        }
        else
        {
            uint8_t* at = ring.Allocate(s.bytes);
            if (s.offset < 0)
                EXPECT_EQ(at, nullptr) << "step " << step;
            else
                EXPECT_EQ(at, ring.GetData() + s.offset) << "step " << step;
        }
        ++step;
    }
}
// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Graphics, UploadRingBufferTest, testing::ValuesIn(kRingCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(AsyncUploadQueueTest, AStreamedTextureUploadsThroughTheQueueAndKeepsNoStore)
{
    InstallAsyncUploadQueueHooks();
    RegisterGraphicsServices();
    // The stored pixels of an 8 x 8 RGBA32 texture, then a texture that names them.
    const std::string path = WriteFile("texture", 16 + 8 * 8 * 4, 9);
    Texture2D* texture = NewTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(8, 8, 4, 0, 1, -1));
    texture->GetStreamData().path = path.c_str();
    // The 16 bytes in front of the pixels make the file 272 bytes long and check that the offset
    // is honoured: the data is bytes 16 to 271.
    texture->GetStreamData().offset = 16;
    texture->GetStreamData().size = 8 * 8 * 4;
    // The loading step the persistent manager runs after reading an object.
    static_cast<Object*>(texture)->PostReadHook();
    ASSERT_NE(texture->m_AsyncRequest, nullptr);
    // The loading thread holds the texture back while its upload is in flight.
    void* record = nullptr;
    int32_t ticket = 0;
    // The record identifies the request and the ticket this particular use of it. A ticket that no
    // longer matches after OnLoaded shows that the upload has finished.
    EXPECT_TRUE(GetTextureUploadHooks().uploadInFlight(*texture, &record, &ticket));
    EXPECT_EQ(record, texture->m_AsyncRequest);
    texture->OnLoaded(0);
    EXPECT_NE(GetTextureUploadHooks().currentTicket(record), ticket);
    // The pixels went from the file to the device through the queue, so the texture is uploaded
    // without a pixel store of its own.
    EXPECT_EQ(texture->GetStore(), nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    const std::vector<RecordedGfxCall> uploads = m_Device.CallsOf(RecordingGfxDevice::kSlot_UploadTexture2D);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].arguments[0], std::to_string(texture->GetTextureID()));
    EXPECT_EQ(uploads[0].arguments[4], "8");
    EXPECT_EQ(FindTextureByID(texture->GetTextureID()), texture);
    // The queue behind the hooks is the global one; leave it drained.
    GetAsyncResourceUploadQueue().Process(&m_Device, 1000, 1, 0);
    // Default hooks are put back so that later tests do not reach the global queue.
    SetTextureUploadHooks(TextureUploadHooks());
    UnregisterGraphicsServices();
}
} // namespace
