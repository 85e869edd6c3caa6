#pragma once
// The cache of generated texts. A TextMeshGenerator holds one layout result
// (a mesh with one submesh per material, the text's rectangle, the cursor
// position of every character) with the settings it was made from. Text
// meshes and the module interface ask Get for a generator by settings; one not
// asked for during more than 5 frames is destroyed by GarbageCollect, and the
// whole cache is emptied by Flush when fonts change. Main thread, no lock.
#include <cstdint>
#include <vector>

#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/BaseObject.h"

class Mesh;

namespace TextRendering
{
class Font;

inline constexpr int32_t kTextMeshGeneratorLifetime = 5;

class TextMeshGenerator
{
public:
    // Font null: the built-in "Arial.ttf". Anchor 9 matches any anchor and
    // alignment; alignment 3 means the anchor's column.
    static TextMeshGenerator* Get(const uint16_t* text, int32_t length, Font* font, int32_t anchor, int32_t alignment,
                                  bool richText, bool pixelCorrect, ColorRGBA32 colour, int32_t fontSize,
                                  float wrapWidth, float tabSize, float lineSpacing, float snapUnit, int32_t fontStyle);
    static void GarbageCollect();
    static void Flush();
    static size_t GetCacheSize();
    // Counts generations (tests and benchmarks).
    static int64_t GetGenerationCount();

    Vector2f GetRawTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int32_t index) const;
    int32_t GetCursorIndex(const Rectf& rect, const Vector2f& point) const;

    // The generated mesh, or null once it has been destroyed from outside.
    Mesh* GetMesh() const;
    const Rectf& GetRect() const { return m_Rect; }
    int32_t GetAnchor() const { return m_Anchor; }
    int32_t GetAlignment() const { return m_Alignment; }
    int32_t GetFontSize() const { return m_FontSize; }
    int32_t GetFontStyle() const { return m_FontStyle; }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    InstanceID GetFont() const { return m_Font; }

    ~TextMeshGenerator();

private:
    TextMeshGenerator() = default;
    void Generate();
    bool HasLiveMesh() const;

    Mesh* m_Mesh = nullptr;
    // The mesh's ID, to tell whether something else destroyed it: the mesh is
    // an object like any other and a search over every mesh can reach it.
    InstanceID m_MeshID = 0;
    InstanceID m_Font = 0;
    Rectf m_Rect;
    int32_t m_Anchor = 0;
    bool m_PixelCorrect = false;
    float m_WrapWidth = 0.0f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = false;
    int32_t m_FontSize = 0;
    float m_SnapUnit = 1.0f;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Colour;
    std::vector<uint16_t> m_Text;
    std::vector<Vector2f> m_CursorPositions;
    int32_t m_LastUsedFrame = 0;
};
} // namespace TextRendering
