#pragma once
// The kit's view of one output (irradiance or directionality) of one GI
// system: the address of the system's region inside the atlas texture's
// pixels and the row pitch there. The runtime uploads the atlas textures
// itself after a system committed a finished output, so the kit's upload
// notifications do nothing here. Allocated through the kit allocator and
// released through Release.
#include <cstdint>

#include "Platform/enlighten/EnlightenGpuTexture.h"

class VeltoGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Null when the kit allocator refuses.
    static VeltoGPUTextureUpdater* Create(int32_t kitFormat, int32_t rowPitch, int32_t width, int32_t height,
                                          void* textureMemory, int32_t colorSpace, int32_t outputIndex);

    void Release() override;
    ~VeltoGPUTextureUpdater() override = default;
    void* GetTextureMemory() override { return m_TextureMemory; }
    int32_t GetRowPitch() const override { return m_RowPitch; }
    int32_t GetPendingTexelCount() const override { return 0; }
    bool IsReady() const override { return true; }
    void OnBeginUpdate() override {}
    void OnEndUpdate() override {}
    void OnCommit() override {}
    void OnDiscard() override {}
    bool HasFormat(int32_t format) const override { return m_KitFormat == format; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputIndex() const { return m_OutputIndex; }

private:
    VeltoGPUTextureUpdater() = default;

    int32_t m_KitFormat = 0;
    int32_t m_RowPitch = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    void* m_TextureMemory = nullptr;
    int32_t m_ColorSpace = 0;
    int32_t m_OutputIndex = 0;
};
