#pragma once
// TextRenderingPrivate::TextMesh: a text shown as a mesh in the 3-D world. It
// keeps the text and its font settings, asks the text-mesh cache for the laid
// out mesh and copies it, scaled by the font's pixel scale times the character
// size and flipped to y-up, into a mesh of its own. Setters rebuild only on a
// change. Main thread.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/Component.h"

class Mesh;
class MeshRenderer;

namespace TextRendering
{
class Font;
}

namespace TextRenderingPrivate
{
class TextMesh : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TextMesh, Velto::Component)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 102;

    TextMesh(MemoryLabel label, ObjectCreationMode mode);
    ~TextMesh() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void Reset() override;

    // m_Font, else the built-in "Arial.ttf".
    TextRendering::Font* GetFont() const;
    Mesh* GetMesh();
    const core::string& GetText() const { return m_Text; }
    void SetText(const core::string& text);
    void SetFont(TextRendering::Font* font);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float size);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 colour);
    InstanceID GetFontInstanceID() const { return m_Font.GetInstanceID(); }
    int16_t GetAnchor() const { return m_Anchor; }
    int16_t GetAlignment() const { return m_Alignment; }
    void SetAnchor(int16_t anchor) { m_Anchor = anchor; }
    void SetAlignment(int16_t alignment) { m_Alignment = alignment; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    void SetFontStyle(int32_t style) { m_FontStyle = style; }
    void SetOffsetZ(float z) { m_OffsetZ = z; }

    void SetupRenderer();
    void ApplyToMesh();
    // Counts mesh rebuilds (tests).
    int32_t GetRebuildCount() const { return m_RebuildCount; }

    static void InitializeClass();

private:
    MeshRenderer* FindTextMeshRenderer() const;

    core::string m_Text;
    PPtr<TextRendering::Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    bool m_RichText = true;
    Mesh* m_Mesh = nullptr;
    int32_t m_RebuildCount = 0;
};
} // namespace TextRenderingPrivate
