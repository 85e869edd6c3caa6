#pragma once
// Rich-text markup of UTF-16 texts: tags b, i, color, size, material and
// quad (with attributes x, y, width, height), their records in text order,
// the balance rule that rejects badly nested markup as a whole, and the
// format stack through which the layout applies the records. Tag characters
// stay in the text; the layout gives them empty quads.
#include <cstdint>
#include <vector>

#include "Runtime/math/Color.h"

namespace TextRendering
{
enum TextFormatFlags : int32_t
{
    kTextFormatBold = 1,
    kTextFormatItalic = 2,
    kTextFormatColor = 4,
    kTextFormatSize = 8,
    kTextFormatMaterial = 16,
    kTextFormatQuad = 32,
    kTextFormatClosing = 0x8000,
};

struct TextFormatTag
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t style = 0;
    ColorRGBA32 colour{255, 255, 255, 255};
    int32_t size = 0;
    int32_t material = 0;
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    int32_t flags = 0;
};

struct TextFormat
{
    int32_t style = 0;
    ColorRGBA32 colour{255, 255, 255, 255};
    int32_t size = 0;
    int32_t material = 0;
    float quadX = 0.0f, quadY = 0.0f, quadWidth = 1.0f, quadHeight = 1.0f;
};

// Fills the list from the text; empty afterwards when the markup is not
// balanced.
void ParseRichTextTags(const uint16_t* text, int32_t length, std::vector<TextFormatTag>& tags);
bool AreTagsBalanced(const std::vector<TextFormatTag>& tags);

class TextFormatStack
{
public:
    void Init(int32_t style, ColorRGBA32 colour, int32_t size);
    void Apply(const TextFormatTag& tag);
    const TextFormat& Top() const { return m_Entries.back(); }

private:
    std::vector<TextFormat> m_Entries;
};
} // namespace TextRendering
