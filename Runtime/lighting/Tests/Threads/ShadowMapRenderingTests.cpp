// Drawing a shadow map's casters: how the records are cut into device jobs,
// the pass masks the light's command buffers see, the sort key, and the
// device state while casters draw.
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/lighting/shadows/ShadowMapRendering.h"

namespace
{
// Checks how shadow casters are divided, sorted and drawn, using draw callbacks that note the
// device's state instead of rendering. The job and mask arithmetic is tested alone, without a
// device. For the rest, a fixture adds render nodes with matching entries and records, the caster
// functions run over them, and the callbacks append to two file-wide lists that the tests then
// read. Those lists outlive a test, so SetUp empties them, and a test that draws more than once
// has to clear them between passes.
TEST(ShadowMapPassesTest, JobsAndMasksFollowTheRecordsAndTheLight)
{
    struct JobCase
    {
        int32_t records;
        int32_t deviceJobs;
        int32_t jobs;
        int32_t lastRun;
    };
    // The rows fit one job per started 128 records, capped by the device's jobs: 300 need three,
    // while 5000 would need forty but get four. The last run takes the remainder, so 301 records
    // split into 100, 100 and 101. No records means no jobs.
    const JobCase cases[] = {
        {128, 4, 1, 128}, {129, 1, 1, 129}, {300, 4, 3, 100}, {301, 4, 3, 101}, {5000, 4, 4, 1250}, {0, 4, 0, 0},
    };
    for (const JobCase& c : cases)
    {
        const int32_t jobs = ShadowCasterJobsPerPass(c.records, c.deviceJobs);
        EXPECT_EQ(c.jobs, jobs) << c.records << " records";
        int32_t next = 0;
        for (int32_t run = 0; run < jobs; ++run)
        {
            int32_t first = 0;
            int32_t count = 0;
            ShadowCasterRun(c.records, jobs, run, first, count);
            EXPECT_EQ(next, first) << "runs follow each other";
            next = first + count;
            // Only the last run's length is compared with the table; for the others the check on
            // the next start and the total is enough.
            EXPECT_EQ(run == jobs - 1 ? c.lastRun : count, count);
        }
        EXPECT_EQ(c.records, next) << "every record is in one run";
    }

    // Bits 0 to 5 are cube faces, bits 6 to 9 cascades and bit 10 the spot light's only pass. A
    // pass of -1 stands for all passes of the light: 63 is the six face bits, and 960 = 64 + 128 +
    // 256 + 512.
    EXPECT_EQ(1024u, ShadowPassMask(kLightSpot, 0));
    EXPECT_EQ(63u, ShadowPassMask(kLightPoint, -1));
    EXPECT_EQ(960u, ShadowPassMask(kLightDirectional, -1));
    for (int32_t face = 0; face < 6; ++face)
        EXPECT_EQ(1u << face, ShadowPassMask(kLightPoint, face));
    for (int32_t cascade = 0; cascade < 4; ++cascade)
        EXPECT_EQ(64u << cascade, ShadowPassMask(kLightDirectional, cascade));
}

struct CasterDrawSeen
{
    std::string name;
    float bias = 0.0f;
    float slopeBias = 0.0f;
    int32_t renderStateFlag = 0;
    float normalBias = 0.0f;
    int32_t cullMode = 0;
};
// One entry per drawn caster, whether it came singly or in a run.
std::vector<CasterDrawSeen> s_CasterDraws;
// One entry per run, with the names of its casters separated by spaces, which shows who shared a
// batch.
std::vector<std::string> s_CasterRuns;

int32_t BiasIndex()
{
    int32_t index = -1;
    FindBuiltinVector("velto_LightShadowBias", index);
    return index;
}

// Reads the state at the moment of the draw, since the caster job puts it back before it returns.
// The node's customData has to point to a std::string, which serves as the caster's name.
void SeeCasterDraw(RenderNodeQueue& queue, uint32_t node, uint32_t, uint32_t)
{
    GfxDevice& device = *CurrentGfxDevice();
    CasterDrawSeen seen;
    seen.name = *static_cast<const std::string*>(queue.GetNode(node).customData);
    device.GetUserDepthBias(seen.bias, seen.slopeBias);
    seen.renderStateFlag = device.m_RenderStateFlag;
    seen.normalBias = device.GetBuiltinState().vectors[BiasIndex()].z;
    seen.cullMode = device.GetForcedCullMode();
    s_CasterDraws.push_back(seen);
}

void SeeCasterRun(RenderNodeQueue& queue, const RenderNodeRunEntry* entries, uint32_t count, uint32_t passResult, bool,
                  const InstancingLayout*)
{
    std::string text;
    for (uint32_t i = 0; i < count; ++i)
    {
        text += (i == 0 ? "" : " ") + *static_cast<const std::string*>(queue.GetNode(entries[i].node).customData);
        // Notes each member as a single draw too, so counts do not depend on how the casters were
        // batched.
        SeeCasterDraw(queue, entries[i].node, passResult, entries[i].subMesh);
    }
    s_CasterRuns.push_back(text);
}

class ShadowCasterDrawTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        s_CasterDraws.clear();
        s_CasterRuns.clear();
        m_Shader = NewShader("Test/Caster", {{"SHADOWCASTER"}});
        m_Material = NewMaterial(m_Shader);
    }
    // A caster node at depth z (in front of the camera matrix below) of the
    // given renderer type and shadow mode, its records and entries.
    void AddCaster(const char* name, float z, int32_t type = kRendererMesh, uint32_t shadowMode = 1,
                   float lodFade = 0.0f, Material* material = nullptr)
    {
        RenderNode& node = AddNode(name, {material != nullptr ? material : m_Material}, Vector3f(0, 0, z));
        // Overwrites the whole flags word: the renderer type sits in the low bits and the shadow
        // casting mode above it.
        node.settings.flags = static_cast<uint32_t>(type) | (shadowMode << kRendererShadowCastingShift);
        node.lodFade = lodFade;
        node.runDraw = &SeeCasterRun;
        node.customRender = &SeeCasterDraw;
        ShadowCasterEntry entry;
        entry.shader = m_Shader;
        entry.material = node.materials[0].shared;
        m_Entries.push_back(entry);
        ShadowCasterRecord record;
        // The queue's nodes move as it grows: the record keeps a copy of the
        // bounds at a stable address.
        m_Bounds.push_back(node.worldBounds);
        // A deque keeps its elements where they are when it grows at the end, so earlier records'
        // pointers stay valid; a vector could move them.
        record.bounds = &m_Bounds.back();
        record.nodeIndex = static_cast<int32_t>(m_Queue.GetNodeCount() - 1);
        // A half-open range into the entries. Each caster has exactly one, so the range is always
        // one long.
        record.firstEntry = static_cast<int64_t>(m_Entries.size() - 1);
        record.endEntry = static_cast<int64_t>(m_Entries.size());
        m_Records.push_back(record);
    }
    Matrix4x4f WorldToClip()
    {
        Matrix4x4f m;
        m.MakeOrthographic(-10, 10, -10, 10, 0.0f, 100.0f);
        return m;
    }
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    std::vector<ShadowCasterRecord> m_Records;
    std::vector<ShadowCasterEntry> m_Entries;
    std::deque<AABB> m_Bounds;
};

// From the top bit down the key holds the two-sided flag, 23 bits of material, 16 bits of the
// node's sort word and the depth, so a higher field outweighs everything below it. Each caster has
// one entry, so draws[i] belongs to the i-th caster added.
TEST_F(ShadowCasterDrawTest, KeysOrderTwoSidedAfterOneSidedThenMaterialThenDepth)
{
    Material* other = NewMaterial(m_Shader);
    AddCaster("near", -10.0f);
    AddCaster("twoSided", -10.0f, kRendererMesh, 2);
    AddCaster("far", -90.0f);
    AddCaster("otherMaterial", -50.0f, kRendererMesh, 1, 0.0f, other);
    m_Queue.GetNode(2).settings.sortingValue = 0x12345678;
    std::vector<ShadowCasterDraw> draws;
    for (size_t r = 0; r < m_Records.size(); ++r)
        MakeShadowCasterDrawKeys(m_Records[r], static_cast<int32_t>(r), m_Queue, m_Entries, WorldToClip(), draws);
    ASSERT_EQ(4u, draws.size());
    EXPECT_EQ(0u, draws[0].key >> 63);
    EXPECT_EQ(1u, draws[1].key >> 63) << "bit 63: two-sided";
    const uint64_t materialA = static_cast<uint64_t>(m_Entries[0].material->owner) & 0x7FFFFF;
    EXPECT_EQ(materialA, (draws[0].key >> 40) & 0x7FFFFF) << "bits 40-62: the material";
    EXPECT_EQ(0x5678u, (draws[2].key >> 24) & 0xFFFF) << "bits 24-39: the node's sort word";
    // Orthographic depth 0..100 maps z/w to 0..1 (GL range -1..1 below 0 is 0).
    const auto depth = [](const ShadowCasterDraw& d) { return static_cast<int32_t>(d.key & 0xFFFF); };
    EXPECT_EQ(0, depth(draws[0])) << "clip z below 0 counts as 0";
    // Depth 90 of 100 maps to 2 x 0.9 - 1 = 0.8 in GL clip space, and 0.8 x 16383 is cut to 13106.
    // Depth 10 maps to -0.8 and is therefore held at 0.
    EXPECT_EQ(static_cast<int32_t>(0.8f * 16383.0f), depth(draws[2]));
    EXPECT_LE(depth(draws[2]), 16383);
}

// Gives the device recognisable values first, so the test can tell what the casters saw from what
// was put back. The fading casters share material and depth, leaving the sign of the fade to keep
// them apart.
TEST_F(ShadowCasterDrawTest, CastersDrawWithTheirBiasStateAndLeaveTheDeviceAsItWas)
{
    GfxDevice& device = *CurrentGfxDevice();
    device.GetBuiltinState().vectors[BiasIndex()] = BuiltinVector4{0.1f, 1.0f, 0.3f, 0.0f};
    device.m_RenderStateFlag = 5;
    device.SetUserDepthBias(0.0f, 0.0f);
    const int32_t cullMode = device.GetForcedCullMode();
    const Matrix4x4f view = device.GetViewMatrix();

    AddCaster("fadeInA", -20.0f, kRendererMesh, 1, 0.5f);
    AddCaster("fadeInB", -20.0f, kRendererMesh, 1, 0.5f);
    AddCaster("fadeOut", -20.0f, kRendererMesh, 1, -0.5f);
    AddCaster("line", -30.0f, kRendererLine);
    AddCaster("twoSided", -40.0f, kRendererMesh, 2);
    AddCaster("elsewhere", -40.0f);
    // One mask per record, in record order. The job draws pass 0, which is bit 0, so the last
    // caster with only bit 1 is left out.
    const std::vector<int32_t> masks = {1, 1, 1, 1, 1, 2};
    PassApplyContext context;
    // The counter may already hold earlier draws, so only its increase is checked.
    const int32_t castersBefore = device.GetFrameStats().GetCounters().shadowCasters;
    RenderShadowCasterJob(device, 0, WorldToClip(), context, m_Records, m_Entries, m_Queue, masks.data());

    ASSERT_EQ(5u, s_CasterDraws.size()) << "the caster of another pass is not drawn";
    EXPECT_EQ(castersBefore + 5, device.GetFrameStats().GetCounters().shadowCasters) << "the frame's statistics";
    for (const CasterDrawSeen& seen : s_CasterDraws)
    {
        EXPECT_EQ(1.0f, seen.bias) << seen.name;
        EXPECT_EQ(1.0f, seen.slopeBias) << seen.name;
        EXPECT_EQ(0, seen.renderStateFlag) << seen.name;
        // A line draws with a normal bias of 0, and the casters around it must still see 0.3.
        EXPECT_FLOAT_EQ(seen.name == "line" ? 0.0f : 0.3f, seen.normalBias) << seen.name;
        EXPECT_EQ(seen.name == "twoSided" ? 0 : cullMode, seen.cullMode) << seen.name;
    }
    for (const std::string& run : s_CasterRuns)
    {
        const bool in = run.find("fadeIn") != std::string::npos;
        const bool out = run.find("fadeOut") != std::string::npos;
        EXPECT_FALSE(in && out) << "fading in and out never share a batch: " << run;
    }

    // Starts from -1 so that the zeros below must have been read from the device.
    float bias = -1.0f;
    float slope = -1.0f;
    device.GetUserDepthBias(bias, slope);
    EXPECT_EQ(0.0f, bias);
    EXPECT_EQ(0.0f, slope);
    EXPECT_EQ(5, device.m_RenderStateFlag);
    EXPECT_EQ(cullMode, device.GetForcedCullMode());
    EXPECT_FLOAT_EQ(0.3f, device.GetBuiltinState().vectors[BiasIndex()].z);
    EXPECT_TRUE(CompareApproximately4x4(view, device.GetViewMatrix(), 1e-6f));
}

// Counts draws by name: the size of the map shows whether a caster was missed, and a count above
// one shows a record that fell into two jobs.
TEST_F(ShadowCasterDrawTest, APassSplitIntoDeviceJobsDrawsEveryCasterOfThePassOnce)
{
    // 300 records in 3 jobs of 100; every third caster lies in cascade 1
    // only, so the pass of cascade 0 draws the other 200.
    for (int32_t i = 0; i < 300; ++i)
    {
        AddCaster(("c" + std::to_string(i)).c_str(), -10.0f - static_cast<float>(i % 50));
        m_Records.back().cascadeMask = i % 3 == 0 ? 2 : 1;
    }
    PassApplyContext context;
    // With the masks off, the records' cascade bits are ignored and all 300 are drawn.
    for (const bool cascadeMasks : {true, false})
    {
        s_CasterDraws.clear();
        RenderShadowCasterPass(*CurrentGfxDevice(), 0, ShadowCasterJobsPerPass(300, 4), WorldToClip(), context,
                               m_Records, m_Entries, m_Queue, cascadeMasks, nullptr);
        std::map<std::string, int32_t> drawn;
        for (const CasterDrawSeen& seen : s_CasterDraws)
            ++drawn[seen.name];
        EXPECT_EQ(cascadeMasks ? 200u : 300u, drawn.size()) << cascadeMasks;
        for (const auto& [name, times] : drawn)
        {
            EXPECT_EQ(1, times) << name;
            if (cascadeMasks)
            {
                // The name is "c" and the index, so cutting the first letter gives the number
                // whose multiples of three were put into cascade 1.
                EXPECT_NE(0, std::stoi(name.substr(1)) % 3) << name << " lies in another cascade";
            }
        }
    }
}
} // namespace
