/*
 * Drives the device client against a recording back end and checks both ends: the words the client
 * writes into its command stream, and the calls and contents that reach the real device. Flags 0
 * make a client that calls the device at once, 1 one with a render thread, and 17 one that writes
 * commands but starts no thread, so its bytes stay readable until the test itself has them run.
 * With a render thread, device records are read after FinishCommands, or while the main thread
 * owns the context and the render thread waits.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Tests/Threads/GfxDeviceThreadTestSupport.h"
#include "Runtime/GfxDevice/ThreadedVertexDeclarationCache.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/core/Utilities/ElapsedRealtime.h"

namespace
{
class GfxDeviceClientTest : public testing::Test
{
protected:
    ScopedThreadTestCreator m_Creator;
};

// The bytes a call wrote into a client's command stream (a client without
// render thread keeps them until it is destroyed).
class StreamWindow
{
public:
    // Remembers where the stream stands now, so commands written earlier, such as those from
    // creating the client or its buffers, are left out. Build it right before the calls to be
    // looked at.
    explicit StreamWindow(GfxDeviceClient& client)
        : m_Stream(*client.GetCommandStream())
        , m_Start(m_Stream.GetWritePosition())
    {
    }
    // Copies from the start to the current write position. This holds only while the writer has
    // not wrapped: start 16 and position 28 give 12 bytes.
    std::vector<uint8_t> Bytes() const
    {
        const auto* base = static_cast<const uint8_t*>(m_Stream.GetBuffer());
        return std::vector<uint8_t>(base + m_Start, base + m_Stream.GetWritePosition());
    }
    // Whole words only; up to three bytes at the end are dropped. memcpy avoids reading the bytes
    // through a pointer of another type.
    std::vector<uint32_t> Words() const
    {
        std::vector<uint8_t> bytes = Bytes();
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }

private:
    ThreadedStreamBuffer& m_Stream;
    uint32_t m_Start;
};

// One set of creation flags with what must come of it: whether a client is put in front of the
// device, the exact console text, the threading mode afterwards and whether a thread runs.
struct CreationCase
{
    const char* name;
    uint32_t flags;
    bool client;
    const char* console;
    int32_t mode;
    bool thread;
};
// Bit 0 asks for a client that writes commands. 17 is that bit plus 16, which keeps the thread
// from starting, yet the mode and the console text are those of the threaded case.
const CreationCase kCreationCases[] = {
    {"Direct", 4, false, "", -7, false},
    {"ClientWithoutThread", 0, true, "GfxDevice: creating device client; threaded=0\n", 2, false},
    {"Threaded", 1, true, "GfxDevice: creating device client; threaded=1\n", 1, true},
    {"ThreadedThreadNotStarted", 17, true, "GfxDevice: creating device client; threaded=1\n", 1, false},
};
class GfxDeviceClientCreationTest : public testing::TestWithParam<CreationCase>
{
protected:
    ScopedThreadTestCreator m_Creator;
};

TEST_P(GfxDeviceClientCreationTest, BuildsWhatTheFlagsAskFor)
{
    const CreationCase& c = GetParam();
    // A value that creation itself does not set. The direct case expects to find it again, which
    // shows that making a plain device leaves the mode alone.
    SetGfxThreadingMode(-7);
    ScopedLogCapture log;
    GfxDevice* device = CreateClientDevice(kGfxRendererOpenGLES3x, c.flags);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(log.ConsoleText(), c.console);
    EXPECT_EQ(GfxThreadingMode(), c.mode);
    // With a client in front, the returned pointer differs from the back end made last; without
    // one it is that back end.
    EXPECT_EQ(device != ThreadTestLastDevice(), c.client);
    if (c.client)
    {
        auto* client = static_cast<GfxDeviceClient*>(device);
        ASSERT_NE(client->GetWorker(), nullptr);
        EXPECT_EQ(client->GetRealDevice(), ThreadTestLastDevice());
        EXPECT_EQ(client->GetWorker()->HasThread(), c.thread);
        EXPECT_EQ(client->IsSerializing(), (c.flags & 1) != 0);
        if (c.thread)
        {
            const pthread_t handle = client->GetWorker()->GetThread()->GetNativeThread().handle;
            char name[32] = {};
            pthread_getname_np(handle, name, sizeof(name));
            // Linux allows a thread name 15 characters and a terminator, and this one has exactly
            // 15. A longer name would be refused, not shortened, and the thread would keep its old
            // one.
            EXPECT_STREQ(name, "VeltoGfxDeviceW");
            pthread_attr_t attributes;
            ASSERT_EQ(pthread_getattr_np(handle, &attributes), 0);
            size_t stack = 0;
            pthread_attr_getstacksize(&attributes, &stack);
            // pthread_getattr_np may allocate inside the attributes, so they are destroyed once
            // the size was read.
            pthread_attr_destroy(&attributes);
#if defined(__SANITIZE_THREAD__)
            // ThreadSanitizer reports the stack with its own reserve added;
            // the platform default would be 8 MiB.
            EXPECT_GE(stack, 0x40000u);
            EXPECT_LT(stack, 0x100000u);
#else
            // 0x40000 is 262,144 bytes, or 256 KiB.
            EXPECT_EQ(stack, 0x40000u);
#endif
        }
        if (c.flags == 0)
        {
            // Every call reaches the device at once.
            client->SetViewport(GfxRect{1, 2, 3, 4});
            EXPECT_EQ(ThreadTestLastDevice()->CountOf(RecordingGfxDevice::kSlot_SetViewport), 1u);
        }
    }
    ThreadTestDestroy(device);
}
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDeviceClientCreationTest, testing::ValuesIn(kCreationCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(GfxDeviceClientTest, FailingBackEndLeavesNoClient)
{
    ThreadTestCreatorFails() = true;
    // Starts from threaded, so that the direct mode expected after the failure must have been set
    // by the failing call.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(CreateClientDevice(kGfxRendererOpenGLES3x, 1), nullptr);
    EXPECT_EQ(GfxThreadingMode(), kGfxThreadingModeDirect);
    EXPECT_EQ(ThreadedVertexDeclarationCache::GetShared(), nullptr);
}

TEST_F(GfxDeviceClientTest, ClientsShareOneDeclarationCacheFreedWithTheLast)
{
    GfxDeviceClient* first = ThreadTestMakeClient(0);
    ThreadedVertexDeclarationCache* cache = ThreadedVertexDeclarationCache::GetShared();
    ASSERT_NE(cache, nullptr);
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    // Makes the one record of this test. The second client asks for the same layout and must get
    // this very pointer, so the live count stays at 1 until both clients are gone.
    VertexDeclaration* declaration = first->GetVertexDeclaration(layout);
    GfxDeviceClient* second = ThreadTestMakeClient(0);
    EXPECT_EQ(second->GetDeclarationCache(), cache);
    EXPECT_EQ(cache->GetReferenceCount(), 2);
    EXPECT_EQ(second->GetVertexDeclaration(layout), declaration);
    // The cache belongs to neither client alone: the count falls from 2 to 1 here and the record
    // stays usable for the second client.
    ThreadTestDestroy(first);
    EXPECT_EQ(ThreadedVertexDeclarationCache::GetShared(), cache);
    EXPECT_EQ(ThreadedVertexDeclarationCache::GetLiveRecordCount(), 1);
    ThreadTestDestroy(second);
    EXPECT_EQ(ThreadedVertexDeclarationCache::GetShared(), nullptr);
    EXPECT_EQ(ThreadedVertexDeclarationCache::GetLiveRecordCount(), 0);
}

// A declaration record outlives the client whose device resolved it; the next
// client's device must be asked again, never handed the first device's
// (freed) declaration.
TEST_F(GfxDeviceClientTest, SharedDeclarationIsResolvedAgainOnALaterDevice)
{
    // Keeps the shared cache and its record alive between the rounds. Without it the cache would
    // go with each round's client, and the second round would begin with a fresh record that
    // proves nothing.
    GfxDeviceClient* keeper = ThreadTestMakeClient(0);
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    for (int32_t round = 0; round < 2; ++round)
    {
        GfxDeviceClient* client = ThreadTestMakeClient(0);
        ThreadTestDevice* device = ThreadTestLastDevice();
        GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{96, kGfxBufferVertex, 0, 0}, nullptr, 0);
        VertexStream stream{buffer, 12};
        DrawRange range;
        range.vertexCount = 3;
        client->DrawBuffers(nullptr, &stream, 1, &range, 1, client->GetVertexDeclaration(layout), 1);
        ASSERT_EQ(device->m_Draws.size(), 1u);
        // The expected value comes from this round's own device. In the second round a declaration
        // remembered from the first device would not match it.
        EXPECT_EQ(device->m_Draws[0].declaration, device->GetDeclarationCache().GetVertexDeclaration(layout));
        client->DeleteBuffer(buffer);
        ThreadTestDestroy(client);
    }
    ThreadTestDestroy(keeper);
}

// One client call and the exact words it must write. Bytes that the encoder leaves unset, such as
// padding, and values that change per run, such as pointers, are excluded through masks.
struct EncodingCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The buffer
    // and the state they need come from the two globals below.
    void (*call)(GfxDeviceClient& client);
    std::vector<uint32_t> words;
    std::vector<uint32_t> masks; // per word; 0 = unset bytes not compared
};

// Set by the test body before each call and read by the table's lambdas.
GfxBuffer* g_EncodingBuffer = nullptr;
const DeviceBlendState* g_EncodingState = nullptr;

const EncodingCase kEncodingCases[] = {
    {"SetTexturesWithoutBindings", [](GfxDeviceClient& c) { c.SetTextures(3, 0, nullptr); }, {10031, 3, 0}, {}},
    {"Clear",
     [](GfxDeviceClient& c) {
         // The floats appear in the stream as their bit patterns: 0.5 is 0x3F000000, 1.0 is
         // 0x3F800000 and 0.25 is 0x3E800000. Eight words in all: the id, the first argument, four
         // colour values, the depth and the last argument.
         c.Clear(7, ColorRGBAf{0.0f, 0.5f, 1.0f, 0.25f}, 1.0f, 9);
     },
     {10003, 7, 0, 0x3F000000u, 0x3F800000u, 0x3E800000u, 0x3F800000u, 9},
     {}},
    {"PointerAfterOddWordIsPadded",
     [](GfxDeviceClient& c) { c.SetBlendState(g_EncodingState); },
     {10012, 0, 0, 0},
     {0xFFFFFFFFu, 0, 0, 0}},
    {"OneByteUpdateTakesTheLargePath",
     [](GfxDeviceClient& c)
     {
         static const uint8_t kByte = 0xAB;
         c.UpdateBuffer(g_EncodingBuffer, &kByte, 0);
     },
     // id, pad, p64, mode, has data, size 1, the byte in a 4-byte piece, marker
     {10109, 0, 0, 0, 0, 1, 1, 0xAB, 1234},
     {0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFu, 0xFFFFFFFFu}},
    {"BoolIsOneByteInACell", [](GfxDeviceClient& c) { c.SetTransformWinding(true); }, {10025, 1}, {0xFFFFFFFFu, 0xFFu}},
};
class GfxDeviceClientEncodingTest : public testing::TestWithParam<EncodingCase>
{
protected:
    ScopedThreadTestCreator m_Creator;
};

TEST_P(GfxDeviceClientEncodingTest, WritesTheBytesOfTheProtocol)
{
    const EncodingCase& c = GetParam();
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    // Both objects are made before the window opens, so their creation commands are not among the
    // compared words.
    g_EncodingBuffer = client->CreateBuffer(GfxBufferDesc{1, kGfxBufferVertex, 0, 0}, nullptr, 0);
    g_EncodingState = client->CreateBlendState(BlendStateDesc());
    StreamWindow window(*client);
    // How much padding is written depends on where a command begins. The expected words hold only
    // for a start on a multiple of 8, so any other start ends the test here.
    ASSERT_EQ(client->GetCommandStream()->GetWritePosition() % 8, 0u);
    c.call(*client);
    // Each command starts on a multiple of 8 here, so the pointer that
    // follows the 4-byte id needs 4 bytes of padding.
    const std::vector<uint32_t> words = window.Words();
    ASSERT_EQ(words.size(), c.words.size());
    for (size_t i = 0; i < words.size(); ++i)
    {
        // An empty mask list compares every bit. A mask of 0xFF keeps the first byte of a
        // little-endian cell, which is all that a bool or a single byte sets.
        const uint32_t mask = c.masks.empty() ? 0xFFFFFFFFu : c.masks[i];
        EXPECT_EQ(words[i] & mask, c.words[i] & mask) << "word " << i;
    }
    client->DeleteBuffer(g_EncodingBuffer);
    ThreadTestDestroy(client);
}
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDeviceClientEncodingTest, testing::ValuesIn(kEncodingCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Inside a recording the same 1-byte update is inline: the list is replayed
// from memory, not streamed in pieces.
TEST_F(GfxDeviceClientTest, OneByteUpdateWhileRecordingIsInline)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{1, kGfxBufferVertex, 0, 0}, nullptr, 0);
    ASSERT_TRUE(client->BeginDisplayListRecording());
    // While recording, the client writes into the list's own stream, so StreamWindow, which looks
    // at the command stream, cannot be used here.
    ThreadedStreamBuffer& stream = *client->GetCurrentStream();
    const uint32_t start = stream.GetWritePosition();
    ASSERT_EQ(start % 8, 0u);
    static const uint8_t kByte = 0xAB;
    client->UpdateBuffer(buffer, &kByte, 0);
    std::vector<uint32_t> words((stream.GetWritePosition() - start) / 4);
    std::memcpy(words.data(), static_cast<const uint8_t*>(stream.GetBuffer()) + start, words.size() * 4);
    // id, pad, p64, mode, has data, the byte in its own cell
    const std::vector<uint32_t> expected = {10109, 0, 0, 0, 0, 1, 0xAB};
    const std::vector<uint32_t> masks = {0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFu};
    ASSERT_EQ(words.size(), expected.size());
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(words[i] & masks[i], expected[i]) << "word " << i;
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndDisplayListRecording(list, nullptr));
    // The list came back with a reference that belongs to the caller.
    list->Release();
    client->DeleteBuffer(buffer);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, LargeTextureStreamsThroughTheRingWithItsChecksum)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    // 20 MiB, which is 2560 * 2048 pixels of 4 bytes.
    std::vector<uint8_t> pixels(20u << 20);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    client->UploadTexture2D(5, 2, pixels.data(), pixels.size(), 2560, 2048, 4, 1, 0);
    client->FinishCommands();
    ASSERT_EQ(device->UploadChecksums().size(), 1u);
    EXPECT_EQ(device->UploadChecksums()[0], ThreadTestChecksum(pixels.data(), pixels.size()));
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, BufferWritePastTheEndIsRefusedAndTheStreamStaysInStep)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{64, kGfxBufferVertex, 0, 0}, nullptr, 0);
    ScopedLogCapture log;
    // Offset 64 plus 1 byte ends at 65 in a buffer of 64. The caller still gets memory it can
    // write to; the refusal is logged when the command is carried out.
    auto* memory = static_cast<uint8_t*>(client->BeginBufferWrite(buffer, 64, 1));
    ASSERT_NE(memory, nullptr);
    memory[0] = 1;
    client->EndBufferWrite(buffer, 1);
    // The exact end with no bytes is no command at all.
    client->BeginBufferWrite(buffer, 64, 0);
    client->EndBufferWrite(buffer, 0);
    // Follows the refused write on purpose. If its bytes were left unread in the stream, the
    // render thread would take them for the next command and these four numbers would not arrive
    // intact.
    client->SetViewport(GfxRect{5, 6, 7, 8});
    client->FinishCommands();
    EXPECT_EQ(log.Count("Illegal offset/size in BeginBufferWrite()"), 1u);
    // The real buffer was not touched at all, neither by the refused write nor by the empty one.
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_BeginBufferWrite), 0u);
    const auto viewports = device->CallsOf(RecordingGfxDevice::kSlot_SetViewport);
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].arguments[0], "{5, 6, 7, 8}");
    client->DeleteBuffer(buffer);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, TwoPresentsInAFrameSignalOnceAndTheNextFrameWaitsOnce)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    StreamWindow window(*client);
    client->BeginFrame();
    client->PresentFrame();
    client->PresentFrame();
    std::vector<uint32_t> words = window.Words();
    // One word for BeginFrame and four for each present: 1 + 4 + 4.
    ASSERT_EQ(words.size(), 9u);
    // The signal bytes: the three bytes after each are not set.
    words[2] &= 0xFFu;
    words[6] &= 0xFFu;
    // The signal cell is 1 for the first present and 0 for the second, while the last word goes
    // from 1 to 2.
    EXPECT_EQ(words, (std::vector<uint32_t>{10080, 10082, 1, 0xFFFFFFFFu, 1, 10082, 0, 0xFFFFFFFFu, 2}));
    ThreadTestDestroy(client);

    GfxDeviceClient* threaded = ThreadTestMakeClient(1);
    threaded->BeginFrame();
    threaded->PresentFrame();
    threaded->PresentFrame();
    threaded->FinishCommands();
    // Two presents were carried out but only one signal is left. A second signal would stay over
    // and let a later BeginFrame pass without waiting for its frame.
    EXPECT_EQ(threaded->GetWorker()->m_PresentDone.AvailableSignalsForTests(), 1);
    EXPECT_EQ(threaded->GetWorker()->GetPresentedCount(), 2);
    threaded->EndFrame();
    threaded->BeginFrame();
    // The new frame used up the one signal.
    EXPECT_EQ(threaded->GetWorker()->m_PresentDone.AvailableSignalsForTests(), 0);
    threaded->EndFrame();
    ThreadTestDestroy(threaded);
}

TEST_F(GfxDeviceClientTest, FencesSkipZeroAndRefuseFencesNotIssued)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    // The next number after 0xFFFFFFFF would wrap to 0. That value is skipped, so both the
    // announced and the inserted fence are 1.
    client->SetLastCpuFenceForTests(0xFFFFFFFFu);
    EXPECT_EQ(client->GetNextCpuFence(), 1u);
    EXPECT_EQ(client->InsertCpuFence(), 1u);
    {
        ScopedLogCapture log;
        // Fence 1 was the last one inserted, so this asks for 2, which nothing in the stream will
        // ever reach. The call has to report it and return; waiting would not end.
        client->WaitOnCpuFence(client->GetNextCpuFence());
        EXPECT_EQ(log.Count("CPU fence is invalid or very old!"), 1u);
    }
    // A fence that was issued is waited for until the render thread passed it.
    client->SetLastCpuFenceForTests(0);
    const uint32_t fence = client->InsertCpuFence();
    client->WaitOnCpuFence(fence);
    EXPECT_GE(client->GetWorker()->GetExecutedFence(), fence);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, NestedOwnershipExchangesCommandsOnlyAtTheOutermostLevel)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    StreamWindow window(*client);
    client->AcquireThreadOwnership();
    client->AcquireThreadOwnership();
    // The main thread has the context, so calls may go straight to the device and the client stops
    // serialising until the outermost release.
    EXPECT_FALSE(client->IsSerializing());
    client->ReleaseThreadOwnership();
    EXPECT_FALSE(client->IsSerializing());
    client->ReleaseThreadOwnership();
    EXPECT_TRUE(client->IsSerializing());
    // Four calls, but only two ids in the stream: the inner pair is counted and writes nothing.
    EXPECT_EQ(window.Words(), (std::vector<uint32_t>{10131, 10130}));
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, SparseTextureAnswersOneByOneWhenTheDeviceLeavesTheReply)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    const SparseTileSize tile = client->CreateSparseTexture(3, 256, 256, 4, 1);
    // The device here leaves the reply as it found it. The tile size must then read 1 by 1 and not
    // whatever the memory held.
    EXPECT_EQ(tile.x, 1);
    EXPECT_EQ(tile.y, 1);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, UnknownCommandIsReportedWithThePreviousOneAndTheStreamGoesOn)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    ScopedLogCapture log;
    client->SetViewport(GfxRect{1, 1, 1, 1});
    // An id without a handler and without arguments. Since nothing follows it, the loop can report
    // it and read the next id right behind it. 10026 in the message is the viewport call before
    // it.
    client->WriteCommandId(10021);
    client->DisableScissor();
    client->FinishCommands();
    EXPECT_EQ(log.Count("Gfx command not handled: 10021 (Last command: 10026)"), 1u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_DisableScissor), 1u);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, LoopEndsAtQuitReleasesEvery128CommandsAndPushesOnePoolPerCommand)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    ThreadTestDevice* device = ThreadTestLastDevice();
    GfxDeviceWorker& worker = *client->GetWorker();
    // Creation left two ownership commands in the stream.
    for (int32_t i = 0; i < 298; ++i)
        client->SetWireframe((i & 1) != 0);
    client->WriteCommandId(kGfxCmdQuit);
    // Written behind the quit command, so it must stay unexecuted although it was submitted with
    // the rest.
    client->DisableScissor();
    client->Submit();
    // Runs the render thread's loop on the test's own thread, which is possible because flags 17
    // started none. It returns only because of the quit command.
    worker.RunCommandLoop();
    EXPECT_TRUE(worker.HasQuit());
    EXPECT_EQ(worker.GetLoopReleaseCount(), 2u);
    EXPECT_EQ(worker.GetPoolPushCount(), 301u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_SetWireframe), 298u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_DisableScissor), 0u);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, MirroredQueriesAndUnchangedValuesWriteNothing)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    client->SetViewport(GfxRect{10, 20, 30, 40});
    // Opened after the viewport was set, so the query below is answered from the client's copy and
    // any word found here would come from the getters or the unchanged setters.
    StreamWindow window(*client);
    const GfxRect viewport = client->GetViewport();
    EXPECT_EQ(viewport.x, 10);
    EXPECT_EQ(viewport.height, 40);
    EXPECT_FALSE(client->IsScissorEnabled());
    client->SetFlipProjection(false);
    client->SetRecordedValue(5);
    EXPECT_TRUE(window.Bytes().empty());
    const DeviceBlendState* first = client->CreateBlendState(BlendStateDesc());
    const DeviceBlendState* second = client->CreateBlendState(BlendStateDesc());
    // Equal descriptions share one record, so the second request returns the same pointer and
    // sends no second creation command.
    EXPECT_EQ(first, second);
    const std::vector<uint32_t> words = window.Words();
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], 10008u);
    EXPECT_EQ(std::count(words.begin(), words.end(), 10008u), 1);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, OwnershipWindowCallsSerializingGateDirectAndStreamsThreadedGate)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    const DeviceBlendState* state = client->CreateBlendState(BlendStateDesc());
    client->FinishCommands();
    // Drops the calls made by creation and by the setup, so the counts below start from 0.
    device->ClearCalls();
    client->AcquireThreadOwnership();
    // The two kinds of call side by side: setting a state goes to the device at once while the
    // main thread owns the context, but a draw is put into the stream even then.
    client->SetBlendState(state);
    client->DrawBuffers(nullptr, nullptr, 0, nullptr, 0, nullptr, 0);
    // The render thread waits for the context: only the direct call happened.
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_SetBlendState), 1u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_DrawBuffers), 0u);
    // Only now can the render thread take the context back and reach the waiting draw.
    client->ReleaseThreadOwnership();
    client->FinishCommands();
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_DrawBuffers), 1u);
    // The direct call got the real state, not the client's record.
    EXPECT_NE(device->CallsOf(RecordingGfxDevice::kSlot_SetBlendState)[0].arguments[0],
              RecordingArgumentText(static_cast<const void*>(state)));
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, MismatchedTargetSizesAreReportedOnceAndBothBound)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    RenderSurfaceBase* color = client->AllocRenderSurface(true);
    RenderSurfaceBase* depth = client->AllocRenderSurface(false);
    // The surfaces differ in size on purpose, 256 against 512. That gives one message, not one
    // from each side, and does not stop either surface from being bound.
    color->width = color->height = 256;
    depth->width = depth->height = 512;
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    ScopedLogCapture log;
    client->ApplyRenderTargets(setup);
    client->FinishCommands();
    EXPECT_EQ(log.Count("Dimensions of color surface does not match dimensions of depth surface"), 1u);
    EXPECT_EQ(client->GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(client->GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(device->m_ActiveTargets.color[0], client->GetUnderlyingRenderSurface(color));
    EXPECT_EQ(device->m_ActiveTargets.depth, client->GetUnderlyingRenderSurface(depth));
    // Needed beside the comparison above, which two null pointers would also pass.
    EXPECT_NE(device->m_ActiveTargets.depth, nullptr);
    client->FreeRenderSurface(color);
    client->FreeRenderSurface(depth);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, TheUserBackfaceModeReachesTheRealDeviceFoldedIntoTheInversion)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    // The device sees the user mode and the client's own inversion combined as an exclusive or.
    // Traced as user, client, device: 1,0 gives 1; still 1,0 after setting false; 1,1 gives 0; 0,1
    // gives 1.
    client->SetUserBackfaceMode(true);
    client->FinishCommands();
    EXPECT_TRUE(device->GetInvertWinding());
    client->SetInvertWinding(false);
    client->FinishCommands();
    // The client's getter answers with what was asked of it, without the user mode, so the two
    // sides disagree here as intended.
    EXPECT_FALSE(client->GetInvertWinding());
    EXPECT_TRUE(device->GetInvertWinding());
    client->SetInvertWinding(true);
    client->FinishCommands();
    EXPECT_FALSE(device->GetInvertWinding());
    client->SetUserBackfaceMode(false);
    client->FinishCommands();
    EXPECT_TRUE(client->GetInvertWinding());
    EXPECT_TRUE(device->GetInvertWinding());
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, NullTargetEntriesBindTheRealDevicesBackBufferOnTheRenderThread)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    RenderSurfaceBase* screenColor = client->AllocRenderSurface(true);
    RenderSurfaceBase* screenDepth = client->AllocRenderSurface(false);
    // The client has back buffer surfaces of its own, so a null entry could wrongly be turned into
    // one of these instead of the surface that belongs to the real device.
    client->StoreBackBufferSurfaces(screenColor, screenDepth);
    RenderSurfaceBase* texture = client->AllocRenderSurface(true);
    RenderTargetSetup setup;
    setup.color[0] = nullptr;
    setup.color[1] = texture;
    setup.colorCount = 2;
    client->ApplyRenderTargets(setup);
    client->FinishCommands();
    // Checked first, because with a null back buffer the comparison of color[0] below would pass
    // without proving anything.
    ASSERT_NE(device->GetBackBufferColorSurface(), nullptr);
    EXPECT_EQ(device->m_ActiveTargets.color[0], device->GetBackBufferColorSurface());
    EXPECT_EQ(device->m_ActiveTargets.color[1], client->GetUnderlyingRenderSurface(texture));
    // The setup names no depth surface, and that too must become the real device's own.
    EXPECT_EQ(device->m_ActiveTargets.depth, device->GetBackBufferDepthSurface());
    client->FreeRenderSurface(texture);
    client->FreeRenderSurface(screenColor);
    client->FreeRenderSurface(screenDepth);
    ThreadTestDestroy(client);
}
} // namespace

namespace
{
// The vertex bytes of the chunk the real DynamicVBO received last.
const std::vector<uint8_t>& RealChunkBytes(GfxDevice& device)
{
    auto& vbo = static_cast<GenericDynamicVBO&>(GfxDevice::DynamicVBOInstance(device));
    // Takes the newest vertex buffer. At least one chunk must have been filled on the real device
    // before, since a count of 0 would make the index wrap.
    return static_cast<RecordingGfxBuffer*>(vbo.VertexBufferAt(vbo.VertexBufferCount() - 1))->m_Data;
}

TEST_F(GfxDeviceClientTest, DynamicChunkArrivesInPiecesAndIsDrawnFromTheRealChunk)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    ThreadTestDevice* device = ThreadTestLastDevice();
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*client);
    DynamicVBOChunkHandle chunk;
    ASSERT_TRUE(vbo.GetChunk(32, 10000, 0, kPrimitiveTriangles, chunk));
    auto* vertices = static_cast<uint8_t*>(chunk.vertexPointer);
    // Neighbouring bytes differ by 7 or, at each multiple of 512, by 8. No vertex word can
    // therefore equal 1234, whose upper two bytes are both 0, and the markers can be counted in
    // the raw stream.
    for (uint32_t i = 0; i < 320000; ++i)
        vertices[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    // Taken before the release, after which the chunk's memory is no longer the caller's.
    const uint64_t sent = ThreadTestChecksum(vertices, 320000);
    StreamWindow window(*client);
    vbo.ReleaseChunk(chunk, 10000, 0);
    const std::vector<uint32_t> words = window.Words();
    // One marker per piece. With pieces of 4096 bytes, 320,000 bytes make 78 full ones and a last
    // one of 512.
    EXPECT_EQ(std::count(words.begin(), words.end(), 1234u), 79);
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    client->FinishCommands();
    ASSERT_EQ(RealChunkBytes(*device).size(), 320000u);
    EXPECT_EQ(ThreadTestChecksum(RealChunkBytes(*device).data(), 320000), sent);
    ASSERT_EQ(device->m_Draws.size(), 1u);
    EXPECT_EQ(device->m_Draws[0].ranges.at(0).vertexCount, 10000u);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, DynamicChunkOnAnInvalidDeviceIsConsumedAndNotDrawn)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    device->m_Valid = false;
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*client);
    DynamicVBOChunkHandle chunk;
    // Succeeds although the device is invalid: the client hands out memory of its own, and the
    // device's state matters only when the commands are carried out.
    ASSERT_TRUE(vbo.GetChunk(16, 300, 600, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertexPointer, 3, 16 * 300);
    std::memset(chunk.indexPointer, 0, 2 * 600);
    vbo.ReleaseChunk(chunk, 300, 600);
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    // Shows that the 4800 vertex bytes and 1200 index bytes were read past. If they had been left
    // in the stream, this viewport would not arrive intact.
    client->SetViewport(GfxRect{9, 8, 7, 6});
    client->FinishCommands();
    EXPECT_EQ(device->m_Draws.size(), 0u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_CreateBuffer), 0u);
    const auto viewports = device->CallsOf(RecordingGfxDevice::kSlot_SetViewport);
    ASSERT_EQ(viewports.size(), 1u);
    EXPECT_EQ(viewports[0].arguments[0], "{9, 8, 7, 6}");
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceClientTest, DynamicChunkRefusesSizesBeyondItsLimitAndSkipsEmptyReleases)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*client);
    DynamicVBOChunkHandle chunk;
    {
        // 2^16 vertices of 2^16 bytes: 4 GiB, which a 32-bit product turns into 0.
        ScopedLogCapture log;
        EXPECT_FALSE(vbo.GetChunk(65536, 65536, 0, kPrimitiveTriangles, chunk));
        // A refused request also leaves the handle without memory, so a caller who ignores the
        // result does not write to an older chunk.
        EXPECT_EQ(chunk.vertexPointer, nullptr);
        EXPECT_EQ(log.Errors().size(), 1u);
    }
    // A request for nothing is not an error. It succeeds with null pointers and logs nothing.
    ASSERT_TRUE(vbo.GetChunk(0, 0, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.vertexPointer, nullptr);
    EXPECT_EQ(chunk.indexPointer, nullptr);
    ASSERT_TRUE(vbo.GetChunk(12, 4, 6, kPrimitiveTriangles, chunk));
    StreamWindow window(*client);
    vbo.ReleaseChunk(chunk, 4, 0); // indices asked for, none written
    // The chunk was released without the indices it was asked to have, so nothing was sent for it
    // and there is nothing to draw.
    vbo.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    DynamicVBODrawRange range;
    // A range without vertices is dropped as well and must not reach the stream.
    range.vertexCount = 0;
    vbo.DrawChunk(chunk, 1, 1, nullptr, &range, 1);
    EXPECT_TRUE(window.Bytes().empty());
    ThreadTestDestroy(client);
}
} // namespace

// Sets the stream's accumulated wait times as if its threads had slept.
struct StreamBufferTestAccess
{
    // Overwrites both totals, in seconds, and drops whatever the stream had measured before.
    static void SetWaitTimes(ThreadedStreamBuffer& stream, double reader, double writer)
    {
        stream.m_ReaderWaitTime.store(reader);
        stream.m_WriterWaitTime.store(writer);
    }
};

namespace
{
// The time in seconds that the engine's clock reports during the test. It moves only when the test
// sets it, so the differences are exact.
double g_StatsTestClock = 0.0;
double StatsTestClock()
{
    return g_StatsTestClock;
}

TEST_F(GfxDeviceClientTest, FrameStatisticsLeaveOutTheTimeEachSideWaitedOnTheStream)
{
    SetElapsedRealtimeClock(&StatsTestClock);
    g_StatsTestClock = 0.0;
    (void)ElapsedRealtime(); // the hook's zero
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    ThreadTestDevice* device = ThreadTestLastDevice();
    ThreadedStreamBuffer& stream = *client->GetCommandStream();
    g_StatsTestClock = 1.0;
    // Waits left over from before the frame. BeginFrameStats has to clear them, or these 7 seconds
    // would be taken off a frame of 4.
    StreamBufferTestAccess::SetWaitTimes(stream, 7.0, 7.0);
    client->BeginFrameStats();
    // The render thread's half of the call must run before the clock is moved, or it would take
    // its start time from the later value.
    client->FinishCommands();
    // Both sides start the frame with nothing waited.
    EXPECT_EQ(stream.GetReaderWaitTime(), 0.0);
    EXPECT_EQ(stream.GetWriterWaitTime(), 0.0);
    g_StatsTestClock = 5.0;
    StreamBufferTestAccess::SetWaitTimes(stream, 1.5, 1.0);
    client->EndFrameStats();
    client->FinishCommands();
    // 4 s of frame: the render thread's part less its 1.5 s asleep goes to
    // the device's secondary time, the main thread's less its 1 s to its own.
    EXPECT_FLOAT_EQ(device->GetFrameStats().GetSecondaryTime(), 2.5f);
    // The device's own frame time stays at 0, because the render thread's share is booked as
    // secondary time only.
    EXPECT_FLOAT_EQ(device->GetFrameStats().GetFrameTime(), 0.0f);
    EXPECT_FLOAT_EQ(client->GetFrameStats().GetFrameTime(), 3.0f);
    // A wait longer than the frame leaves no time rather than a negative one.
    client->BeginFrameStats();
    client->FinishCommands();
    // A frame of 1 second with 100 seconds of waiting would give -99, which both sides must raise
    // to 0.
    g_StatsTestClock = 6.0;
    StreamBufferTestAccess::SetWaitTimes(stream, 100.0, 100.0);
    client->EndFrameStats();
    client->FinishCommands();
    EXPECT_FLOAT_EQ(device->GetFrameStats().GetSecondaryTime(), 0.0f);
    EXPECT_FLOAT_EQ(client->GetFrameStats().GetFrameTime(), 0.0f);
    ThreadTestDestroy(client);
    // Takes the test clock out again; later tests in this process would otherwise see time stand
    // still.
    SetElapsedRealtimeClock(nullptr);
}
} // namespace

namespace
{
// The record each job was handed. Atomic, because the jobs may store from other threads than the
// one that reads.
std::atomic<void*> g_JobRecords[2];

void FillJobRange(void* data, uint32_t)
{
    auto* job = static_cast<GeometryJob*>(data);
    // Indices 3 and 4 go to entries 0 and 1. An index with high bits set, such as 0x1000003, still
    // lands in entry 0, and memset keeps only the low byte of the fill value, 0xA3.
    g_JobRecords[(job->index - 3) & 1] = job;
    std::memset(job->output->vertexData, int(0xA0 + job->index), job->output->vertexSize);
}

class GfxDeviceClientGeometryJobTest : public GfxDeviceClientTest, public testing::WithParamInterface<uint32_t>
{
};

// The jobs lock the real buffers, yet each is handed the caller's own record
// (a caller may keep it inside a larger object of its own), which still names
// the client's buffer; a job index scheduled again while pending is ended
// first, so its lock is not lost.
TEST_P(GfxDeviceClientGeometryJobTest, JobsLockTheRealBuffersAndAreHandedTheCallersRecords)
{
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam());
    ThreadTestDevice* device = ThreadTestLastDevice();
    GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{64, kGfxBufferVertex, 0, 0}, nullptr, 0);
    // The real buffer is made by the render thread, so m_Real may be read only after this.
    client->FinishCommands();
    GfxBuffer* real = static_cast<ThreadedBuffer*>(buffer)->m_Real;
    ASSERT_NE(real, nullptr);
    GeometryJobOutput outputs[2];
    GeometryJob jobs[2];
    for (uint32_t i = 0; i < 2; ++i)
    {
        jobs[i].index = 3 + i;
        jobs[i].output = &outputs[i];
        jobs[i].vertexBuffer = buffer;
        // The first job covers bytes 0 to 7 and the second 16 to 23. Byte 8, checked below, lies
        // in the gap and must stay 0.
        jobs[i].vertexOffset = 16 * i;
        jobs[i].vertexSize = 8;
        g_JobRecords[i] = nullptr;
    }
    client->ScheduleGeometryJobs(&FillJobRange, jobs, 2);
    // Swapping in the real buffer must not show in the caller's record, not even right after the
    // call.
    EXPECT_EQ(jobs[0].vertexBuffer, buffer);
    EXPECT_EQ(jobs[1].vertexBuffer, buffer);
    client->EndAllGeometryJobs();
    client->FinishCommands();
    EXPECT_EQ(g_JobRecords[0].load(), &jobs[0]);
    EXPECT_EQ(g_JobRecords[1].load(), &jobs[1]);
    const auto& host = *static_cast<RecordingGfxBuffer*>(real);
    EXPECT_EQ(host.m_Data[0], 0xA3);
    EXPECT_EQ(host.m_Data[16], 0xA4);
    EXPECT_EQ(host.m_Data[8], 0);
    // Every lock the device saw was taken on its own buffer and not on the client's handle.
    for (const RecordedGfxCall& call : device->CallsOf(RecordingGfxDevice::kSlot_BeginBufferWrite))
        EXPECT_EQ(call.arguments.at(0), RecordingArgumentText(static_cast<const void*>(real)));

    // Index 3 twice without an end between: both locks end.
    device->ClearCalls();
    client->ScheduleGeometryJobs(&FillJobRange, jobs, 1);
    // 0x1000003 has 3 in its low 24 bits, so it is the same job to the client, which ends the
    // pending one before it schedules again. That makes two locks and two ends with a single
    // EndGeometryJob.
    jobs[0].index = 3 + 0x1000000; // the bits above the low 24 are not the index
    client->ScheduleGeometryJobs(&FillJobRange, jobs, 1);
    client->EndGeometryJob(3);
    client->FinishCommands();
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_BeginBufferWrite), 2u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 2u);
    // An index that is not pending any more sends and ends nothing.
    const uint32_t written = client->GetCommandStream()->GetWritePosition();
    client->EndGeometryJob(3);
    client->EndGeometryJob(77);
    EXPECT_EQ(client->GetCommandStream()->GetWritePosition(), written);
    client->FinishCommands();
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 2u);
    client->DeleteBuffer(buffer);
    ThreadTestDestroy(client);
}
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDeviceClientGeometryJobTest, testing::Values(0u, 1u));

struct ClientWriteTask
{
    // Kept at the start of the task. The client gets only the task's address and puts the mapped
    // pointer and the size there before the job runs.
    AsyncBufferWriteTarget target;
};

void FillClientWrite(void* data)
{
    auto* task = static_cast<ClientWriteTask*>(data);
    // Without a mapped pointer there is nothing to fill.
    if (task->target.pointer != nullptr)
        std::memset(task->target.pointer, 0x5C, size_t(task->target.size));
}

class GfxDeviceClientAsyncWriteTest : public GfxDeviceClientTest, public testing::WithParamInterface<uint32_t>
{
protected:
    // The write is filled by a job, so the queue has to exist before the client is used. It is
    // taken down again after each test.
    void SetUp() override { ASSERT_TRUE(CreateJobSystemQueue(2)); }
    void TearDown() override { DestroyJobSystemQueue(); }
};

// An asynchronous write through the client, direct or threaded: mapped (or
// staged) on the calling thread, filled by a job and sent to the real buffer
// when its fence is waited for.
TEST_P(GfxDeviceClientAsyncWriteTest, AsyncWritesReachTheRealBufferAtTheFence)
{
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam());
    ThreadTestDevice* device = ThreadTestLastDevice();
    GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{32, kGfxBufferVertex, 1, 0}, nullptr, 0);
    client->FinishCommands();
    GfxBuffer* real = static_cast<ThreadedBuffer*>(buffer)->m_Real;
    ASSERT_NE(real, nullptr);
    ClientWriteTask task;
    AsyncBufferWriteRecord record;
    record.fence = client->AllocateAsyncWriteFence();
    record.task = &task;
    record.buffer = buffer;
    // Offset 8 and size 24 end exactly at 32, the end of the buffer. Byte 7 must stay 0, while 8
    // and 31 are the first and last bytes written.
    record.offset = 8;
    record.size = 24;
    client->RunAsyncBufferWrites(&FillClientWrite, &record, 1);
    // The target is filled in by the time the call returns, whether the memory is the mapped
    // buffer or a staging copy.
    EXPECT_NE(task.target.pointer, nullptr);
    // The task and the record live on the stack, so the job must be over before they go. The wait
    // also ends the write on the buffer, which is why it is unmapped below and ended exactly once.
    client->WaitAsyncBufferWrite(record.fence);
    client->FinishCommands();
    const auto& host = *static_cast<RecordingGfxBuffer*>(real);
    EXPECT_EQ(host.m_Data[7], 0);
    EXPECT_EQ(host.m_Data[8], 0x5C);
    EXPECT_EQ(host.m_Data[31], 0x5C);
    EXPECT_FALSE(host.m_Mapped);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 1u);
    client->DeleteBuffer(buffer);
    ThreadTestDestroy(client);
}
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDeviceClientAsyncWriteTest, testing::Values(0u, 1u));

// A job scheduled while a display list records runs once, at once: the list
// is kept and its replays do not lock the buffer again.
TEST_F(GfxDeviceClientTest, GeometryJobsWhileRecordingRunOnceOutsideTheList)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{16, kGfxBufferVertex, 0, 0}, nullptr, 0);
    client->FinishCommands();
    GeometryJobOutput output;
    GeometryJob job;
    job.index = 3;
    job.output = &output;
    job.vertexBuffer = buffer;
    job.vertexSize = 4;
    ASSERT_TRUE(client->BeginDisplayListRecording());
    client->DisableScissor();
    client->ScheduleGeometryJobs(&FillJobRange, &job, 1);
    client->EndGeometryJob(3);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndDisplayListRecording(list, nullptr));
    list->Call(nullptr);
    list->Call(nullptr);
    client->FinishCommands();
    // Once while recording and once for each of the two replays. The jobs stay at one lock and one
    // end.
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_DisableScissor), 3u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_BeginBufferWrite), 1u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 1u);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(static_cast<ThreadedBuffer*>(buffer)->m_Real)->m_Data[0], 0xA3);
    list->Release();
    client->DeleteBuffer(buffer);
    ThreadTestDestroy(client);
}

// Geometry jobs keep their place in the stream while the main thread holds
// the context: the render thread locks the buffers after it took it back.
TEST_F(GfxDeviceClientTest, GeometryJobsInAnOwnershipWindowAreStreamed)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    GfxBuffer* buffer = client->CreateBuffer(GfxBufferDesc{16, kGfxBufferVertex, 0, 0}, nullptr, 0);
    client->FinishCommands();
    device->ClearCalls();
    GeometryJobOutput output;
    GeometryJob job;
    job.index = 3;
    job.output = &output;
    job.vertexBuffer = buffer;
    job.vertexSize = 4;
    client->AcquireThreadOwnership();
    client->ScheduleGeometryJobs(&FillJobRange, &job, 1);
    client->EndGeometryJob(3);
    // Nothing has been locked yet. The jobs wait in the stream although other calls would go
    // straight to the device in this window.
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_BeginBufferWrite), 0u);
    client->ReleaseThreadOwnership();
    client->FinishCommands();
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_BeginBufferWrite), 1u);
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_EndBufferWrite), 1u);
    EXPECT_EQ(static_cast<RecordingGfxBuffer*>(static_cast<ThreadedBuffer*>(buffer)->m_Real)->m_Data[0], 0xA3);
    client->DeleteBuffer(buffer);
    ThreadTestDestroy(client);
}
} // namespace

namespace
{
class GfxDeviceClientSkinningTest : public GfxDeviceClientTest, public testing::WithParamInterface<uint32_t>
{
};

TEST_P(GfxDeviceClientSkinningTest, SkinningReachesTheDeviceWithTheRealBuffers)
{
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam());
    ThreadTestDevice* device = ThreadTestLastDevice();
    GfxBuffer* buffers[3];
    // By reference, so that the loop fills the array itself.
    for (GfxBuffer*& buffer : buffers)
        buffer = client->CreateBuffer(GfxBufferDesc{64, kGfxBufferVertex, 0, 0}, nullptr, 0);
    GPUSkinPoseBuffer* pose = client->CreateGpuSkinPoseBuffer();
    GpuSkinningInfo info;
    info.target = buffers[0];
    info.source = buffers[1];
    info.pose = pose;
    info.destination = buffers[2];
    info.vertexCount = 12;
    info.sourceStride = 40;
    info.bonesPerVertex = 4;
    info.skinNormals = true;
    client->SkinOnGpu(&info);
    // A null record is ignored, so the device still sees one skinning call and not two.
    client->SkinOnGpu(nullptr);
    client->FinishCommands();
    ASSERT_EQ(device->m_Skinning.size(), 1u);
    const GpuSkinningInfo& seen = device->m_Skinning[0];
    // The device must see its own objects. The record sent to it is a translated copy, because the
    // caller's still holds the client's handles afterwards.
    EXPECT_EQ(seen.target, static_cast<ThreadedBuffer*>(buffers[0])->m_Real);
    EXPECT_EQ(seen.source, static_cast<ThreadedBuffer*>(buffers[1])->m_Real);
    EXPECT_EQ(seen.destination, static_cast<ThreadedBuffer*>(buffers[2])->m_Real);
    EXPECT_EQ(seen.pose, static_cast<ThreadedGPUSkinPoseBuffer*>(pose)->m_Real);
    // Guards the comparisons above, which would also hold if both sides were null.
    EXPECT_NE(seen.target, nullptr);
    EXPECT_NE(seen.pose, nullptr);
    EXPECT_EQ(seen.vertexCount, 12);
    EXPECT_EQ(seen.sourceStride, 40);
    EXPECT_EQ(seen.bonesPerVertex, 4);
    EXPECT_TRUE(seen.skinNormals);
    // The caller's record keeps the client's handles.
    EXPECT_EQ(info.target, buffers[0]);
    EXPECT_EQ(info.pose, pose);
    client->DeleteGpuSkinPoseBuffer(pose);
    for (GfxBuffer* buffer : buffers)
        client->DeleteBuffer(buffer);
    ThreadTestDestroy(client);
}

// 0: direct; 1: a render thread.
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDeviceClientSkinningTest, testing::Values(0u, 1u));
} // namespace

namespace
{
class GfxDeviceClientBatchTest : public GfxDeviceClientTest, public testing::WithParamInterface<uint32_t>
{
};

TEST_P(GfxDeviceClientBatchTest, DynamicBatchIsBuiltFromTheCallersMeshAndDrawnWithTheRealDeclaration)
{
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam());
    ThreadTestDevice* device = ThreadTestLastDevice();
    VertexChannelLayout layout;
    layout.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* declaration = client->GetVertexDeclaration(layout);
    ChannelInfo channels[kChannelCount] = {};
    channels[kChannelPosition] = {0, 0, 0, 3};
    Matrix4x4f shift;
    shift.MakeTranslation(Vector3f(10, 0, 0));
    const uint16_t indices[] = {0, 1, 2};
    // Room for 6 vertices and 6 indices, just enough for the two appends of 3 each.
    ASSERT_TRUE(client->BeginDynamicBatch(1, 12, 12, declaration, 6, 6, kPrimitiveTriangles));
    {
        // The mesh is gone before the render thread runs.
        std::vector<float> positions = {0, 0, 0, 1, 0, 0, 2, 0, 0};
        BatchMeshSource mesh;
        mesh.vertices = reinterpret_cast<const uint8_t*>(positions.data());
        mesh.stride = 12;
        mesh.channelMask = 1;
        mesh.channels = channels;
        client->AppendToDynamicBatch(mesh, shift, 0, 3, indices, 3, 0, 0);
        client->AppendToDynamicBatch(mesh, shift, 0, 3, indices, 3, 0, 0);
        // Spoils the source after the appends. A batch that read the mesh late would give an x of
        // -1 + 10 = 9 instead of the values expected below.
        std::fill(positions.begin(), positions.end(), -1.0f);
    }
    client->EndDynamicBatch(0);
    client->FinishCommands();
    ASSERT_EQ(device->m_Draws.size(), 1u);
    const RecordedDraw& draw = device->m_Draws[0];
    // The client's declaration is only a record. The draw must carry the one the real device made
    // for it.
    EXPECT_EQ(draw.declaration, GfxTranslateRecord(*device, declaration));
    EXPECT_NE(draw.declaration, declaration);
    EXPECT_EQ(draw.ranges.at(0).vertexCount, 6u);
    EXPECT_EQ(draw.ranges.at(0).indexCount, 6u);
    const auto& vertices = *static_cast<RecordingGfxBuffer*>(draw.streams.at(0).buffer);
    float x[6] = {};
    // Reads the x of each vertex at a stride of 12 from where the draw starts. If the range began
    // at vertex 4, vertex 1 of the batch would lie at byte 60.
    for (size_t v = 0; v < 6; ++v)
        std::memcpy(&x[v], vertices.m_Data.data() + (draw.ranges[0].baseVertex + draw.ranges[0].firstVertex + v) * 12,
                    4);
    // The x values 0, 1, 2 moved by 10, once for each of the two appends.
    EXPECT_EQ(std::vector<float>(x, x + 6), (std::vector<float>{10, 11, 12, 10, 11, 12}));
    EXPECT_EQ(client->GetFrameStats().GetCounters().batchedObjects, 2);
    ThreadTestDestroy(client);
}

// 0: direct; 1: a render thread.
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDeviceClientBatchTest, testing::Values(0u, 1u));
} // namespace

namespace
{
TEST_F(GfxDeviceClientTest, DynamicGeometryJobsFillTheClientsChunkThatTheCallerDraws)
{
    GfxDeviceClient* client = ThreadTestMakeClient(1);
    ThreadTestDevice* device = ThreadTestLastDevice();
    GeometryJobHeader jobs[2];
    for (uint32_t i = 0; i < 2; ++i)
    {
        jobs[i].stride = 12;
        // 3 and 4 vertices, which share one chunk of 7 vertices or 84 bytes.
        jobs[i].vertexCount = 3 + i;
    }
    DynamicVBOChunkHandle chunk;
    client->ScheduleDynamicGeometryJobs(
        [](void* data, uint32_t index)
        {
            // Here data is the whole array and index picks the job, unlike in
            // ScheduleGeometryJobs, whose callback gets a single record.
            auto& job = static_cast<GeometryJobHeader*>(data)[index];
            std::memset(job.vertexData, int(0x30 + index), size_t(job.vertexCount) * job.stride);
        },
        nullptr, jobs, 2, kPrimitiveTriangles, &chunk);
    // The jobs have to be over before the draw, since they write straight into the chunk that it
    // uses.
    client->EndAllGeometryJobs();
    GfxDevice::DynamicVBOInstance(*client).DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    client->FinishCommands();
    ASSERT_EQ(device->m_Draws.size(), 1u);
    EXPECT_EQ(device->m_Draws[0].ranges.at(0).vertexCount, 7u);
    const std::vector<uint8_t>& bytes = RealChunkBytes(*device);
    // The real buffer may be larger than the chunk, so only a lower bound is checked. The first
    // job owns bytes 0 to 35 and the second 36 to 83, so each border is tested from both sides.
    ASSERT_GE(bytes.size(), 84u);
    EXPECT_EQ(bytes[0], 0x30);
    EXPECT_EQ(bytes[35], 0x30);
    EXPECT_EQ(bytes[36], 0x31);
    EXPECT_EQ(bytes[83], 0x31);
    ThreadTestDestroy(client);
}
} // namespace

namespace
{
class GfxDeviceClientComputeTest : public GfxDeviceClientTest, public testing::WithParamInterface<uint32_t>
{
};

// Programs and constant buffers are the client's handles at once; every use
// reaches the device with the real object, the code and the constants arrive
// whole, and the destroy calls clear what the caller holds.
TEST_P(GfxDeviceClientComputeTest, HandlesAreAnsweredAtOnceAndReachTheDeviceAsTheRealObjects)
{
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam());
    ThreadTestDevice* device = ThreadTestLastDevice();
    client->FinishCommands();
    device->ClearCalls();
    std::vector<uint8_t> code(5000);
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<uint8_t>(i * 13);
    void* program = client->CreateComputeProgram(code.data(), code.size());
    ASSERT_NE(program, nullptr);
    // 0x10000 is what the device returns for its first program. The caller must hold a handle of
    // the client's instead, which exists before the real program does.
    EXPECT_NE(program, reinterpret_cast<void*>(uintptr_t(0x10000)));
    client->SetComputeProgram(program);
    client->DispatchComputeProgram(program, 1, 2, 3);
    client->DispatchComputeProgramIndirect(program, 7, 16);
    // A waiting call: the device filled the caller's memory before it returned.
    uintptr_t resolved = 0;
    client->ResolveComputeProgramResources(program, &resolved);
    EXPECT_EQ(resolved, 1u);
    int32_t ids[2] = {};
    const uint32_t sizes[2] = {16, 32};
    client->CreateComputeConstantBuffers(2, sizes, ids);
    // The ids are usable as soon as the call returns, without waiting for the render thread.
    EXPECT_GT(ids[0], 0);
    EXPECT_GT(ids[1], 0);
    EXPECT_NE(ids[0], ids[1]);
    uint8_t constants[48];
    for (size_t i = 0; i < sizeof(constants); ++i)
        constants[i] = static_cast<uint8_t>(200 - i);
    // Mask 3 selects both buffers, and their 16 and 32 bytes lie one after the other in the 48.
    client->UpdateComputeConstantBuffers(2, ids, 3, constants);
    const int32_t textures[2] = {4, 5};
    const int32_t buffers[1] = {9};
    client->UpdateComputeResources(2, textures, 1, buffers);
    client->DestroyComputeConstantBuffers(2, ids);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 0);
    // Takes the handle by reference and clears it, so the caller is not left with a pointer to a
    // destroyed program.
    client->DestroyComputeProgram(program);
    EXPECT_EQ(program, nullptr);
    client->FinishCommands();

    const std::string real = RecordingArgumentText(reinterpret_cast<const void*>(uintptr_t(0x10000)));
    for (int32_t slot : {RecordingGfxDevice::kSlot_SetComputeProgram, RecordingGfxDevice::kSlot_DispatchComputeProgram,
                         RecordingGfxDevice::kSlot_DispatchComputeProgramIndirect})
    {
        const std::vector<RecordedGfxCall> calls = device->CallsOf(slot);
        ASSERT_EQ(calls.size(), 1u) << slot;
        EXPECT_EQ(calls[0].arguments.at(0), real) << slot;
    }
    EXPECT_EQ(device->CallsOf(RecordingGfxDevice::kSlot_DispatchComputeProgram)[0].arguments,
              (std::vector<std::string>{real, "1", "2", "3"}));
    EXPECT_EQ(device->CallsOf(RecordingGfxDevice::kSlot_DispatchComputeProgramIndirect)[0].arguments,
              (std::vector<std::string>{real, "7", "16"}));
    const std::vector<std::string> expected = {
        "program " + std::to_string(ThreadTestChecksum(code.data(), code.size())),
        "constants 100:16 101:32",
        "update 100 101 mask 3 data " + std::to_string(ThreadTestChecksum(constants, sizeof(constants))),
        "resources t4 t5 b9",
        "destroy constants 100 101",
        "destroy 1",
    };
    EXPECT_EQ(device->ComputeLog(), expected);
    // Encoded, not run on the main thread with the context borrowed.
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_AcquireThreadOwnership), 0u);
    ThreadTestDestroy(client);
}
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDeviceClientComputeTest, testing::Values(0u, 1u));

// Null handles, an empty update, buffer 0, more than 16 handles and an id the
// client did not hand out send nothing and reach nothing; the last two are
// reported.
TEST_F(GfxDeviceClientTest, ComputeCallsWithoutAnythingToDoWriteNothing)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    ThreadTestDevice* device = ThreadTestLastDevice();
    const uint32_t written = client->GetCommandStream()->GetWritePosition();
    ScopedLogCapture log;
    void* none = nullptr;
    uintptr_t resolved = 0;
    uint8_t data[64] = {};
    client->SetComputeProgram(nullptr);
    client->DispatchComputeProgram(nullptr, 1, 1, 1);
    client->DispatchComputeProgramIndirect(nullptr, 1, 0);
    client->ResolveComputeProgramResources(nullptr, &resolved);
    client->DestroyComputeProgram(none);
    client->DestroyComputeBuffer(0);
    // An id that the client did not hand out. With a count of 0 the first update does not even
    // look at it; the second has to refuse and report it.
    int32_t one[1] = {555};
    client->UpdateComputeConstantBuffers(0, one, 1, data);
    client->UpdateComputeConstantBuffers(1, one, 1, data);
    int32_t many[17];
    const uint32_t sizes[17] = {};
    // Filled with -1, so that the zeros expected after the refusal must have been written by the
    // call.
    std::fill(std::begin(many), std::end(many), -1);
    client->CreateComputeConstantBuffers(17, sizes, many);
    EXPECT_TRUE(std::all_of(std::begin(many), std::end(many), [](int32_t id) { return id == 0; }));
    const int32_t textures[17] = {};
    client->UpdateComputeResources(17, textures, 0, nullptr);
    EXPECT_EQ(client->GetCommandStream()->GetWritePosition(), written);
    // One each for the unknown id, the 17 constant buffers and the 17 textures. The null and empty
    // calls before them log nothing.
    EXPECT_EQ(log.Errors().size(), 3u);
    EXPECT_TRUE(log.Contains(
        "GfxDeviceClient::UpdateComputeConstantBuffers(): constant buffer 555 was not made by this device"));
    client->FinishCommands();
    // Walks all slots from the first compute call to the last, which relies on their numbers
    // following one another without a gap.
    for (int32_t slot = RecordingGfxDevice::kSlot_CreateComputeProgram;
         slot <= RecordingGfxDevice::kSlot_DispatchComputeProgramIndirect; ++slot)
        EXPECT_EQ(device->CountOf(slot), 0u) << slot;
    ThreadTestDestroy(client);
}
} // namespace
