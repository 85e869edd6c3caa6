#pragma once
// A recording device installed as the current one with chosen capabilities,
// the object model brought up, and the global texture settings put back after
// each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

// A texture of any size and dimension, with nothing to upload.
class SizedTestTexture : public Texture
{
    VELTO_DECLARE_OBJECT_CLASS(SizedTestTexture, Texture)

    SizedTestTexture(MemoryLabel label, ObjectCreationMode mode)
        : Texture(label, mode)
    {
    }
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return m_Dimension; }
    void UnloadFromGfxDevice(bool) override { ++m_Unloads; }
    void UploadToGfxDevice() override { ++m_Uploads; }
    bool ExtractImage(ImageBuffer&, int32_t, bool, int32_t) override { return false; }

    int32_t m_Width = 64;
    int32_t m_Height = 64;
    int32_t m_Dimension = kTexDim2D;
    int32_t m_Unloads = 0;
    int32_t m_Uploads = 0;
};

class TextureDeviceFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        EnsureObjectModelForTests();
        // Creates the once-only message set among the start-up statics.
        RunRuntimeInitCallbacks();
        ResetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotTextureSupport = 2;
        caps.maxTextureSize = 16384;
        for (bool& supported : caps.textureFormatSupported)
            supported = true;
        // Render textures of every format and size the tests ask for.
        for (bool& supported : caps.renderTextureFormatSupported)
            supported = true;
        caps.maxRenderTextureSize = 16384;
        caps.npotRenderTextureSupport = 2;
        SetCurrentGfxDevice(&m_Device);
        SetAnisotropicFilteringMode(1, true);
        SetTextureMipLimit(0, false);
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyObject(object);
        m_Objects.clear();
        SetCurrentGfxDevice(nullptr);
        ResetGraphicsCaps();
        SetAnisotropicFilteringMode(1, true);
        SetTextureMipLimit(0, false);
        TextureIDRegistry::Clear();
    }

    template <typename T>
    T* NewTexture()
    {
        Object* object = Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
        T* texture = static_cast<T*>(object);
        texture->Reset();
        m_Objects.push_back(object);
        return texture;
    }

    // The arguments of the last call of a slot, or empty.
    std::vector<std::string> LastCallOf(int32_t slot) const
    {
        const std::vector<RecordedGfxCall> calls = m_Device.CallsOf(slot);
        return calls.empty() ? std::vector<std::string>() : calls.back().arguments;
    }

    RecordingGfxDevice m_Device;
    std::vector<Object*> m_Objects;
};
