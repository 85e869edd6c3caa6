// GL buffers and their pool on Mesa: reuse by size, the in-flight rule with
// fences (driver answers injected), trimming and uploads.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"

namespace
{
// Saved driver entry points together with what the hooks below record about each call. GL
// functions carry no user pointer, so the hooks can reach this state only through a global. Tests
// read the counters and last arguments to tell which GL path an upload or write took.
struct DataBufferTestDriver
{
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLBUFFERDATAPROC bufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC bufferSubData = nullptr;
    PFNGLMAPBUFFERRANGEPROC mapBufferRange = nullptr;
    // While true, the wait hook reports a timeout whatever the driver answered, so a test can keep
    // a frame looking unfinished for as long as it needs.
    bool holdFences = false;
    int bufferDataCalls = 0;
    int bufferSubDataCalls = 0;
    int mapCalls = 0;
    // Minus one can be neither a real offset nor a real size, so a missing call cannot pass for an
    // upload at offset 0.
    GLintptr lastSubDataOffset = -1;
    GLsizeiptr lastSubDataSize = -1;
    bool bufferDataHadData = false;
    GLenum lastBufferDataTarget = 0;
    GLenum lastSubDataTarget = 0;
};
DataBufferTestDriver g_DataBufferTestDriver;

GLenum GL_APIENTRY DataBufferTestClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    // The real wait still runs, so its flags take effect on the driver; only the returned answer
    // is replaced.
    const GLenum answer = g_DataBufferTestDriver.clientWaitSync(sync, flags, timeout);
    return g_DataBufferTestDriver.holdFences ? GL_TIMEOUT_EXPIRED : answer;
}
void GL_APIENTRY DataBufferTestBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage)
{
    ++g_DataBufferTestDriver.bufferDataCalls;
    // A null pointer makes glBufferData reserve storage without filling it. This flag tells that
    // apart from an allocation that brings its contents along.
    g_DataBufferTestDriver.bufferDataHadData = data != nullptr;
    g_DataBufferTestDriver.lastBufferDataTarget = target;
    g_DataBufferTestDriver.bufferData(target, size, data, usage);
}
void GL_APIENTRY DataBufferTestBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data)
{
    ++g_DataBufferTestDriver.bufferSubDataCalls;
    g_DataBufferTestDriver.lastSubDataOffset = offset;
    g_DataBufferTestDriver.lastSubDataSize = size;
    g_DataBufferTestDriver.lastSubDataTarget = target;
    g_DataBufferTestDriver.bufferSubData(target, offset, size, data);
}
void* GL_APIENTRY DataBufferTestMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    ++g_DataBufferTestDriver.mapCalls;
    return g_DataBufferTestDriver.mapBufferRange(target, offset, length, access);
}

class DataBufferGLESTest : public testing::Test
{
protected:
    // Puts the hooks into the device's own function table. The device must exist first, since the
    // table belongs to it, and whatever its creation called is not counted.
    void SetUp() override
    {
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
        GLApi& api = device->Api();
        // The reset clears the saved pointers too, so it has to come before they are filled.
        g_DataBufferTestDriver = DataBufferTestDriver{};
        g_DataBufferTestDriver.clientWaitSync = api.glClientWaitSync;
        g_DataBufferTestDriver.bufferData = api.glBufferData;
        g_DataBufferTestDriver.bufferSubData = api.glBufferSubData;
        g_DataBufferTestDriver.mapBufferRange = api.glMapBufferRange;
        // The hooks go in only after the real entries are saved. In the other order each hook
        // would save and call itself without end.
        api.glClientWaitSync = &DataBufferTestClientWaitSync;
        api.glBufferData = &DataBufferTestBufferData;
        api.glBufferSubData = &DataBufferTestBufferSubData;
        api.glMapBufferRange = &DataBufferTestMapBufferRange;
    }
    void TearDown() override
    {
        gles.Destroy();
        device = nullptr;
        // The caps are global and some tests here edit them, so they are reset before the next
        // test reads them.
        ResetGraphicsCaps();
    }
    // Waits until the GPU finished everything so far and the pool saw it.
    void DrainFrames(DataBufferPool& pool)
    {
        // The GPU work is finished before the frames advance, so the fences can already have
        // signalled when the pool looks at them. With holdFences set they would still read as
        // timed out.
        device->FinishCommands();
        pool.AdvanceFrame();
        pool.AdvanceFrame();
    }

    GlesTestContext gles;
    GfxDeviceGLES* device = nullptr;
};
} // namespace

TEST_F(DataBufferGLESTest, AcquireReusesTheSmallestFitNotHalfAgainAsBig)
{
    DataBufferPool& pool = DataBufferPool::Get();
    DataBufferGLES* big = pool.Acquire(1600, kGLBufferDynamicVertex, false);
    DataBufferGLES* small = pool.Acquire(1400, kGLBufferDynamicVertex, false);
    pool.Release(big);
    pool.Release(small);
    // Neither buffer was marked used, so both count as free right after release, with no frame
    // advance between.
    EXPECT_EQ(pool.FreeCount(kGLBufferDynamicVertex), 2u);
    // The limit for 1000 bytes is 1000 x 3 / 2 = 1500, exclusive: 1400 qualifies and 1600 does
    // not. The larger one was released first, so handing out the first buffer freed would fail
    // here.
    DataBufferGLES* taken = pool.Acquire(1000, kGLBufferDynamicVertex, false);
    EXPECT_EQ(taken, small);
    // Another usage never takes it.
    DataBufferGLES* index = pool.Acquire(1000, kGLBufferDynamicIndex, false);
    EXPECT_NE(index, big);
    pool.Release(index);
    pool.Release(taken);

    // Only 1500 free: 1500 is not below 1000 x 3 / 2, so a new buffer comes.
    DataBufferGLES* middle = pool.Acquire(1500, kGLBufferStaticData, false);
    pool.Release(middle);
    DataBufferGLES* fresh = pool.Acquire(1000, kGLBufferStaticData, false);
    EXPECT_NE(fresh, middle);
    // The new buffer has exactly the requested capacity, not a rounded one.
    EXPECT_EQ(fresh->Capacity(), 1000u);
    pool.Release(fresh);
}

TEST_F(DataBufferGLESTest, BufferInFlightWaitsForItsFrameFence)
{
    DataBufferPool& pool = DataBufferPool::Get();
    // The exact pending count expected below only holds if nothing from earlier work is still
    // waiting.
    DrainFrames(pool);
    DataBufferGLES* buffer = pool.Acquire(256, kGLBufferConstant, false);
    std::vector<uint8_t> bytes(256, 7);
    buffer->Upload(0, bytes.size(), bytes.data());
    // Ties the buffer to the current frame. This is what makes the release below leave it pending
    // instead of free at once.
    buffer->MarkUsed();
    g_DataBufferTestDriver.holdFences = true;
    buffer->Release();
    EXPECT_EQ(pool.PendingCount(), 1u);
    // Six frames pass with the fence held, which shows that age alone does not free a buffer.
    for (int frame = 0; frame < 6; ++frame)
        pool.AdvanceFrame();
    // The fence of the using frame has not signalled: still pending, not reused.
    EXPECT_EQ(pool.PendingCount(), 1u);
    DataBufferGLES* other = pool.Acquire(256, kGLBufferConstant, false);
    EXPECT_NE(other, buffer);
    other->Release();

    // The hold has to go before draining, or the hook would keep answering with a timeout on an
    // idle GPU.
    g_DataBufferTestDriver.holdFences = false;
    DrainFrames(pool);
    EXPECT_EQ(pool.PendingCount(), 0u);
    EXPECT_GE(pool.CompletedFrame(), buffer->UsedFrame());
    DataBufferGLES* again = pool.Acquire(256, kGLBufferConstant, false);
    // Both buffers have the same size and usage and are free by now, so either may be handed out.
    EXPECT_TRUE(again == buffer || again == other);
    again->Release();
}

TEST_F(DataBufferGLESTest, IdleFreeBuffersAreTrimmedByAgeAndSize)
{
    DataBufferPool& pool = DataBufferPool::Get();
    DrainFrames(pool);
    // Starting on a frame number ending in 1 makes buffers used there 9 frames old when the
    // counter next reaches a multiple of ten, where the first trim is checked.
    while (pool.CurrentFrame() % 10 != 1)
        pool.AdvanceFrame();
    // The two buffers have different usages so that the free count of each can be read on its own.
    DataBufferGLES* large = pool.Acquire(300000, kGLBufferStaticData, false);
    DataBufferGLES* little = pool.Acquire(600, kGLBufferStaticIndex, false);
    large->MarkUsed();
    little->MarkUsed();
    // The using frame must complete before the release, so that the buffers become free rather
    // than pending.
    device->FinishCommands();
    pool.AdvanceFrame();
    large->Release();
    little->Release();
    // The first trim after 9 idle frames takes the large buffer only.
    while (pool.CurrentFrame() % 10 != 0)
        pool.AdvanceFrame();
    EXPECT_EQ(pool.FreeCount(kGLBufferStaticData), 0u);
    EXPECT_EQ(pool.FreeCount(kGLBufferStaticIndex), 1u);
    // Fifty more frames bring the small buffer to 59 frames since its use, and by then its size no
    // longer keeps it.
    for (int frame = 0; frame < 50; ++frame)
        pool.AdvanceFrame();
    EXPECT_EQ(pool.FreeCount(kGLBufferStaticIndex), 0u);
}

TEST_F(DataBufferGLESTest, FullFirstUploadAllocatesWithTheDataAndLaterOnesUpdate)
{
    DataBufferPool& pool = DataBufferPool::Get();
    DataBufferGLES* buffer = pool.Acquire(64, kGLBufferStaticVertex, false);
    std::vector<uint8_t> bytes(64, 3);
    buffer->Upload(0, 64, bytes.data());
    // Counting began in SetUp, so a single call also shows that Acquire made no glBufferData call
    // of its own.
    EXPECT_EQ(g_DataBufferTestDriver.bufferDataCalls, 1);
    EXPECT_TRUE(g_DataBufferTestDriver.bufferDataHadData);
    EXPECT_EQ(g_DataBufferTestDriver.bufferSubDataCalls, 0);
    // Bytes 32 to 63 end exactly at the capacity. Storage exists by now, so only the contents are
    // updated.
    buffer->Upload(32, 32, bytes.data());
    EXPECT_EQ(g_DataBufferTestDriver.bufferSubDataCalls, 1);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    buffer->Release();

    // Zeroed on request, read back through a map.
    DataBufferGLES* zeroed = pool.Acquire(32, kGLBufferCompute, true);
    const auto* mapped = static_cast<const uint8_t*>(zeroed->Map(0, 32, GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    // The bytes are copied and compared before Unmap, because the pointer is invalid afterwards.
    EXPECT_EQ(std::vector<uint8_t>(mapped, mapped + 32), std::vector<uint8_t>(32, 0));
    zeroed->Unmap();
    zeroed->Release();
}

TEST_F(DataBufferGLESTest, MaliDriversUpdateVertexAndIndexBuffersOnTheirOwnTargets)
{
    ASSERT_TRUE(GetGraphicsCaps().gles.hasCopyBuffer) << "the generic target is copy-write here";
    struct Case
    {
        bool mali;
        int32_t usage;
        GLenum target;
    };
    // Without the workaround vertex and index buffers use the copy-write target. With it they move
    // to their own targets, while a constant buffer stays on copy-write.
    const Case cases[] = {
        {false, kGLBufferStaticVertex, GL_COPY_WRITE_BUFFER}, {false, kGLBufferDynamicIndex, GL_COPY_WRITE_BUFFER},
        {true, kGLBufferStaticVertex, GL_ARRAY_BUFFER},       {true, kGLBufferStreamIndex, GL_ELEMENT_ARRAY_BUFFER},
        {true, kGLBufferConstant, GL_COPY_WRITE_BUFFER},
    };
    DataBufferPool& pool = DataBufferPool::Get();
    std::vector<uint8_t> bytes(64, 5);
    // Kept until the end: a reused buffer would skip its first allocation.
    std::vector<DataBufferGLES*> made;
    for (const Case& c : cases)
    {
        // Set before the buffer is acquired and uploaded, so both steps see the case's setting.
        GetGraphicsCaps().gles.maliWorkarounds = c.mali;
        DataBufferGLES* buffer = pool.Acquire(64, c.usage, false);
        made.push_back(buffer);
        // The full upload goes through glBufferData and the partial one after it through
        // glBufferSubData, so each case checks the target of both calls.
        buffer->Upload(0, 64, bytes.data());
        buffer->Upload(16, 16, bytes.data());
        EXPECT_EQ(g_DataBufferTestDriver.lastBufferDataTarget, c.target) << c.mali << " " << c.usage;
        EXPECT_EQ(g_DataBufferTestDriver.lastSubDataTarget, c.target) << c.mali << " " << c.usage;
        EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    GetGraphicsCaps().gles.maliWorkarounds = false;
    for (DataBufferGLES* buffer : made)
        buffer->Release();
}

TEST_F(DataBufferGLESTest, MappedWritesReachTheBufferWithAndWithoutExplicitFlushes)
{
    for (const bool explicitFlush : {true, false})
    {
        GetGraphicsCaps().gles.hasExplicitFlush = explicitFlush;
        for (const uint32_t usage : {1u, 2u}) // dynamic and stream vertices map
        {
            BufferGLES buffer(GfxBufferDesc{64, kGfxBufferVertex, usage, 0}, nullptr);
            auto* bytes = static_cast<uint8_t*>(buffer.BeginWrite(0, 64, true));
            ASSERT_NE(bytes, nullptr);
            // The values run from 0 to 189 and fit a byte without wrapping, so every position
            // differs and a shifted or lost write shows up.
            for (uint8_t i = 0; i < 64; ++i)
                bytes[i] = static_cast<uint8_t>(i * 3);
            buffer.EndWrite(64);
            EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << explicitFlush;
            // GL refuses to map a buffer that is already mapped, so this read relies on EndWrite
            // having unmapped it.
            const auto* mapped = static_cast<const uint8_t*>(buffer.Data()->Map(0, 64, GL_MAP_READ_BIT));
            ASSERT_NE(mapped, nullptr);
            for (uint8_t i = 0; i < 64; ++i)
                ASSERT_EQ(mapped[i], static_cast<uint8_t>(i * 3)) << explicitFlush << " " << usage;
            buffer.Data()->Unmap();
        }
    }
}

// The per-frame geometry's buffers (dynamic or stream, secondary flag set) are
// written through the CPU copy and one upload of exactly the bytes written at
// the write's offset, never mapped; the same buffers without the flag still
// map, a static one still gives no pointer, and a range outside the buffer is
// refused either way.
TEST_F(DataBufferGLESTest, FlaggedDynamicBuffersTakeOnePlainUploadOfTheBytesWritten)
{
    // One kind of buffer and the write path expected of it. With both plain and maps false,
    // BeginWrite has to return null.
    struct Row
    {
        const char* what;
        uint32_t kind, usage, flag;
        bool plain, maps;
    };
    const Row rows[] = {
        {"dynamic vertices, flagged", kGfxBufferVertex, 1, 1, true, false},
        {"stream vertices, flagged", kGfxBufferVertex, 2, 1, true, false},
        {"dynamic indices, flagged", kGfxBufferIndex, 1, 1, true, false},
        {"stream indices, flagged", kGfxBufferIndex, 2, 1, true, false},
        {"dynamic vertices, not flagged", kGfxBufferVertex, 1, 0, false, true},
        {"stream indices, not flagged", kGfxBufferIndex, 2, 0, false, true},
        {"static vertices, flagged", kGfxBufferVertex, 0, 1, false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        BufferGLES buffer(GfxBufferDesc{64, row.kind, row.usage, row.flag}, nullptr);
        EXPECT_EQ(buffer.TakesPlainUploads(), row.plain);
        // A size of zero does not excuse the offset: 65 lies outside 64 bytes even with nothing to
        // write.
        EXPECT_EQ(buffer.BeginWrite(65, 0, true), nullptr) << "an offset past the end";
        // The offset is inside, but 48 + 32 = 80 passes the end at 64.
        EXPECT_EQ(buffer.BeginWrite(48, 32, true), nullptr) << "a size past the end";
        // The counters run on from row to row, so they are cleared right before the write being
        // measured.
        g_DataBufferTestDriver.mapCalls = 0;
        g_DataBufferTestDriver.bufferSubDataCalls = 0;
        auto* bytes = static_cast<uint8_t*>(buffer.BeginWrite(16, 32, true));
        if (!row.plain && !row.maps)
        {
            EXPECT_EQ(bytes, nullptr);
            // No write was started, so there is none to end.
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        for (uint8_t i = 0; i < 32; ++i)
            bytes[i] = static_cast<uint8_t>(100 + i);
        // Only 20 of the 32 requested bytes are declared written, so a plain upload must cover 20
        // bytes at offset 16, not the whole range.
        buffer.EndWrite(20);
        // Checked before the read-back below, whose own Map would pass through the same hook and
        // raise the count.
        EXPECT_EQ(g_DataBufferTestDriver.mapCalls, row.maps ? 1 : 0);
        EXPECT_EQ(g_DataBufferTestDriver.bufferSubDataCalls, row.plain ? 1 : 0);
        if (row.plain)
        {
            EXPECT_EQ(g_DataBufferTestDriver.lastSubDataOffset, 16);
            EXPECT_EQ(g_DataBufferTestDriver.lastSubDataSize, 20);
        }
        EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const auto* stored = static_cast<const uint8_t*>(buffer.Data()->Map(0, 64, GL_MAP_READ_BIT));
        ASSERT_NE(stored, nullptr);
        // Only bytes 16 to 35 are compared; the 12 after them were never declared written, so
        // nothing is expected of them.
        for (uint8_t i = 0; i < 20; ++i)
            ASSERT_EQ(stored[16 + i], static_cast<uint8_t>(100 + i)) << int(i);
        buffer.Data()->Unmap();
    }
}
