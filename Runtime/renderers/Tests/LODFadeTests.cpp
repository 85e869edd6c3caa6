#include <gtest/gtest.h>

#include "Runtime/renderers/LODFade.h"

namespace
{
TEST(LODFadeTest, TransitionsGetComplementaryValuesAwayFromTheEdges)
{
    struct Case
    {
        uint32_t renderer;
        uint32_t active;
        float fade;
        float expected;
    };
    const Case cases[] = {
        {0b01, 0b11, 0.2f, 0.2f},   {0b10, 0b11, 0.2f, 0.8f},   {0b01, 0b11, 0.5f, 0.499f}, {0b10, 0b11, 0.5f, 0.501f},
        {0b01, 0b11, 0.0f, 0.001f}, {0b10, 0b11, 0.0f, 0.999f}, {0b01, 0b11, 1.0f, 0.999f}, {0b100, 0b110, 0.7f, 0.3f},
        {0b01, 0b01, 0.3f, -0.3f},  {0b01, 0b111, 0.3f, 0.0f},  {0b11, 0b11, 0.3f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, ComputeLODFade(c.renderer, c.active, c.fade), 1e-6f)
            << c.renderer << " " << c.active << " " << c.fade;
}
} // namespace

#include <bit>

#include "Runtime/renderers/QualitySettings.h"

namespace
{
// One LOD group at the origin with two levels (below 4, below 8) culled from
// 8 on; the last level animates its way out. Perspective at 90 degrees and
// bias 1 make the metric twice the distance.
class LODSelectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetLODGlobalSettings();
        GetLODGlobalSettings() = LODGlobalSettings();
        LODGroupRecord group;
        group.lodCount = 2;
        group.thresholds[0] = 4.0f;
        group.thresholds[1] = 8.0f;
        group.cullThreshold = 8.0f;
        group.fades[1] = std::bit_cast<float>(0x80000001u);
        Data().Groups().push_back(group);
    }
    void TearDown() override
    {
        Data().RemoveCamera(kCamera);
        Data().Groups().resize(1);
        GetLODGlobalSettings() = m_Saved;
    }
    static LODDataSet& Data() { return GetLODDataSet(); }
    static LODResults At(float distance, double now)
    {
        LODCameraParameters camera;
        camera.fieldOfView = 90.0f;
        camera.position = Vector3f(0.0f, 0.0f, distance);
        return Data().ComputeForCameraAt(camera, kCamera, 0.1f, now);
    }

    static constexpr int32_t kCamera = 7001;
    LODGlobalSettings m_Saved;
};

TEST_F(LODSelectionTest, ComputationsWithinAMillisecondReturnTheStoredArrays)
{
    const LODResults first = At(3.0f, 1.0);
    ASSERT_EQ(first.groupCount, 2);
    EXPECT_EQ(first.masks[1], 0b10); // metric 6: level 1
    const LODResults again = At(1.0f, 1.0005);
    EXPECT_EQ(again.masks, first.masks);
    EXPECT_EQ(again.masks[1], 0b10) << "not recomputed";
    EXPECT_EQ(At(1.0f, 1.002).masks[1], 0b01); // metric 2: level 0
}

TEST_F(LODSelectionTest, AnIdleCameraLosesItsStateAndStartsFromZeroMasks)
{
    // Kept within the cross-fade time: leaving the last level fades it out.
    At(3.0f, 1.0);
    Data().ExpireCamerasAt(1.4);
    ASSERT_EQ(Data().GetCameraCount(), 1u);
    LODResults fading = At(4.5f, 1.4);
    EXPECT_EQ(fading.masks[1], 0b110);
    EXPECT_EQ(fading.fades[1], 1.0f);

    // Idle longer: the state goes, and the next computation culls at once.
    Data().RemoveCamera(kCamera);
    At(3.0f, 1.0);
    Data().ExpireCamerasAt(1.6);
    EXPECT_EQ(Data().GetCameraCount(), 0u);
    const LODResults fresh = At(4.5f, 1.6);
    EXPECT_EQ(fresh.masks[1], 0b100);
    EXPECT_EQ(fresh.fades[1], 0.0f);
}

TEST(LODGroupTest, LevelsBandsAndTheStartLevel)
{
    LODGroupRecord group;
    group.lodCount = 3;
    group.thresholds[0] = 4.0f;
    group.thresholds[1] = 8.0f;
    group.thresholds[2] = 12.0f;
    group.cullThreshold = 20.0f;
    group.fades[0] = 1.0f;                              // a band of 1 below 4
    group.fades[1] = std::bit_cast<float>(0x80000000u); // across the range 4-8
    struct Case
    {
        int32_t startLevel;
        float metric;
        uint8_t mask;
        float fade;
    };
    const Case cases[] = {
        {0, 2.0f, 0b001, 0.0f},
        {0, 3.5f, 0b011, 0.5f},
        {0, 5.0f, 0b010, 0.25f},
        {0, 10.0f, 0b100, 0.0f},
        {0, 13.0f, 0, 0.0f},
        {0, 25.0f, 0, 0.0f},
        {1, 2.0f, 0b010, -0.5f}, // a metric below the range gives a negative fade
        // Maximum level 9: the start bit is level 7's, the walk starts past the levels.
        {9, 2.0f, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        uint8_t mask = 0xFF;
        float fade = -1.0f;
        ComputeGroupLOD(group, c.startLevel, 1u << std::min(c.startLevel, 7), c.metric, 0.2f, mask, fade);
        EXPECT_EQ(mask, c.mask) << c.startLevel << " " << c.metric;
        EXPECT_FLOAT_EQ(fade, c.fade) << c.startLevel << " " << c.metric;
    }
    group.forcedMask = 0b100;
    uint8_t mask = 0;
    float fade = 1.0f;
    ComputeGroupLOD(group, 0, 1, 2.0f, 0.2f, mask, fade);
    EXPECT_EQ(mask, 0b100);
    EXPECT_EQ(fade, 0.0f);
}
} // namespace
