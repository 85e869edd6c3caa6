// Reflection probes: the per-renderer blend of the frame's probe culling
// data, and the manager's refresh jobs for probes registered by hand (no
// component registers any).
#include "Runtime/lighting/ReflectionProbeManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Mono/IEnlighten.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/QualitySettings.h"

namespace
{
// The test objects need these classes registered: the fixture makes a QualitySettings, and the
// textures CreateProbeTexture makes are cast to RenderTexture.
const TestClassRegistration s_ReflectionClasses(
    []
    {
        QualitySettings::RegisterClass();
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
    });

// Probe boxes are held as a centre and half sizes, while the tests think in corners. Corners (0.5,
// 0, 0) and (5, 5, 5) give centre (2.75, 2.5, 2.5) and extent (2.25, 2.5, 2.5). Each max must be
// at least its min, or the extent turns negative.
ProbeBox BoxFromCorners(const Vector3f& min, const Vector3f& max)
{
    return ProbeBox{Vector3f(0.5f * (min.x + max.x), 0.5f * (min.y + max.y), 0.5f * (min.z + max.z)),
                    Vector3f(0.5f * (max.x - min.x), 0.5f * (max.y - min.y), 0.5f * (max.z - min.z))};
}

// Culling data with a recognisable default blend and the given probe boxes
// (texture IDs 100, 101, ...).
ProbeCullingData MakeProbeData(const std::vector<ProbeBox>& boxes, const std::vector<int32_t>& importance = {},
                               const std::vector<bool>& boxProjection = {})
{
    ProbeCullingData data;
    const float infinity = std::numeric_limits<float>::infinity();
    for (ProbeBlendEntry& entry : data.defaultBlend.entries)
    {
        // The default box is infinite, which lets a test tell a default entry from a probe's entry
        // by its extent as well as by its texture.
        entry.boxExtent = Vector3f(infinity, infinity, infinity);
        // Both default entries carry ID 7, which cannot collide with the probe IDs that start at
        // 100.
        entry.textureID = 7;
    }
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        // Bounds and slots are parallel arrays: bounds[i] is the box of slots[i], so both grow by
        // one in the same pass.
        data.bounds.push_back(boxes[i]);
        ProbeSlot slot;
        slot.textureID = 100 + static_cast<int32_t>(i);
        // The two optional lists may be shorter than the boxes. A probe without an entry gets
        // importance 1 and no box projection, so probes tie on importance unless a test says
        // otherwise.
        slot.importance = i < importance.size() ? importance[i] : 1;
        slot.boxProjection = i < boxProjection.size() && boxProjection[i];
        data.slots.push_back(slot);
    }
    return data;
}

// Blends with no forced probe: the first -1 stands where ForcedSlotIsTheOnlyCandidate passes a
// slot index.
RendererProbeBlend Blend(const ProbeCullingData& data, const ProbeBox& renderer, int32_t usage)
{
    RendererProbeBlend out;
    BlendProbesForRenderer(data, renderer, -1, -1, usage, out);
    return out;
}

// With a volume of 1, the volume a probe shares with this box is also the fraction of the renderer
// it covers, so expected weights can be read straight off the corners.
const ProbeBox kUnitRenderer = BoxFromCorners(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

TEST(ReflectionProbeBlendTest, WithoutProbesEveryRendererGetsTheDefault)
{
    const ProbeCullingData data = MakeProbeData({});
    // The second box is large and off centre, to show that neither the size nor the place of a
    // renderer matters when there are no probes.
    for (const ProbeBox& box : {kUnitRenderer, BoxFromCorners(Vector3f(-100, -5, 3), Vector3f(50, 5, 4))})
    {
        const RendererProbeBlend blend = Blend(data, box, 1);
        EXPECT_EQ(blend.entries[0].textureID, 7);
        EXPECT_EQ(blend.entries[1].textureID, 7);
        // The weight is the share of entry 0. At 0 the whole result comes from entry 1, here the
        // default as well.
        EXPECT_EQ(blend.weight, 0.0f);
    }
}

// One row of the table below: the probes around the unit cube, the usage to blend with, and the
// blend expected from them.
struct WeightCase
{
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    std::vector<ProbeBox> probes;
    int32_t usage;
    // Share of entry 0, from 0 to 1. The probe starting at x = 0.5 covers 0.5 x 1 x 1 of the cube:
    // usage 2 keeps that 0.5 and leaves the rest to the default, while usages 1 and 3 raise it to
    // 1.
    float weight;
    int32_t first;  // texture of entry 0
    int32_t second; // texture of entry 1 (7: the default)
};

// The renderer is the unit cube (volume 1).
const WeightCase kWeightCases[] = {
    {"HalfOverlapBlendsWithTheSkyAtUsage2", {BoxFromCorners(Vector3f(0.5f, 0, 0), Vector3f(5, 5, 5))}, 2, 0.5f, 100, 7},
    {"HalfOverlapIsWholeAtUsage1", {BoxFromCorners(Vector3f(0.5f, 0, 0), Vector3f(5, 5, 5))}, 1, 1.0f, 100, 7},
    {"SimpleUsageIsWhole", {BoxFromCorners(Vector3f(0.5f, 0, 0), Vector3f(5, 5, 5))}, 3, 1.0f, 100, 7},
    {"ProbeMissingTheRendererIsNoCandidate", {BoxFromCorners(Vector3f(2, 2, 2), Vector3f(3, 3, 3))}, 2, 0.0f, 7, 7},
};

class ReflectionProbeWeightTest : public testing::TestWithParam<WeightCase>
{
};

TEST_P(ReflectionProbeWeightTest, GivesTheWeightOfEntryZero)
{
    const WeightCase& c = GetParam();
    const RendererProbeBlend blend = Blend(MakeProbeData(c.probes), kUnitRenderer, c.usage);
    EXPECT_NEAR(blend.weight, c.weight, 1e-5f);
    EXPECT_EQ(blend.entries[0].textureID, c.first);
    EXPECT_EQ(blend.entries[1].textureID, c.second);
}

// The generator names each case after its row instead of its index, so a failure points at the
// row.
INSTANTIATE_TEST_SUITE_P(Lighting, ReflectionProbeWeightTest, testing::ValuesIn(kWeightCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Two probes of equal importance overlapping a 3 x 1 x 1 renderer by volumes
// 2 and 1, neither inside the other: the larger first, weight 2 / 3. A more
// important probe comes first whatever its overlap.
TEST(ReflectionProbeBlendTest, TwoProbesBlendByOverlapAndImportanceOrders)
{
    // The probe at index 0 starts at x = 2 and covers one unit of the renderer's length; the one
    // at index 1 ends at x = 2 and covers two. They meet at x = 2 without overlapping, so their
    // volumes 1 and 2 add up to the renderer's 3.
    const ProbeBox renderer = BoxFromCorners(Vector3f(0, 0, 0), Vector3f(3, 1, 1));
    const std::vector<ProbeBox> probes = {BoxFromCorners(Vector3f(2, -1, -1), Vector3f(6, 2, 2)),
                                          BoxFromCorners(Vector3f(-4, -1, -1), Vector3f(2, 2, 2))};
    RendererProbeBlend blend = Blend(MakeProbeData(probes), renderer, 1);
    // The larger overlap wins although it was added second, so the order of the probes in the data
    // does not decide a tie in importance.
    EXPECT_EQ(blend.entries[0].textureID, 101);
    EXPECT_EQ(blend.entries[1].textureID, 100);
    EXPECT_NEAR(blend.weight, 2.0f / 3.0f, 1e-5f);

    // Importance 5 puts the probe with the smaller overlap first. Its weight stays 1 / 3:
    // importance changes the order, not the share.
    blend = Blend(MakeProbeData(probes, {5, 1}), renderer, 1);
    EXPECT_EQ(blend.entries[0].textureID, 100);
    EXPECT_NEAR(blend.weight, 1.0f / 3.0f, 1e-5f) << "its own overlap over the renderer's volume";
}

// A box-projected probe's box grows to take the renderer in; the default
// entry (infinite, not box-projected) never does.
TEST(ReflectionProbeBlendTest, BoxProjectionGrowsTheEntryBoxByTheRenderer)
{
    // Probe 0..2 and renderer 1..3 join to 0..3 on each axis, that is centre 1.5 and extent 1.5.
    // The checks rebuild the corners from these, 1.5 - 1.5 = 0 and 1.5 + 1.5 = 3.
    const ProbeCullingData data = MakeProbeData({BoxFromCorners(Vector3f(0, 0, 0), Vector3f(2, 2, 2))}, {}, {true});
    const RendererProbeBlend blend = Blend(data, BoxFromCorners(Vector3f(1, 1, 1), Vector3f(3, 3, 3)), 1);
    const ProbeBlendEntry& entry = blend.entries[0];
    EXPECT_NEAR(entry.boxCenter.x - entry.boxExtent.x, 0.0f, 1e-5f);
    EXPECT_NEAR(entry.boxCenter.y + entry.boxExtent.y, 3.0f, 1e-5f);
    EXPECT_NEAR(entry.boxCenter.z + entry.boxExtent.z, 3.0f, 1e-5f);
    EXPECT_EQ(entry.boxProjection, 1.0f);
    // Growing a box goes through its corners, and infinity minus infinity is not a number. The
    // default entry therefore has to come through with its infinite extent and zero centre
    // unchanged.
    EXPECT_TRUE(std::isinf(blend.entries[1].boxExtent.x));
    EXPECT_EQ(blend.entries[1].boxCenter.x, 0.0f);
}

// A renderer's forced probe (its anchor carries one) is the only candidate,
// taken whole.
TEST(ReflectionProbeBlendTest, ForcedSlotIsTheOnlyCandidate)
{
    // The probe at index 0 covers the renderer exactly and would win on overlap; the one at index
    // 1 does not touch it. Forcing slot 1 must still pick texture 101.
    const ProbeCullingData data = MakeProbeData({BoxFromCorners(Vector3f(0, 0, 0), Vector3f(1, 1, 1)),
                                                 BoxFromCorners(Vector3f(10, 10, 10), Vector3f(11, 11, 11))});
    RendererProbeBlend blend;
    BlendProbesForRenderer(data, kUnitRenderer, 1, 3, 2, blend);
    EXPECT_EQ(blend.entries[0].textureID, 101);
    EXPECT_EQ(blend.entries[1].textureID, 7);
    // Usage 2 would normally scale the weight by the overlap, which is zero here. A forced probe
    // skips that and gets 1.
    EXPECT_EQ(blend.weight, 1.0f);
}

// ---- Refresh jobs ----

class RecordingProbeRenderer final : public IReflectionProbeRenderer
{
public:
    void RenderProbe(ReflectionProbe& probe, ProbeRenderData&, uint32_t faceMask) override
    {
        // Bit n of the mask asks for face n: a single-face step gives 1, 2, 4 and so on up to 32,
        // and all six faces together give 63.
        calls.push_back("faces " + std::to_string(faceMask));
        // Asks for a refresh of another probe from inside this one's rendering, which the manager
        // has to refuse.
        if (reenter != nullptr)
            ReflectionProbeManager::Get()->RequestRender(*reenter, kProbeTimeSlicingNone, 0, true);
        // Read while the manager is still inside the call, since the depth is back at 0 once the
        // refresh step is over.
        depthSeen = GetReflectionProbeRenderDepth();
        (void)probe;
    }
    void FilterProbeTexture(ReflectionProbe&, ProbeRenderData&, bool second) override
    {
        calls.push_back(second ? "filter 2" : "filter 1");
    }
    void CopyToTarget(ReflectionProbe&, ProbeRenderData&, int32_t target) override
    {
        calls.push_back("copy");
        lastTarget = target;
    }

    std::vector<std::string> calls;
    // Not owned. Null, the default, means that rendering makes no nested request.
    ReflectionProbe* reenter = nullptr;
    int32_t depthSeen = 0;
    // Texture ID of the latest copy, used to check that a caller's own target reaches the
    // renderer.
    int32_t lastTarget = 0;
};

// Runs the manager without a graphics device: the recorder takes the place of the probe renderer,
// and realtime probes are switched on in the quality settings. Tests register the probes
// themselves, so they can set them up first.
class ReflectionProbeManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        ReflectionProbeManager::Create();
        m_Manager = ReflectionProbeManager::Get();
        // The manager is given a pointer to a fixture member, which outlives it because TearDown
        // destroys the manager before the fixture goes.
        m_Manager->SetRenderer(&m_Renderer);
        m_Quality = NewTestObject<QualitySettings>();
        m_Quality->Reset();
        SetRealtimeProbes(true);
        SetManagerInTable(kQualitySettingsSlot, m_Quality);
        // Probes render without a device here: their textures are objects
        // that are never created on a GPU.
        m_Probe.name = "Probe A";
        m_Probe.mode = kReflectionProbeRealtime;
        m_Probe.resolution = 32;
    }
    void TearDown() override
    {
        // The slot is cleared before the object is destroyed, so that the manager table does not
        // hold a dangling pointer during the rest of the teardown.
        SetManagerInTable(kQualitySettingsSlot, nullptr);
        DestroyObject(m_Quality);
        // Many tests register just one of the two probes, or neither, so unregistering an unknown
        // probe has to be harmless. Both calls must come before Destroy, which ends the manager
        // they go through.
        m_Manager->UnregisterProbe(m_Probe);
        m_Manager->UnregisterProbe(m_Other);
        ReflectionProbeManager::Destroy();
    }
    // Sets every quality level, so the result does not depend on which level is current.
    void SetRealtimeProbes(bool on)
    {
        for (QualitySetting& level : m_Quality->m_QualitySettings)
            level.realtimeReflectionProbes = on;
    }

    ReflectionProbeManager* m_Manager = nullptr;
    RecordingProbeRenderer m_Renderer;
    QualitySettings* m_Quality = nullptr;
    ReflectionProbe m_Probe;
    ReflectionProbe m_Other;
};

// One face per frame, then the filter and the finish: eight frames, the
// eighth reporting the finish.
TEST_F(ReflectionProbeManagerTest, TimeSlicedFaceByFaceRefreshTakesEightFrames)
{
    m_Manager->RegisterProbe(m_Probe);
    m_Manager->UpdateCullingData();
    // Target 0 means that no texture was given: the probe ends up showing one of its own, held in
    // realtimeTexture.
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingIndividualFaces, 0, false);
    EXPECT_TRUE(m_Probe.pending);
    // A second request while one is pending adds nothing.
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingIndividualFaces, 0, false);
    // Six face jobs, one filter job and one finishing job. A repeated request that was not ignored
    // would have made it 16.
    EXPECT_EQ(m_Manager->GetTimeSlicedJobCount(), 8u);
    int32_t frames = 0;
    bool finished = false;
    // ProcessJobs returns true on the call that finishes the refresh. The limit of 20 turns a
    // refresh that never ends into a failed check instead of a hang.
    while (!finished && frames < 20)
    {
        finished = m_Manager->ProcessJobs();
        ++frames;
    }
    EXPECT_EQ(frames, 8);
    // Nine calls come from eight jobs, because one job makes two of them.
    EXPECT_EQ(m_Renderer.calls, (std::vector<std::string>{"faces 1", "faces 2", "faces 4", "faces 8", "faces 16",
                                                          "faces 32", "filter 1", "filter 2", "copy"}));
    EXPECT_FALSE(m_Probe.pending);
    EXPECT_FALSE(m_Probe.refreshing);
    EXPECT_TRUE(m_Probe.textureSet);
    EXPECT_EQ(GetProbeTexture(m_Probe), m_Probe.realtimeTexture);
    EXPECT_NE(m_Probe.realtimeTexture, 0);
    EXPECT_EQ(m_Renderer.depthSeen, 1) << "faces render inside the probe render depth";
    EXPECT_EQ(GetReflectionProbeRenderDepth(), 0);
}

namespace
{
// A GI module that does nothing. It matters just by being present, since that is what makes the
// probe wait.
class IdleGIModule final : public IEnlighten
{
public:
    bool SetRendererEmission(Renderer*, const ColorRGBAf&) override { return false; }
    bool MarkRendererAlbedoDirty(int32_t) override { return false; }
    void LoadSceneGIData(const VeltoScene&) override {}
    void UpdateFromSceneMapping(const core::string&) override {}
    void MarkAllSystemsAlbedoDirty() override {}
};
// Shared by the whole file and not reset by the fixture, so a test that uses it sets it before
// processing jobs.
bool s_GIConverged = false;
bool GIConverged()
{
    return s_GIConverged;
}

struct GIConvergedService final : IRealtimeGIReadyService
{
    bool IsRealtimeGIReady() override { return GIConverged(); }
};
GIConvergedService s_GIConvergedService;
} // namespace

// With a GI module running, a probe of refresh mode 0 waits until the
// module says its systems converged.
TEST_F(ReflectionProbeManagerTest, ProbesOfRefreshModeZeroWaitForTheGIModule)
{
    // Lives on the test's stack while the registry points at it, so it has to be taken out again
    // before the test returns.
    IdleGIModule gi;
    ModuleRegistry::SetEnlighten(&gi);
    m_Manager->RegisterProbe(m_Probe);
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingNone, 0, false);
    s_GIConverged = false;
    m_Manager->ProcessJobs();
    EXPECT_TRUE(m_Renderer.calls.empty()) << "no query: never ready";
    // Registering the service is not enough by itself: it still answers false here, so the queued
    // job goes on waiting.
    RealtimeGIReadyServiceSlot().Register(&s_GIConvergedService);
    m_Manager->ProcessJobs();
    EXPECT_TRUE(m_Renderer.calls.empty());
    s_GIConverged = true;
    // The same request made at the start runs now. The earlier calls kept the job rather than
    // dropping it.
    m_Manager->ProcessJobs();
    EXPECT_FALSE(m_Renderer.calls.empty());
    // The service slot and the module are global and would affect later tests. The checks above
    // are EXPECTs, which do not return early, so these two lines run even after a failure.
    RealtimeGIReadyServiceSlot().Register(nullptr);
    ModuleRegistry::SetEnlighten(nullptr);
}

TEST_F(ReflectionProbeManagerTest, WithRealtimeProbesOffQueuedJobsStay)
{
    SetRealtimeProbes(false);
    m_Manager->RegisterProbe(m_Probe);
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingAllFacesAtOnce, 0, false);
    // All faces at once is one job, followed by the filter and the finish: 3 in place of the 8 of
    // a face-by-face refresh.
    ASSERT_EQ(m_Manager->GetTimeSlicedJobCount(), 3u);
    // Five calls are more than the three queued jobs, so a manager that still ran one per call
    // would have emptied the queue.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(m_Manager->ProcessJobs());
    EXPECT_EQ(m_Manager->GetTimeSlicedJobCount(), 3u);
    EXPECT_TRUE(m_Renderer.calls.empty());
    SetRealtimeProbes(true);
    m_Manager->ProcessJobs();
    // One call takes one time-sliced job, from 3 to 2, which shows that the refresh resumes where
    // it stood.
    EXPECT_EQ(m_Manager->GetTimeSlicedJobCount(), 2u);
}

// A probe whose rendering asks for another refresh is refused with the
// recursion warning; an unregistered probe's request is warned about and
// schedules nothing.
TEST_F(ReflectionProbeManagerTest, RecursiveAndUnregisteredRequestsScheduleNothing)
{
    m_Other.name = "Probe B";
    m_Manager->RegisterProbe(m_Probe);
    // Probe B is registered so that its request is turned down for the recursion and not for being
    // unregistered.
    m_Manager->RegisterProbe(m_Other);
    m_Renderer.reenter = &m_Other;
    ScopedLogCapture log;
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingNone, 0, false);
    EXPECT_EQ(m_Manager->GetImmediateJobCount(), 1u);
    m_Manager->ProcessJobs();
    EXPECT_EQ(log.Count("Reflection Probe 'Probe B' cannot schedule a refresh at this point. Recursive rendering "
                        "has been detected."),
              1u);
    // Probe A's job has run and Probe B's was never queued; had it been, it would still be counted
    // here or have been drawn.
    EXPECT_EQ(m_Manager->GetImmediateJobCount(), 0u);

    ReflectionProbe stray;
    m_Manager->RequestRender(stray, kProbeTimeSlicingNone, 0, false);
    EXPECT_EQ(log.Count("Attempting to update a disabled Reflection Probe. Action will be ignored."), 1u);
    EXPECT_EQ(m_Manager->GetImmediateJobCount(), 0u);
}

// A probe unregistered with refreshes queued (its component went away, and
// the probe with it) leaves no job behind that would run on it later.
TEST_F(ReflectionProbeManagerTest, UnregisteringDropsTheProbesQueuedJobs)
{
    // Allocated on the heap so that it can be deleted before the jobs run: a job left behind would
    // then use freed memory.
    auto* probe = new ReflectionProbe();
    probe->name = "Short-lived";
    m_Manager->RegisterProbe(*probe);
    m_Manager->RegisterProbe(m_Probe);
    m_Manager->RequestRender(*probe, kProbeTimeSlicingNone, 0, false);
    // The last argument is true, which queues this refresh although one is already pending. With
    // false it would add nothing, as the time-sliced test shows.
    m_Manager->RequestRender(*probe, kProbeTimeSlicingAllFacesAtOnce, 0, true);
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingAllFacesAtOnce, 0, false);
    ASSERT_EQ(m_Manager->GetImmediateJobCount(), 1u);
    // Three jobs for each of the two probes. The immediate job is counted apart.
    ASSERT_EQ(m_Manager->GetTimeSlicedJobCount(), 6u);
    m_Manager->UnregisterProbe(*probe);
    delete probe;
    EXPECT_EQ(m_Manager->GetImmediateJobCount(), 0u);
    EXPECT_EQ(m_Manager->GetTimeSlicedJobCount(), 3u) << "the other probe's jobs stay";
    for (int i = 0; i < 3; ++i)
        m_Manager->ProcessJobs();
    // These calls belong to the surviving probe, and its three jobs keep their order after the
    // others are taken out from in front of them.
    EXPECT_EQ(m_Renderer.calls, (std::vector<std::string>{"faces 63", "filter 1", "filter 2", "copy"}));
}

// A refresh into a given texture copies the faces there, and the probe's own
// texture from an earlier refresh goes: the probe shows the given one.
TEST_F(ReflectionProbeManagerTest, ARefreshIntoAGivenTextureReplacesTheProbesOwn)
{
    m_Manager->RegisterProbe(m_Probe);
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingNone, 0, false);
    m_Manager->ProcessJobs();
    const int32_t own = m_Probe.realtimeTexture;
    // Resolving the ID now gives the null check below its meaning: the texture did exist and was
    // destroyed by the second refresh.
    ASSERT_NE(ResolveInstanceID(own), nullptr);
    // Made by the test and owned by it: the manager shows this texture but does not destroy it,
    // hence the DestroyObject at the end.
    const int32_t given = CreateProbeTexture(m_Probe, true);
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingNone, given, false);
    m_Manager->ProcessJobs();
    EXPECT_EQ(m_Renderer.lastTarget, given);
    EXPECT_EQ(GetProbeTexture(m_Probe), given);
    // Clearing the ID along with the texture keeps the probe from referring to a destroyed object.
    EXPECT_EQ(m_Probe.realtimeTexture, 0);
    EXPECT_EQ(ResolveInstanceID(own), nullptr) << "the probe's own texture was destroyed";
    DestroyObject(ResolveInstanceID(given));
}

// Probes of the same type, resolution and HDR setting share the pool entry
// the first one freed.
TEST_F(ReflectionProbeManagerTest, RenderDataIsReusedAcrossProbesOfEqualSettings)
{
    // Copied before either probe is registered, so the copy takes over the settings and no refresh
    // state.
    m_Other = m_Probe;
    m_Other.name = "Probe B";
    m_Manager->RegisterProbe(m_Probe);
    m_Manager->RegisterProbe(m_Other);
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingNone, 0, false);
    m_Manager->ProcessJobs();
    ASSERT_EQ(m_Manager->GetRenderDataPoolSize(), 1u);
    m_Manager->RequestRender(m_Other, kProbeTimeSlicingNone, 0, false);
    m_Manager->ProcessJobs();
    EXPECT_EQ(m_Manager->GetRenderDataPoolSize(), 1u);
    // A resolution of 64 no longer matches the pooled entry made for 32, so a second one is added
    // and the first stays in the pool.
    m_Other.resolution = 64;
    m_Manager->RequestRender(m_Other, kProbeTimeSlicingNone, 0, true);
    m_Manager->ProcessJobs();
    EXPECT_EQ(m_Manager->GetRenderDataPoolSize(), 2u);
    m_Manager->ReleaseRenderData(true);
    EXPECT_EQ(m_Manager->GetRenderDataPoolSize(), 0u);
}

// Without a probe renderer nothing is drawn: the refresh ends, logged once,
// and the probe keeps its baked texture instead of claiming a blank one.
TEST_F(ReflectionProbeManagerTest, WithoutARendererTheProbeKeepsItsTexture)
{
    m_Manager->SetRenderer(nullptr);
    // An ID with no object behind it is enough, because the test compares the number and does not
    // resolve it.
    m_Probe.bakedTexture = 1234;
    m_Manager->RegisterProbe(m_Probe);
    m_Manager->RequestRender(m_Probe, kProbeTimeSlicingNone, 0, false);
    m_Manager->ProcessJobs();
    // The refresh has to end in full even though nothing was drawn: a probe left pending would
    // have its later requests ignored.
    EXPECT_FALSE(m_Probe.pending);
    EXPECT_FALSE(m_Probe.refreshing);
    EXPECT_FALSE(m_Probe.textureSet);
    EXPECT_EQ(GetProbeTexture(m_Probe), 1234);
}

TEST_F(ReflectionProbeManagerTest, ResolutionIsClampedWithAWarningNamingTheProbe)
{
    ScopedLogCapture log;
    // The range is 16 to 2048: 8 is raised, 4096 is lowered and 256 passes through. That makes two
    // warnings for three calls.
    EXPECT_EQ(ClampProbeResolution(m_Probe, 8), 16);
    EXPECT_EQ(ClampProbeResolution(m_Probe, 4096), 2048);
    EXPECT_EQ(ClampProbeResolution(m_Probe, 256), 256);
    EXPECT_EQ(log.Count("The minimum cubemap resolution is 16. The reflection probe 'Probe A' will use this "
                        "resolution instead when baking the cubemap."),
              1u);
    EXPECT_EQ(log.Count("The maximum cubemap resolution is 2048. The reflection probe 'Probe A' will use this "
                        "resolution instead when baking the cubemap."),
              1u);
    EXPECT_EQ(log.Warnings().size(), 2u);

    // The probe's texture is made at the clamped size, one warning per texture.
    log.Clear();
    m_Probe.resolution = 8;
    const int32_t id = CreateProbeTexture(m_Probe, false);
    auto* texture = ObjectCast<RenderTexture>(ResolveInstanceID(id));
    ASSERT_NE(texture, nullptr);
    // Width and height both come from the clamped value, 8 raised to 16, but the clamp runs once,
    // so there is a single warning.
    EXPECT_EQ(texture->GetDataWidth(), 16);
    EXPECT_EQ(texture->GetDataHeight(), 16);
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(log.Warnings().size(), 1u);
    DestroyObject(texture);
}

// A probe texture with mips filters trilinearly; neither kind filters
// anisotropically.
TEST_F(ReflectionProbeManagerTest, ProbeTexturesFilterTrilinearlyOnlyWithMips)
{
    for (const bool mips : {true, false})
    {
        // Each pass makes a new texture that the test owns and destroys itself, as the ID is not
        // stored in the probe.
        auto* texture = ObjectCast<RenderTexture>(ResolveInstanceID(CreateProbeTexture(m_Probe, mips)));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetSettings().m_FilterMode, mips ? 2 : 1) << mips;
        EXPECT_EQ(texture->GetSettings().m_Aniso, 0) << mips;
        DestroyObject(texture);
    }
}
} // namespace
