#pragma once
// GUITexture: a GUI element that draws a texture over the camera in pixel
// space. Its rectangle is its transform's position and scale in normalized
// screen units plus a pixel inset; the four pixel borders make a nine-slice.
// It keeps its own property sheet ("_MainTex" and its scale/offset) and
// rebuilds it when the texture's size or the mip limit changes.
// Main thread only.
#include <cstdint>

#include "Runtime/camera/GUIElement.h"
#include "Runtime/graphics/Texture.h"

class GUITexture : public GUIElement
{
    VELTO_DECLARE_OBJECT_CLASS(GUITexture, GUIElement)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 131;

    GUITexture(MemoryLabel label, ObjectCreationMode mode);
    ~GUITexture() override;

    void OnLoaded(int32_t loadMode) override;
    void Reset() override;
    void ResetFields();

    void Render(const Rectf& screenRect, PassApplyContext& context) override;
    Rectf GetScreenRect(const Rectf& screenRect) override;
    void DrawQuad(const Rectf& rect, PassApplyContext& context);

    void SetTexture(Texture* texture);
    Texture* GetTexture() const;
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetBorders(int32_t left, int32_t right, int32_t top, int32_t bottom)
    {
        m_LeftBorder = left;
        m_RightBorder = right;
        m_TopBorder = top;
        m_BottomBorder = bottom;
    }
    ShaderPropertySheet* GetPropertySheet() const { return m_Sheet; }

    static void CleanupClass();

    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset;
    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;

private:
    void BuildPropertySheet();
    void CacheTextureSize(Texture* texture);

    ShaderPropertySheet* m_Sheet = nullptr;
    int32_t m_ImageWidth = 0;
    int32_t m_ImageHeight = 0;
    int32_t m_MipSkip = 0;
};
