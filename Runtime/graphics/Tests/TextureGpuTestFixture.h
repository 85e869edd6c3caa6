#pragma once
// The fixture the texture GPU tests share: an OpenGL ES device on Mesa with a
// square target (64 x 64 unless a test asks for another size) cleared to
// black, texture objects made through the object model and destroyed after
// each case, the last made first, and the target's pixels read back.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

using TextureGpuPixel = std::array<uint8_t, 4>;

class TextureGpuFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        EnsureObjectModelForTests();
        RunRuntimeInitCallbacks();
        InstallTextureImageServices();
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
        SetCurrentGfxDevice(device);
        ASSERT_TRUE(gles.CreateTarget(m_TargetSize, m_TargetSize));
        device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObject(*it);
        m_Objects.clear();
        program.reset();
        gles.Destroy();
        device = nullptr;
        SetGfxImageServices(GfxImageServices());
        ResetGraphicsCaps();
        TextureIDRegistry::Clear();
    }
    // A reset texture of class T, destroyed after the case.
    template <typename T>
    T* NewTextureObject()
    {
        Object* object = Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        auto* texture = static_cast<T*>(object);
        texture->Reset();
        m_Objects.push_back(object);
        return texture;
    }
    TextureGpuPixel Pixel(int32_t x, int32_t y)
    {
        TextureGpuPixel rgba{};
        EXPECT_TRUE(device->ReadPixels(x, y, 1, 1, rgba.data()));
        return rgba;
    }

    int32_t m_TargetSize = 64;
    GlesTestContext gles;
    GfxDeviceGLES* device = nullptr;
    std::unique_ptr<GlslGpuProgramGLES> program;
    GpuProgramCreateOutput output;
    GpuProgramParameters parameters;
    std::vector<Object*> m_Objects;
};
