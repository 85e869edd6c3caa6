// The forward loop's shadow records: which lights get one, how the main
// record's receivers grow before its job, the camera's shadow cache reused
// within a render and emptied after it, and the sampling constants of a
// receiver.
#include "Runtime/camera/ForwardShadows.h"

#include <optional>

#include "Runtime/camera/Tests/FakeShadowsService.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/shaders/DynamicPropertySheet.h"

namespace
{
class ForwardShadowsTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        // The slot is given the address of m_Shadows, a member of this fixture, so TearDown ends
        // the installation before the fixture goes away.
        m_Installed.emplace(ShadowsServiceSlot(), &m_Shadows);
    }
    void TearDown() override
    {
        m_Installed.reset();
        RenderLoopFixture::TearDown();
    }
    static FakeShadowLight Light(int32_t type, const Vector3f& position, float range, int32_t id = 1)
    {
        FakeShadowLight light;
        // The id is also the key of the camera's shadow cache, so a test that places a map there
        // must use the id of its light.
        light.info.instanceID = id;
        light.info.type = type;
        light.info.hasShadows = true;
        light.info.rendersShadows = true;
        light.info.shadowType = 1;
        light.info.position = position;
        light.info.range = range;
        light.info.extent = range;
        return light;
    }
    // The camera at the origin looks along +z (view = scale (1, 1, -1)).
    static Matrix4x4f View()
    {
        Matrix4x4f view;
        view.MakeIdentity();
        // Flipping z puts a light at world z = 30 at view z = -30, in front of the camera at depth
        // 30.
        view.Get(2, 2) = -1.0f;
        return view;
    }

    FakeShadowsService m_Shadows;
    std::optional<ScopedOwnerService<IShadowsService>> m_Installed;
    CameraCullingOutput m_Output;
};

TEST_F(ForwardShadowsTest, ALocalLightWhollyBeyondTheShadowDistanceGetsNoRecord)
{
    struct Row
    {
        int32_t type;
        float depth;
        float range;
        bool expected;
    };
    // Shadow distance 20: a light gets a record while depth - range <= 20.
    const Row rows[] = {
        {kShadowLightSpot, 30.0f, 5.0f, false},        {kShadowLightSpot, 25.0f, 5.0f, true},
        {kShadowLightPoint, 26.0f, 5.0f, false},       {kShadowLightArea, 24.0f, 5.0f, true},
        {kShadowLightDirectional, 500.0f, 1.0f, true},
    };
    const AABB receiver(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
    for (const Row& row : rows)
    {
        const FakeShadowLight light = Light(row.type, Vector3f(0, 0, row.depth), row.range);
        std::vector<ForwardShadowRecord> records;
        AddShadowReceiverBounds(receiver, &light, View(), records, 20.0f);
        EXPECT_EQ(records.size(), row.expected ? 1u : 0u) << "type " << row.type << " depth " << row.depth;
        // The size check above does not stop the test when it fails, so this guard keeps
        // records[0] from being read on an empty vector.
        if (row.expected && !records.empty())
        {
            // A second receiver grows the same record.
            AddShadowReceiverBounds(AABB(Vector3f(0, 3, 5), Vector3f(1, 1, 1)), &light, View(), records, 20.0f);
            ASSERT_EQ(records.size(), 1u);
            // The boxes are given as centre and half size: the first spans y from -1 to 1, the
            // second from 2 to 4, and their union from -1 to 4.
            EXPECT_EQ(records[0].receiverBounds.m_Max.y, 4.0f);
            EXPECT_EQ(records[0].receiverBounds.m_Min.y, -1.0f);
        }
    }
}

// The build's shadow switches, the local-light one set by the test.
class LocalShadowsBuild final : public ICameraBuildSettingsService
{
public:
    bool DynamicBatchingEnabled() override { return false; }
    bool HasShadows() override { return true; }
    bool HasLocalLightShadows() override { return localLightShadows; }
    bool localLightShadows = true;
};

TEST_F(ForwardShadowsTest, AdditionalLightsGetRecordsOnlyWhenTheBuildHasLocalLightShadows)
{
    Shader* shader = NewShader("Test/Lit", {{"ForwardBase", "ForwardAdd"}});
    // The subshader's flag and the node's receive-shadows flag are both set, so the build switch
    // is the only condition that changes between the two rounds.
    shader->GetRuntime()->m_SubShaders[0]->m_ForwardAddShadows = true;
    AddNode("receiver", {NewMaterial(shader)}).settings.flags |= kRendererReceiveShadows;
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context);
    ASSERT_EQ(context.opaqueList.size(), 1u);
    const FakeShadowLight spot = Light(kShadowLightSpot, Vector3f(0, 0, 8), 5.0f, 3);
    ForwardShaderRenderLoop loop;
    loop.context = &context;
    // The loop is filled by hand, and only with what collecting receivers needs: the context, the
    // object, its chosen subshader and one light block.
    loop.objects.assign(context.opaqueList.begin(), context.opaqueList.end());
    loop.objects[0].subShader = 0;
    loop.lightBlocks.assign(1, ForwardLightBlock());
    // The spot light is the single per-pixel light of the block and no main light is set, so a
    // record can only turn up in the additional list.
    loop.lightBlocks[0].perPixelLightCount = 1;
    loop.lightBlocks[0].lights[0] = &spot;
    LocalShadowsBuild build;
    // Declared after build, so the service is taken out of the slot before build is destroyed.
    ScopedOwnerService<ICameraBuildSettingsService> installed(CameraBuildSettingsServiceSlot(), &build);
    for (const bool local : {true, false})
    {
        build.localLightShadows = local;
        // A new object for each round, so the record collected with the switch on cannot be
        // counted again with it off.
        ForwardShadows shadows;
        CollectShadowReceivers(shadows, loop, m_Output);
        EXPECT_EQ(shadows.additional.size(), local ? 1u : 0u) << "local light shadows " << local;
    }
}

TEST_F(ForwardShadowsTest, TheMainReceiversGrowByOneHundredthOnEverySideBeforeTheJob)
{
    Camera& camera = NewCamera("camera");
    const FakeShadowLight sun = Light(kShadowLightDirectional, Vector3f(0, 10, 0), 0.0f, 7);
    ForwardShadows shadows;
    shadows.mainLight = &sun;
    shadows.main.light = &sun;
    shadows.main.info = sun.info;
    shadows.main.receiverBounds = MinMaxAABB(Vector3f(-1, 0, 2), Vector3f(1, 0.5f, 4));
    // Returns the light whose main shadow map was prepared; the fake has by then stored the
    // receivers it was handed.
    EXPECT_EQ(PrepareForwardShadowMaps(shadows, camera, m_Output), &sun);
    ASSERT_EQ(m_Shadows.jobReceivers.size(), 1u);
    const MinMaxAABB& box = m_Shadows.jobReceivers[0];
    // The margin is a fixed 0.01 units and not a share of the size: the box is 2 wide but only 0.5
    // high, and both axes grow by the same amount.
    EXPECT_EQ(box.m_Min, Vector3f(-1.0f - 0.01f, 0.0f - 0.01f, 2.0f - 0.01f));
    EXPECT_EQ(box.m_Max, Vector3f(1.0f + 0.01f, 0.5f + 0.01f, 4.0f + 0.01f));
}

TEST_F(ForwardShadowsTest, ACachedMapIsReusedUntilTheCameraRenderEnds)
{
    Camera& camera = NewCamera("camera");
    const FakeShadowLight sun = Light(kShadowLightDirectional, Vector3f(0, 10, 0), 0.0f, 7);
    // Runs the three steps in the order they depend on: prepare looks for a cached map or starts a
    // job, render draws what that job needs, and release ends the job. The texture id stays
    // readable in the record after release.
    const auto prepare = [&]
    {
        ForwardShadows shadows;
        shadows.mainLight = &sun;
        shadows.main.light = &sun;
        shadows.main.info = sun.info;
        shadows.main.receiverBounds = MinMaxAABB(Vector3f(-1, 0, 2), Vector3f(1, 0.5f, 4));
        PrepareForwardShadowMaps(shadows, camera, m_Output);
        RenderForwardShadowMaps(shadows, camera, m_Output, *GetGlobalPassApplyContext());
        ReleaseForwardShadowMaps(shadows);
        return shadows.main.shadowTexture;
    };
    // An earlier pass of this render (the deferred light pass) left the map.
    CachedShadowResults earlier;
    earlier.shadowMap = AddRenderTexture(512, 512);
    // Stored under 7, the id of the sun, so that prepare finds it.
    camera.GetShadowCache().Insert(earlier, 7);
    EXPECT_EQ(prepare(), earlier.shadowMap);
    EXPECT_TRUE(m_Shadows.jobLights.empty()) << "no new job for a cached map";
    EXPECT_EQ(m_Shadows.mapsRendered, 0);

    // Ending the camera's render empties the cache. Without this the second prepare would find the
    // old map again and start no job.
    camera.CleanupAfterRendering(nullptr);
    EXPECT_TRUE(camera.GetShadowCache().IsEmpty());
    const RenderTextureID next = prepare();
    EXPECT_EQ(m_Shadows.jobLights.size(), 1u) << "the next render of the light starts a job";
    EXPECT_EQ(m_Shadows.mapsRendered, 1);
    // One release over both runs: the run that used the cached map had no job to release.
    EXPECT_EQ(m_Shadows.jobsReleased, 1);
    EXPECT_NE(next, 0);
    ASSERT_NE(camera.GetShadowCache().Find(7), nullptr) << "the new map is cached for the rest of the render";
    EXPECT_EQ(camera.GetShadowCache().Find(7)->shadowMap, next);
    camera.CleanupAfterRendering(nullptr);
}

TEST_F(ForwardShadowsTest, SamplingOffsetsAreHalfATexelOfTheShadowTexture)
{
    Camera& camera = NewCamera("camera");
    struct Row
    {
        int32_t width;
        int32_t height;
    };
    for (const Row& row : {Row{256, 128}, Row{1024, 1024}, Row{64, 32}})
    {
        ForwardShadows shadows;
        ForwardShadowRecord record;
        const FakeShadowLight spot = Light(kShadowLightSpot, Vector3f(0, 0, 5), 10.0f);
        record.info = spot.info;
        record.shadowTexture = AddRenderTexture(row.width, row.height);
        DynamicPropertySheet sheet;
        ASSERT_TRUE(SetupShadowSampling(shadows, camera, record, sheet));
        sheet.MergeDynamicProperties();
        // A 256 x 128 map gives 0.5 / 256 = 0.001953125 and 0.5 / 128 = 0.00390625. The sizes are
        // powers of two, so these floats are exact and can be compared for equality. The uneven
        // sizes would show up swapped axes.
        const float w = 0.5f / static_cast<float>(row.width);
        const float h = 0.5f / static_cast<float>(row.height);
        // Row i belongs to the property _ShadowOffsets followed by i. The sign of x changes with
        // every row and the sign of y after the second, which covers the four corners around a
        // sample.
        const float expected[4][4] = {{-w, -h, 0, 0}, {w, -h, 0, 0}, {-w, h, 0, 0}, {w, h, 0, 0}};
        for (int32_t i = 0; i < 4; ++i)
        {
            const std::string name = "_ShadowOffsets" + std::to_string(i);
            const int32_t index = sheet.FindProperty(FastPropertyName(name.c_str()), kShaderPropVector);
            // Stops the test here, because a negative index means the property was not found and
            // must not reach GetVector.
            ASSERT_GE(index, 0) << name;
            float value[4];
            sheet.GetVector(index, value);
            for (int32_t c = 0; c < 4; ++c)
                EXPECT_EQ(value[c], expected[i][c]) << name << "[" << c << "] of " << row.width << "x" << row.height;
        }
    }
    ForwardShadows shadows;
    // A default record has no shadow texture and so no size to derive offsets from; setup reports
    // false.
    ForwardShadowRecord none;
    DynamicPropertySheet sheet;
    EXPECT_FALSE(SetupShadowSampling(shadows, camera, none, sheet)) << "no texture, no sampling";
}
} // namespace
