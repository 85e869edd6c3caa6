// The cell counts of a light-probe proxy volume's grid.
#include <gtest/gtest.h>

#include "Runtime/lighting/LightProbeProxyVolume.h"

namespace
{
TEST(ProxyVolumeResolutionTest, CountsFollowDensityOrTheCustomValuesUpToTheCap)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        int32_t custom;
        float density;
        float size;
        int32_t expected;
    };
    const Case cases[] = {
        {"size 10, density 0.3: 3 cells round up to 4", 0, 0, 0.3f, 10.0f, 4},
        {"size 20, density 0.3: 6 cells, a tie, go up to 8", 0, 0, 0.3f, 20.0f, 8},
        {"size 17, density 0.3: 5 cells round down to 4", 0, 0, 0.3f, 17.0f, 4},
        {"a tiny box", 0, 0, 1.0f, 0.2f, 1},
        {"density above 1 counts as 1", 0, 0, 5.0f, 8.0f, 8},
        {"huge box", 0, 0, 1.0f, 1.0e9f, 32},
        {"custom 0", 1, 0, 1.0f, 1.0f, 1},
        {"custom 1", 1, 1, 1.0f, 1.0f, 1},
        {"custom 100", 1, 100, 1.0f, 1.0f, 32},
        {"custom -3 is a huge unsigned count", 1, -3, 1.0f, 1.0f, 32},
    };
    for (const Case& c : cases)
    {
        ProxyVolumeResolutionInput input;
        input.resolutionMode = c.mode;
        input.probeDensity = c.density;
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            input.customResolution[axis] = c.custom;
            input.size[axis] = c.size;
        }
        int32_t stored[3] = {1, 1, 1};
        UpdateProxyVolumeResolution(input, stored);
        for (int32_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(c.expected, stored[axis]) << c.what;
    }
}

TEST(ProxyVolumeResolutionTest, ACappedCustomCountIsDirtyAtEveryAutomaticUpdate)
{
    ProxyVolumeResolutionInput input;
    input.resolutionMode = 1;
    for (int32_t& count : input.customResolution)
        count = 100;
    int32_t stored[3] = {32, 32, 32};
    for (int32_t update = 0; update < 3; ++update)
        EXPECT_TRUE(UpdateProxyVolumeResolution(input, stored)) << update;
    for (int32_t& count : input.customResolution)
        count = 8;
    EXPECT_TRUE(UpdateProxyVolumeResolution(input, stored));
    EXPECT_FALSE(UpdateProxyVolumeResolution(input, stored)) << "unchanged counts leave the volume as it is";
    input.automaticRefresh = false;
    for (int32_t& count : input.customResolution)
        count = 16;
    EXPECT_FALSE(UpdateProxyVolumeResolution(input, stored)) << "refreshed only when asked";
    EXPECT_EQ(16, stored[0]);
}
} // namespace
