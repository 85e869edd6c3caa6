/*
 * Runs HLRTManager in two set-ups: without a worker, where a queued command has taken effect by
 * the time the call returns, and with a worker and a two-thread group, where a test flushes before
 * it reads what the worker made. Lights, environments and workspaces go through solves into a
 * solution space's own buffers, and a later Update moves the result to texture or probe memory.
 * State shared with the worker is guarded by a mutex, read after a flush, or written only by
 * Update on the test's own thread. Kit data is released after the manager that was given it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/enlighten/EnlightenData.h"
#include "Platform/enlighten/EnlightenSolver.h"
#include "Platform/enlighten/EnlightenUpdateManager.h"
#include "Platform/enlighten/GeoKit.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/VeltoGPUTexture.h"
#include "Runtime/GI/Enlighten/VeltoGPUTextureUpdater.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"

namespace
{
// Different arguments give different ids, so one small number is enough to name a system, a light
// or a probe set.
Enlighten::GeoGuid IdOf(uint8_t first)
{
    Enlighten::GeoGuid id;
    id.bytes[0] = first;
    return id;
}

// Kit data of one small system: four input points and a 4 × 4 core.
struct SystemData
{
    // Both parts get the same id, and the tests look the system up by the number given here.
    explicit SystemData(uint8_t first)
        : workspace(Enlighten::CreateInputWorkspace(IdOf(first), 4))
        , core(Enlighten::CreateRadSystemCore(IdOf(first), 4, 4))
    {
    }
    // Runs when the test body ends, after its explicit manager Release, so on the normal path the
    // kit data outlives the manager.
    ~SystemData()
    {
        Enlighten::ReleaseInputWorkspace(workspace);
        Enlighten::ReleaseRadSystemCore(core);
    }
    Enlighten::InputWorkspace* workspace;
    Enlighten::RadSystemCore* core;
};

class GIUpdateManagerTest : public ::testing::Test
{
protected:
    // Runs before each test of the fixture, on the thread that then creates the manager and the
    // kit objects.
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};
} // namespace

TEST_F(GIUpdateManagerTest, RecordedCallsAndCommandsForRemovedSystems)
{
    // With both options on, no flush is needed below: an add or a remove shows in the very next
    // HasSystem, and the calls are kept for GetRecording.
    const Enlighten::UpdateManagerOptions options{true, true};
    HLRTManager* manager = HLRTManager::Create(BuildUpdateManagerProperties(22, 0, nullptr), &options);
    ASSERT_NE(manager, nullptr);
    // The first argument decides the output format (22 gives 5, 4 gives 6); the second comes back
    // as the solve type.
    EXPECT_EQ(manager->GetProperties().m_IrradianceOutputFormat, 5);
    EXPECT_EQ(manager->GetProperties().m_SolveType, 0);
    EXPECT_EQ(BuildUpdateManagerProperties(4, 1, nullptr).m_IrradianceOutputFormat, 6);
    EXPECT_EQ(BuildUpdateManagerProperties(4, 1, nullptr).m_SolveType, 1);

    SystemData data(7);
    Enlighten::BaseSystem* system = manager->AllocateSystem(data.workspace, nullptr, 1);
    // The manager hands out its own subclass, which the atlas test relies on when it casts without
    // a check.
    ASSERT_NE(dynamic_cast<AtlasedSystem*>(system), nullptr);
    EXPECT_TRUE(manager->EnqueueAddSystem(system));
    EXPECT_TRUE(manager->HasSystem(IdOf(7)));
    manager->EnqueueRemoveSystem({IdOf(7), 0});
    EXPECT_FALSE(manager->HasSystem(IdOf(7)));
    // A command for the removed system finds nothing.
    EXPECT_FALSE(manager->WithSystem(IdOf(7), [](Enlighten::BaseSystem&) { FAIL(); }));
    manager->EnqueueWorkerCommand(-1);

    const std::string id = Enlighten::GeoIdToString(IdOf(7));
    // The list keeps call order and includes plain queries such as HasSystem. WithSystem leaves no
    // entry, so recording it too would break this comparison.
    EXPECT_EQ(manager->GetRecording(),
              std::vector<std::string>({"AllocateSystem", "AddSystem " + id, "HasSystem " + id, "RemoveSystem " + id,
                                        "HasSystem " + id, "WorkerCommand -1"}));
    manager->Release();
}

TEST_F(GIUpdateManagerTest, WorkerRunsCommandsInOrderOffTheMainThread)
{
    // Must exist before Create, because the set-up line checked below is logged during that call.
    ScopedLogCapture log;
    HLRTThreadGroup* group = HLRTThreadGroup::CreateThreadGroup(2);
    // The test does not start the group itself; the log line shows that Create has done so.
    HLRTManager* manager = HLRTManager::Create(BuildUpdateManagerProperties(22, 0, group), nullptr);
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->IsWorkerRunning());
    EXPECT_NE(log.ConsoleText().find("Setting up 2 worker threads for Enlighten.\n"), std::string::npos);

    // Guards the two vectors, which the worker fills while this thread goes on queueing.
    std::mutex mutex;
    std::vector<int32_t> order;
    std::vector<ThreadId> threads;
    for (int32_t i = 0; i < 50; ++i)
    {
        // The index is captured by value because the loop may move on before the command runs. The
        // rest is captured by reference, which holds because FlushCommand returns before those
        // locals go out of scope.
        manager->EnqueueCommand(
            [&, i]
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
                threads.push_back(CurrentThreadId());
            });
    }
    SystemData data(9);
    manager->EnqueueAddSystem(manager->AllocateSystem(data.workspace, nullptr, 1));
    // Resolution 2 takes 2 × 2 texels × 6 faces × 4 floats = 96 values. The first is 0.5 and the
    // language sets the others to zero.
    const float environment[2 * 2 * 6 * 4] = {0.5f};
    manager->EnqueueUpdateEnvironment({IdOf(0), 2, environment});
    // Waits for the queued work, so the checks below see all 50 entries, the added system and the
    // environment.
    manager->FlushCommand();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(order.size(), 50u);
        for (int32_t i = 0; i < 50; ++i)
            EXPECT_EQ(order[static_cast<size_t>(i)], i);
        for (ThreadId thread : threads)
            EXPECT_NE(thread, CurrentThreadId());
    }
    EXPECT_TRUE(manager->HasSystem(IdOf(9)));
    int32_t resolution = 0;
    const std::vector<float> received = manager->GetEnvironment(resolution);
    EXPECT_EQ(resolution, 2);
    ASSERT_EQ(received.size(), 96u);
    EXPECT_EQ(received[0], 0.5f);

    // Releasing stops the worker and the thread group, and frees the
    // systems still held.
    manager->Release();
}

TEST_F(GIUpdateManagerTest, AtlasedSystemsCommitOutputsAndGiveBackTheirReferences)
{
    // With the first option alone, commands and solves still run inline; this test has no use for
    // the recording.
    const Enlighten::UpdateManagerOptions options{true, false};
    HLRTManager* manager = HLRTManager::Create(BuildUpdateManagerProperties(22, 0, nullptr), &options);
    SystemData data(3);
    auto* system = static_cast<AtlasedSystem*>(manager->AllocateSystem(data.workspace, nullptr, 1));
    AtlasTextureSet* set = CreateAtlasTextureSet();
    // Two references are taken: one that the system gives back when it is removed, and one that
    // the test drops at the end.
    AddAtlasTextureReference(*set);
    AddAtlasTextureReference(*set);
    system->atlas = set;

    // The second output stays null, which is why valid[1] is still false at the end although both
    // upload flags get set.
    Enlighten::IGpuTexture* outputs[2] = {nullptr, nullptr};
    uint8_t pixels[64] = {};
    // 16 is the byte length of a row, 4 texels of 4 bytes, so the 4 × 4 image fills the 64 bytes
    // exactly.
    outputs[0] = VeltoGPUTexture::Create(VeltoGPUTextureUpdater::Create(11, 16, 4, 4, pixels, 1, 0));
    Enlighten::SolutionSpace* space = manager->AllocateSystemSolutionSpace(data.core, outputs, 11);
    ASSERT_NE(space, nullptr);
    // Attached before the system is added, so that the first Update already solves this space.
    system->GetSolutionSpaces().push_back(space);
    manager->EnqueueAddSystem(system);

    // The first update's hook finds nothing; its solve (inline in
    // immediate mode) finishes an output that the next hook commits.
    manager->Update();
    EXPECT_FALSE(set->uploadPending[0]);
    EXPECT_TRUE(space->HasNewOutput());
    manager->Update();
    EXPECT_TRUE(set->uploadPending[0]);
    EXPECT_TRUE(set->uploadPending[1]);
    EXPECT_TRUE(set->valid[0]);
    EXPECT_FALSE(set->valid[1]);

    manager->EnqueueRemoveSystem({IdOf(3), 0});
    EXPECT_EQ(set->referenceCount.load(), 1);
    Enlighten::SolutionSpace* spaces[] = {space};
    // The space owns its output textures.
    manager->ReleaseSolutionSpaces(spaces, 1);
    // The last reference goes first, then the textures, then the set that held them.
    ReleaseAtlasTextureReference(*set);
    ReleaseAtlasTextures(*set);
    FreeAtlasTextureSet(set);
    manager->Release();
}

TEST_F(GIUpdateManagerTest, SolvesRunOnTheWorkerAcrossTheEnlightenWorkers)
{
    HLRTThreadGroup* group = HLRTThreadGroup::CreateThreadGroup(2);
    HLRTManager* manager = HLRTManager::Create(BuildUpdateManagerProperties(4, 0, group), nullptr);
    ASSERT_NE(manager, nullptr);
    // 600 points facing up, each the point of one texel of a 30 × 20 output.
    const uint32_t points = 600;
    Enlighten::InputWorkspace* workspace = Enlighten::CreateInputWorkspace(IdOf(5), points);
    Enlighten::RadSystemCore* core = Enlighten::CreateRadSystemCore(IdOf(5), 30, 20);
    for (uint32_t p = 0; p < points; ++p)
    {
        // Normals are packed as three floats per point with y at offset 1, so point 2 writes
        // element 7.
        workspace->normals[p * 3 + 1] = 1.0f;
        core->texelPoint[p] = p;
    }
    std::vector<uint8_t> pixels(points * 4, 0);
    Enlighten::IGpuTexture* outputs[2] = {
        VeltoGPUTexture::Create(VeltoGPUTextureUpdater::Create(3, 30 * 4, 30, 20, pixels.data(), 1, 0)), nullptr};
    Enlighten::BaseSystem* system = manager->AllocateSystem(workspace, nullptr, 1);
    Enlighten::SolutionSpace* space = manager->AllocateSystemSolutionSpace(core, outputs, 6);
    system->GetSolutionSpaces().push_back(space);
    manager->EnqueueAddSystem(system);
    // A uniform environment lets one expected pixel value serve all 600 texels.
    std::vector<float> environment(size_t(4 * 6 * 4), 0.5f);
    manager->EnqueueUpdateEnvironment({IdOf(0), 2, environment.data()});

    manager->Update();
    // Without this wait the solve could still be running when HasNewOutput is read.
    manager->FlushCommand();
    EXPECT_TRUE(space->HasNewOutput());
    // The worker solved into the space's own buffers; the texture memory is
    // written only by the next update, on this thread.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), uint8_t(0)), std::ptrdiff_t(pixels.size()));
    // Moves the finished output into pixels. It can also queue further work, hence the flush after
    // it.
    manager->Update();
    manager->FlushCommand();
    // 0.5 in RGBM with a range of 5: multiplier ceil(0.1 × 255) = 26, then
    // 0.5 / (26 / 255 × 5) of 255.
    for (uint32_t p = 0; p < points; ++p)
    {
        // 26 / 255 × 5 is about 0.5098, and 0.5 / 0.5098 is about 0.9808, which scales to 250.1
        // and is stored as 250. The multiplier sits in the fourth byte.
        ASSERT_EQ(pixels[p * 4 + 3], 26) << p;
        ASSERT_EQ(pixels[p * 4 + 0], 250) << p;
    }
    // The space (which owns its output texture) is the caller's to give back.
    Enlighten::SolutionSpace* spaces[] = {space};
    manager->ReleaseSolutionSpaces(spaces, 1);
    // Lets the worker finish with the space before the manager, and then the kit data, are
    // released.
    manager->FlushCommand();
    manager->Release();
    Enlighten::ReleaseInputWorkspace(workspace);
    Enlighten::ReleaseRadSystemCore(core);
}

TEST_F(GIUpdateManagerTest, LightsAndProbesSolvedOnTheWorkerReachTheOutputsOnlyInUpdate)
{
    HLRTThreadGroup* group = HLRTThreadGroup::CreateThreadGroup(2);
    HLRTManager* manager = HLRTManager::Create(BuildUpdateManagerProperties(4, 0, group), nullptr);
    ASSERT_NE(manager, nullptr);
    // 64 points of a floor facing up, one texel each of an 8 × 8 output,
    // and two probes above it.
    const uint32_t points = 64;
    Enlighten::InputWorkspace* workspace = Enlighten::CreateInputWorkspace(IdOf(6), points);
    Enlighten::RadSystemCore* core = Enlighten::CreateRadSystemCore(IdOf(6), 8, 8);
    for (uint32_t p = 0; p < points; ++p)
    {
        // An 8 × 8 grid in x and z with spacing 1: point 13 lies at x = 5, z = 1.
        workspace->positions[p * 3 + 0] = float(p % 8);
        workspace->positions[p * 3 + 2] = float(p / 8);
        workspace->normals[p * 3 + 1] = 1.0f;
        core->texelPoint[p] = p;
    }
    std::vector<uint8_t> pixels(points * 4, 0);
    Enlighten::IGpuTexture* outputs[2] = {
        VeltoGPUTexture::Create(VeltoGPUTextureUpdater::Create(3, 8 * 4, 8, 8, pixels.data(), 1, 0)), nullptr};
    Enlighten::BaseSystem* system = manager->AllocateSystem(workspace, nullptr, 1);
    Enlighten::SolutionSpace* space = manager->AllocateSystemSolutionSpace(core, outputs, 6);
    system->GetSolutionSpaces().push_back(space);
    manager->EnqueueAddSystem(system);
    Enlighten::RadProbeSetCore* probeCore = Enlighten::CreateRadProbeSetCore(IdOf(7), 2);
    probeCore->skyVisibility[0] = probeCore->skyVisibility[1] = 1.0f;
    // Four floats per probe, the first three its place: (2, 1, 2) and (5, 1, 5), both within the
    // floor's 0 to 7 extent.
    const float positions[8] = {2, 1, 2, 1, 5, 1, 5, 1};
    // Update writes into this buffer, so it must keep its address while the probe set is in use.
    // Its size is passed on in bytes, hence the factor of 4.
    std::vector<float> probeOutput(2 * Enlighten::kProbeFloats, 0.0f);
    Enlighten::BaseProbeSet* probes =
        manager->AllocateProbeSet(probeCore, 0, positions, 9, probeOutput.data(), int64_t(probeOutput.size() * 4));
    ASSERT_NE(probes, nullptr);
    manager->EnqueueAddProbeSet(probes);

    Enlighten::LightRecord sun;
    sun.guid = IdOf(8);
    sun.kind = Enlighten::kLightKindDirectional;
    // Pointing straight down, the light meets the upward normals head on, so the full red of 1.0
    // is expected in pixels and probes.
    sun.direction[1] = -1.0f;
    sun.direction[2] = 0.0f;
    sun.colour[0] = 1.0f;
    manager->EnqueueUpdateLight(sun);
    const float up[3] = {0.0f, 1.0f, 0.0f};
    // Updates while solves run: this thread reads the outputs between
    // them, which only Update writes.
    auto settle = [&]
    {
        // Summing the values gives the reads a use; the callers ignore the result.
        uint32_t seen = 0;
        for (int32_t i = 0; i < 4; ++i)
        {
            manager->Update();
            seen += pixels[0] + uint32_t(probeOutput[0] > 0.0f);
        }
        // This flush ends the solves in flight, the next Update moves their results to the
        // outputs, and the last flush waits for what that Update queued.
        manager->FlushCommand();
        manager->Update();
        manager->FlushCommand();
        return seen;
    };
    settle();
    // Kept to show later that the counter moves on once the light has changed.
    const int32_t counter = manager->GetProbeSetOutputUpdateCounter(IdOf(7));
    EXPECT_GT(counter, 0);
    // Red at 1.0 in RGBM with a range of 5: the multiplier ceil(0.2 × 255) = 51.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(pixels[2], 0);
    // 51 / 255 × 5 is exactly 1.0, so red needs the full 255 while blue stays 0.
    EXPECT_EQ(pixels[3], 51);
    for (int32_t p = 0; p < 2; ++p)
    {
        // A probe's coefficients lie channel by channel: red comes first, blue after two blocks of
        // kProbeCoefficients.
        const float* sh = probeOutput.data() + p * Enlighten::kProbeFloats;
        EXPECT_NEAR(Enlighten::EvaluateProbe(sh, up), 1.0f, 0.05f) << p;
        EXPECT_NEAR(Enlighten::EvaluateProbe(sh + 2 * Enlighten::kProbeCoefficients, up), 0.0f, 1e-6f) << p;
    }

    // The same light turned blue replaces the red one.
    sun.colour[0] = 0.0f;
    // The guid is still IdOf(8), so the manager takes this as a change to the known light; a
    // second light beside it would leave red at 255.
    sun.colour[2] = 1.0f;
    manager->EnqueueUpdateLight(sun);
    settle();
    EXPECT_GT(manager->GetProbeSetOutputUpdateCounter(IdOf(7)), counter);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255);
    EXPECT_NEAR(Enlighten::EvaluateProbe(probeOutput.data() + 2 * Enlighten::kProbeCoefficients, up), 1.0f, 0.05f);

    // The input lighting is copied on the worker behind a running solve:
    // each point's direct light, the blue sun.
    manager->Update();
    // The worker fills this through the address in info. The command copies info but not this
    // local, so the flush has to come before the scope ends.
    Enlighten::InputLightingBuffer* copied = nullptr;
    const Enlighten::CopyInputLightingBufferInfo info{IdOf(6), &copied};
    manager->EnqueueCommand([manager, info] { manager->CopyInputLightingBuffer(info); });
    manager->FlushCommand();
    ASSERT_NE(copied, nullptr);
    float lit[3] = {};
    // Index 63 is the last point; 64, one past the end, is refused with false below.
    EXPECT_TRUE(Enlighten::GetInputWorkspaceLitDebugPoint(workspace, points - 1, copied, lit));
    EXPECT_EQ(lit[0], 0.0f);
    EXPECT_EQ(lit[2], 1.0f);
    EXPECT_FALSE(Enlighten::GetInputWorkspaceLitDebugPoint(workspace, points, copied, lit));
    // The copied buffer is the caller's to free, under its matching tag.
    GEO_FREE(copied, Enlighten::kInputLightingBufferTag);

    Enlighten::SolutionSpace* spaces[] = {space};
    manager->ReleaseSolutionSpaces(spaces, 1);
    manager->FlushCommand();
    manager->Release();
    Enlighten::ReleaseInputWorkspace(workspace);
    Enlighten::ReleaseRadSystemCore(core);
    Enlighten::ReleaseRadProbeSetCore(probeCore);
}
