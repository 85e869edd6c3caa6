#pragma once
// The GI tests' graphics: a recording device installed as the current one,
// every texture format supported, and the builtin textures made; Remove puts
// everything back.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/BuiltinTextureSet.h"

struct GITestDevice
{
    void Install()
    {
        ResetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotTextureSupport = 2;
        caps.maxTextureSize = 16384;
        for (bool& supported : caps.textureFormatSupported)
            supported = true;
        SetCurrentGfxDevice(&device);
        ASSERT_TRUE(BuiltinTextureSet::Create());
    }
    void Remove()
    {
        BuiltinTextureSet::Destroy();
        SetCurrentGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    RecordingGfxDevice device;
};
