/*
 * A default-constructed recording device must report the null renderer.
 */
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"

TEST(GfxDeviceBuildTest, RecorderConstructs)
{
    RecordingGfxDevice device;
    EXPECT_EQ(device.GetRenderer(), kGfxRendererNull);
}
