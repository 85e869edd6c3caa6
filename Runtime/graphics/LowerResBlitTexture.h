#pragma once
// LowerResBlitTexture: a runtime-only texture standing for the off-screen
// colour surface a presentation below the display resolution renders into
// before it is blitted to the display. The screen manager keeps exactly one
// (ScreenManager::GetLowerResBlitTexture). It has no stored form and never
// touches the device: the presentation code owns the surface and only sets
// the size and texel size the engine reads. Main thread only.
#include "Runtime/graphics/Texture.h"

class LowerResBlitTexture : public Texture
{
    VELTO_DECLARE_OBJECT_CLASS(LowerResBlitTexture, Texture)

    LowerResBlitTexture(MemoryLabel label, ObjectCreationMode mode);
    ~LowerResBlitTexture() override;

    void ApplySettings() override {}
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageBuffer&, int32_t, bool, int32_t) override { return false; }

    // Written by the presentation code when it sizes its surface.
    void SetSize(int32_t width, int32_t height);
    void SetTexelSize(const Vector2f& texelSize) { m_TexelSize = texelSize; }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
};

// Makes the screen manager's texture: registered, reset, woken with load
// mode 4, hide flags 61.
LowerResBlitTexture* CreateLowerResBlitTexture();
