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
        {0b01, 0b11, 0.2f, 0.2f},     {0b10, 0b11, 0.2f, 0.8f},   {0b01, 0b11, 0.5f, 0.499f},
        {0b10, 0b11, 0.5f, 0.501f},   {0b01, 0b11, 0.0f, 0.001f}, {0b10, 0b11, 0.0f, 0.999f},
        {0b01, 0b11, 1.0f, 0.999f},   {0b100, 0b110, 0.7f, 0.3f}, {0b01, 0b01, 0.3f, -0.3f},
        {0b01, 0b111, 0.3f, 0.0f},    {0b11, 0b11, 0.3f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.expected, ComputeLODFade(c.renderer, c.active, c.fade), 1e-6f)
            << c.renderer << " " << c.active << " " << c.fade;
}
} // namespace
