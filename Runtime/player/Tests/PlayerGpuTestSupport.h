#pragma once
// The started player drawing on the GLES device (Mesa's surfaceless EGL) for
// the GPU tests that add objects in code: batch mode, the fake settings
// files, a back buffer of size × size as a window's shell would give it, the
// screen of that size, and the time manager on the test's own clock.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"
#include "Runtime/shaders/PassApplyContext.h"

// The bundle folder the player started from goes to bundleOut when given.
inline ::testing::AssertionResult StartPlayerOnGles(GlesTestContext& gles, int32_t size, RealtimeClock clock,
                                                    std::string* bundleOut = nullptr)
{
    SetBatchMode(true);
    const std::string bundle = MakeTestBundle(true);
    if (bundleOut != nullptr)
        *bundleOut = bundle;
    StartRuntimeWithFakeSettings(&CompleteSettingsFiles);
    if (!PlayerInitEngineNoGraphics((bundle + "/Data").c_str(), bundle.c_str()) || !PlayerInitEngineGraphics())
        return ::testing::AssertionFailure() << "the player did not start";
    if (!gles.Create(size, size) || !gles.Device()->CreateBackBuffer(size, size))
        return ::testing::AssertionFailure() << "no GLES frame";
    CreateGlobalPassApplyContext();
    if (ScreenManagerInstance() == nullptr)
        CreateScreenManager();
    GetScreenState().width = size;
    GetScreenState().height = size;
    TimeManagerInstance()->SetRealtimeClock(clock);
    TimeManagerInstance()->ResetTime(true);
    return ::testing::AssertionSuccess();
}

// RGBA of pixel (x, y) of a size × size read-back (row 0 at the bottom).
inline std::array<int, 4> PlayerFrameTexel(const std::vector<uint8_t>& pixels, int32_t size, int32_t x, int32_t y)
{
    const size_t at = static_cast<size_t>((y * size + x) * 4);
    if (at + 4 > pixels.size())
        return {-1, -1, -1, -1};
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}
