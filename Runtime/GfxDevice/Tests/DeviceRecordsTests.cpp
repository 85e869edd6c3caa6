/*
 * These tests cover the records kept around a device: render targets and surfaces, frame
 * statistics, the vertex declaration cache, the dynamic vertex buffer instance, the texture id
 * map, the buffer list and the call log itself. Most work on a RecordingGfxDevice and compare its
 * state or logged slots with fixed values. The cache tests derive from VertexDeclarationCache to
 * count creations and destructions. Where threads race, they are held at a shared flag, released
 * together and joined before the results are compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/RenderTargets.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Counts creations; the declaration is the layout's first byte plus one.
class RecordsTestCache : public VertexDeclarationCache
{
public:
    // Creation and destruction can be reached from several threads in the racing tests, hence the
    // atomic counters.
    std::atomic<int32_t> created{0};
    std::atomic<int32_t> destroyed{0};
    bool returnNull = false;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout&) override
    {
        ++created;
        // Widen the window in which a second thread can miss too.
        std::this_thread::yield();
        // The handle is really a heap integer, so two live declarations cannot share an address
        // and can be compared by pointer. The creation is counted even when null is returned.
        return returnNull ? nullptr : reinterpret_cast<VertexDeclaration*>(new int32_t(created.load()));
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override
    {
        ++destroyed;
        // The cast has to mirror the one in CreateVertexDeclaration, because the object behind the
        // handle is an int32_t. Deleting null is harmless.
        delete reinterpret_cast<int32_t*>(declaration);
    }
};

// Builds layouts that differ in one format byte only, so each test picks a cache key by number:
// equal arguments give equal layouts, and 0 and 1 give two distinct ones.
VertexChannelLayout RecordsTestLayout(uint8_t texCoord2Format)
{
    // The braces zero the channels that are not set below, so no indeterminate bytes can make two
    // equal layouts differ.
    VertexChannelLayout layout{};
    layout.channels[kChannelPosition] = {0, 0, 0, 3};
    layout.channels[kChannelTexCoord2] = {0, 12, texCoord2Format, 2};
    return layout;
}
} // namespace

TEST(RenderTargetsTest, RejectedSetupsKeepThePreviousTargets)
{
    RecordingGfxDevice device;
    RenderSurfaceBase* color = device.CreateRenderColorSurface(11, 64, 32, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(11, 64, 32, 1, 1, 2, 0, 0);
    RenderTargetSetup good;
    good.color[0] = color;
    good.colorCount = 1;
    good.depth = depth;
    // Mip 2 and face 3 serve as markers. The rejected setups below ask for mip 7, so still reading
    // 2 afterwards shows that nothing of them was applied.
    good.mipLevel = 2;
    good.cubemapFace = 3;
    ASSERT_TRUE(SetRenderTargets(device, good));
    EXPECT_EQ(device.GetActiveCubemapFace(), 3);
    EXPECT_EQ(device.GetActiveTargetWidth(), 64);

    struct Case
    {
        RenderTargetSetup setup;
        const char* message;
    };
    Case depthAsColor{good, "SetRenderTargets: Cannot set a depth surface as a color render target"};
    depthAsColor.setup.color[0] = depth;
    Case colorAsDepth{good, "SetRenderTargets: Cannot set a color surface as a depth render target"};
    colorAsDepth.setup.colorCount = 0;
    colorAsDepth.setup.color[0] = depth; // not checked with a count of 0
    colorAsDepth.setup.depth = color;
    // Elements of a braced list are const, so each case is taken by value to let its mip level be
    // changed.
    for (Case c : {depthAsColor, colorAsDepth})
    {
        ScopedLogCapture log;
        c.setup.mipLevel = 7;
        EXPECT_FALSE(SetRenderTargets(device, c.setup));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], c.message);
        EXPECT_EQ(device.GetActiveMipLevel(), 2);
        RenderSurfaceBase* colors[8] = {};
        RenderSurfaceBase* activeDepth = nullptr;
        // One colour target and both original pointers have to come back, even after the case
        // whose own colour count was 0.
        EXPECT_EQ(device.GetActiveRenderTargets(colors, &activeDepth), 1);
        EXPECT_EQ(colors[0], color);
        EXPECT_EQ(activeDepth, depth);
    }
    device.DestroyRenderSurface(color);
    device.DestroyRenderSurface(depth);
    // DestroyRenderSurface takes the pointer by reference and nulls it, which guards the caller
    // against using a destroyed surface.
    EXPECT_EQ(color, nullptr);
}

TEST(RenderSurfaceTest, BackBufferSurvivesDestroyAndFailedObjectsAreFlagged)
{
    RecordingGfxDevice device;
    // Colour records are made 24 bytes longer than the base struct before the first one is
    // created, so the steps below work on a surface with data past the common fields.
    device.m_ColorRecordSize = sizeof(RenderSurfaceBase) + 24;
    RenderSurfaceBase* color = device.CreateRenderColorSurface(12, 8, 8, 1, 1, 2, 0, 0);
    device.StoreBackBufferSurfaces(color, nullptr);
    RenderSurfaceBase* backBuffer = device.GetBackBufferColorSurface();
    ASSERT_NE(backBuffer, nullptr);
    EXPECT_TRUE(backBuffer->backBuffer);
    EXPECT_EQ(backBuffer->textureID, 12);
    // Destroying a back buffer surface is ignored: the pointer is not nulled, as it would be for
    // an ordinary surface, and no destroy call is logged.
    device.DestroyRenderSurface(backBuffer);
    EXPECT_EQ(backBuffer, device.GetBackBufferColorSurface());
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_DestroySurfaceObject), 0u);

    RenderSurfaceBase* clone = CloneRenderSurface(device, 99, *color);
    EXPECT_EQ(clone->textureID, 99);
    EXPECT_EQ(clone->width, 8);
    const auto init = device.CallsOf(RecordingGfxDevice::kSlot_InitSurfaceFromExisting);
    ASSERT_EQ(init.size(), 1u);
    // The logged argument is 12, the texture id of the source surface, whereas the clone itself
    // carries 99.
    EXPECT_EQ(init[0].arguments[1], "12");

    // From here on the back end refuses to create surface objects. The caller still gets a surface
    // record, marked by a flag, and still has to destroy it.
    device.m_SurfaceObjectsSucceed = false;
    RenderSurfaceBase* failed = device.CreateRenderDepthSurface(13, 8, 8, 1, 1, 2, 0, 0);
    EXPECT_EQ(failed->flags & kSurfaceNoTextureBacking, kSurfaceNoTextureBacking);
    // Here s is a copy of each pointer, so the nulling done by DestroyRenderSurface does not reach
    // color, clone or failed; none of them may be used after the loop.
    for (RenderSurfaceBase* s : {color, clone, failed})
        device.DestroyRenderSurface(s);
}

TEST(FrameStatsTest, ScreenParamsResetAndSave)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.GetScreenBytes(), 49152);
    // A size of -1 counts as 4 bytes per pixel, which gives 100 * 50 * 12 = 60000. The next call
    // mixes given and defaulted sizes: 2 + 4 + 8 = 14 bytes, or 70000 in all.
    stats.SetScreenParams(100, 50, -1, -1, -1);
    EXPECT_EQ(stats.GetScreenBytes(), 100 * 50 * (4 + 4 + 4));
    stats.SetScreenParams(100, 50, 2, -1, 8);
    EXPECT_EQ(stats.GetScreenBytes(), 100 * 50 * (2 + 4 + 8));

    RecordingGfxDevice device;
    device.GetFrameStats().SetScreenParams(10, 20, 1, 1, 1);
    device.CountSetPassCall();
    device.SaveFrameStats();
    // A reset clears the counters but keeps the screen parameters, so 10 * 20 * 3 = 600 bytes are
    // still reported. Restoring then brings back the single set-pass call saved beforehand.
    device.ResetFrameStats();
    EXPECT_EQ(device.GetFrameStats().GetCounters().setPassCalls, 0);
    EXPECT_EQ(device.GetFrameStats().GetScreenBytes(), 600);
    device.RestoreFrameStats();
    EXPECT_EQ(device.GetFrameStats().GetCounters().setPassCalls, 1);
}

TEST(VertexDeclarationCacheTest, CreatesOncePublishesAndClears)
{
    RecordsTestCache cache;
    VertexDeclaration* first = cache.GetVertexDeclaration(RecordsTestLayout(0));
    EXPECT_EQ(cache.GetVertexDeclaration(RecordsTestLayout(0)), first);
    VertexDeclaration* other = cache.GetVertexDeclaration(RecordsTestLayout(1));
    EXPECT_NE(other, first);
    // Three lookups have been made, but the second repeated the first layout, so two creations are
    // expected.
    EXPECT_EQ(cache.created, 2);
    cache.PublishPending();
    EXPECT_EQ(cache.PublishedCount(), 2u);
    EXPECT_EQ(cache.GetVertexDeclaration(RecordsTestLayout(0)), first);
    cache.GetVertexDeclaration(RecordsTestLayout(2)); // still pending at Clear
    cache.Clear();
    // Clear has to destroy the two published declarations and the pending one, 3 together.
    EXPECT_EQ(cache.destroyed, 3);
    EXPECT_EQ(cache.PublishedCount(), 0u);
    cache.GetVertexDeclaration(RecordsTestLayout(0));
    // The cleared cache no longer knows layout 0, so looking it up again is the fourth creation.
    EXPECT_EQ(cache.created, 4);
    // Clearing by hand matters because destruction goes through a virtual method: once the derived
    // part is gone, a base destructor could no longer reach the override that frees the integers.
    cache.Clear();

    RecordsTestCache nulls;
    nulls.returnNull = true;
    EXPECT_EQ(nulls.GetVertexDeclaration(RecordsTestLayout(0)), nullptr);
    EXPECT_EQ(nulls.GetVertexDeclaration(RecordsTestLayout(0)), nullptr);
    // A null result is remembered like any other, so the second lookup does not try to create
    // again.
    EXPECT_EQ(nulls.created, 1);
}

TEST(VertexDeclarationCacheTest, RacingMissesCreateOnce)
{
    // Only the first lookup of a layout can race to create it, so each round starts with an empty
    // cache, and repeating gives the threads more chances to collide.
    for (int32_t round = 0; round < 20; ++round)
    {
        RecordsTestCache cache;
        // Threads spin on this flag until all eight have been started, which makes their lookups
        // overlap instead of running one after another.
        std::atomic<bool> go{false};
        std::vector<VertexDeclaration*> results(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < results.size(); ++t)
            threads.emplace_back(
                [&, t]
                {
                    while (!go.load())
                        std::this_thread::yield();
                    // Each thread writes its own element and the vector is not resized meanwhile,
                    // so no lock is needed; the joins make the writes visible to the checks.
                    results[t] = cache.GetVertexDeclaration(RecordsTestLayout(3));
                });
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(cache.created, 1);
        for (VertexDeclaration* result : results)
            EXPECT_EQ(result, results[0]);
        cache.Clear();
    }
}

namespace
{
// While it creates a declaration (its lock held), asks for a published layout
// from another thread: that lookup must not wait for the lock.
class RecordsTestLockProbeCache : public RecordsTestCache
{
public:
    bool probeFinishedUnderLock = false;
    VertexDeclaration* probeResult = nullptr;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override
    {
        // Only format 5 triggers the probe, so layout 0 can be created and published first without
        // starting one.
        if (layout.channels[kChannelTexCoord2].format == 5)
        {
            std::future<VertexDeclaration*> probe =
                std::async(std::launch::async, [this] { return GetVertexDeclaration(RecordsTestLayout(0)); });
            // A lookup that took the lock could only finish after this returns;
            // the bound keeps such a fault from hanging the run.
            probeFinishedUnderLock = probe.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
            // A future from std::async blocks in its destructor until the task ends. If a late
            // probe were left in the local variable, this method would wait for a lookup that is
            // itself waiting for the lock, so it is moved to a member that outlives the call.
            if (probeFinishedUnderLock)
                probeResult = probe.get();
            else
                m_LateProbe = std::move(probe);
        }
        return RecordsTestCache::CreateVertexDeclaration(layout);
    }

public:
    // Holds a probe that missed the time limit; the test waits on it after the creation has
    // returned and the lock is free.
    std::future<VertexDeclaration*> m_LateProbe;
};
} // namespace

TEST(VertexDeclarationCacheTest, PublishedHitsDoNotWaitForACreation)
{
    RecordsTestLockProbeCache cache;
    VertexDeclaration* published = cache.GetVertexDeclaration(RecordsTestLayout(0));
    // Layout 0 has to be published before the probe asks for it, since the promise under test
    // covers published entries, not pending ones.
    cache.PublishPending();
    cache.GetVertexDeclaration(RecordsTestLayout(5));
    if (cache.m_LateProbe.valid())
        cache.m_LateProbe.wait();
    EXPECT_TRUE(cache.probeFinishedUnderLock);
    EXPECT_EQ(cache.probeResult, published);
    // Layouts 0 and 5 make two creations; a third would mean that the probe had missed the
    // published entry.
    EXPECT_EQ(cache.created, 2);
    cache.Clear();
}

TEST(DynamicVBOInstanceTest, RacingThreadsCreateItOnce)
{
    for (int32_t round = 0; round < 20; ++round)
    {
        RecordingGfxDevice device;
        std::atomic<bool> go{false};
        std::vector<DynamicVBO*> results(6);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < results.size(); ++t)
            threads.emplace_back(
                [&, t]
                {
                    while (!go.load())
                        std::this_thread::yield();
                    results[t] = &GfxDevice::DynamicVBOInstance(device);
                });
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        // Six threads ask for the instance of one fresh device, yet slot 227 may be logged just
        // once, and all of them must receive the same object.
        EXPECT_EQ(device.CountOf(227), 1u);
        for (DynamicVBO* result : results)
            EXPECT_EQ(result, results[0]);
    }
}

TEST(TextureIdMapTest, RegisterReplaceUnregisterAndSharedReaders)
{
    // The map is static state shared by the whole process, so the test creates it here and
    // destroys it at the end.
    TextureIdMap::Create();
    RecordingGfxDevice device;
    const int32_t id = device.CreateTextureID();
    EXPECT_EQ(device.CreateTextureID(), id + 1);
    int32_t a = 0, b = 0;
    device.RegisterNativeTexture(id, &a, 2);
    // Registering an id again replaces its pointer instead of adding an entry: the count stays 1
    // and the query finds b.
    device.RegisterNativeTexture(id, &b, 2);
    EXPECT_EQ(TextureIdMap::Count(), 1u);
    EXPECT_EQ(TextureIdMap::Query(id), &b);
    // The id -1 is not stored, so looking it up gives null.
    TextureIdMap::Register(-1, &a);
    EXPECT_EQ(TextureIdMap::Query(-1), nullptr);

    std::atomic<int32_t> hits{0};
    std::vector<std::thread> readers;
    for (int32_t t = 0; t < 4; ++t)
        readers.emplace_back(
            [&]
            {
                for (int32_t i = 0; i < 1000; ++i)
                    hits += TextureIdMap::Query(id) == &b ? 1 : 0;
            });
    // New ids are added while the four readers look up another one. The expected total of 4 * 1000
    // = 4000 hits leaves no room for a lookup that missed or saw a wrong pointer while the map was
    // changing.
    for (int32_t i = 0; i < 200; ++i)
        TextureIdMap::Register(1000000 + i, &a);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(hits, 4000);
    EXPECT_TRUE(device.UnregisterNativeTexture(id));
    // The entry is already gone, so the second attempt reports false.
    EXPECT_FALSE(device.UnregisterNativeTexture(id));
    TextureIdMap::Destroy();
    EXPECT_EQ(TextureIdMap::Query(1000000), nullptr);
}

TEST(GfxBufferListTest, RegisterMovesToFrontAndIgnoresTheHead)
{
    GfxBufferList first, second;
    GfxBuffer a(GfxBufferDesc{}), b(GfxBufferDesc{});
    first.Register(&a);
    first.Register(&b);
    EXPECT_EQ(first.First(), &b);
    // A buffer is in one list at a time: registering a with the second list takes it out of the
    // first, leaving b there with its next link back at the head.
    second.Register(&a);
    EXPECT_EQ(second.First(), &a);
    EXPECT_EQ(first.First(), &b);
    EXPECT_EQ(b.next, first.Head());
    // Registering the list's own head is ignored; linking it to itself would cut off the buffers
    // behind it.
    first.Register(first.Head());
    EXPECT_EQ(first.First(), &b);
    first.Unregister(&b);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_FALSE(b.IsLinked());
    // The buffers are declared after the lists and so are destroyed before them; the second list
    // is emptied while a still exists.
    second.Clear();
}

TEST(RecordingGfxDeviceTest, LogsEverySlotWithItsArguments)
{
    RecordingGfxDevice device;
    device.SetMaxBufferedFrames(3);
    device.ImmediateTexCoord(4, 1.0f, 2.0f, 3.0f);
    ShaderPropertySheet sheet;
    device.SetShaderPropertiesShared(sheet);
    device.PresentFrameToDisplay(5);
    const auto calls = device.Calls();
    // Four calls on the device are expected to leave at least six records, since some of them log
    // more than one slot. The size is asserted first because the lines below index up to 5.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0].slot, 7);
    EXPECT_EQ(calls[0].arguments, std::vector<std::string>{"3"});
    EXPECT_EQ(calls[1].slot, 146);
    // Whole float arguments are logged without a decimal part, so 1.0f appears as 1.
    EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"4", "1", "2", "3"}));
    EXPECT_EQ(calls[2].slot, 49);
    EXPECT_EQ(calls[3].slot, 48);
    EXPECT_EQ(calls[4].slot, 130);
    EXPECT_EQ(calls[5].slot, 129);
    EXPECT_EQ(device.GetMaxBufferedFrames(), 3);
}
