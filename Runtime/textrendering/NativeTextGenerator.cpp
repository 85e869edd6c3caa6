/*
 * Lays out a text for a font and leaves finished, y-up geometry in the generator's public members.
 * Populate scales the settings, converts the text to UTF-16 and runs a new TextLayoutBuilder in
 * each round of a loop. Without best fit there is one round; with it, the rounds are a binary
 * search over font sizes and the last one supplies the results. Anchor and pivot offsets are then
 * applied to vertices, cursors and lines alike, so the three stay in step.
 */
#include "Runtime/textrendering/NativeTextGenerator.h"

#include <algorithm>
#include <cmath>

#include "Runtime/core/Strings/UnicodeConversion.h"
#include "Runtime/textrendering/Font.h"

namespace TextRendering
{
namespace
{
constexpr float kTextGeneratorUnlimited = 3.4028235e38f;

// Rounds down to a whole font size and caps it at kMaxFontSize: 12 at scale 1.3 is 15.6 and gives
// 15. The negated comparison also catches NaN, which would otherwise reach the integer conversion.
int32_t TextGeneratorSize(double value)
{
    const double floored = std::floor(value);
    if (!(floored > -2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(std::min(floored, double(kMaxFontSize)));
}
} // namespace

void NativeTextGenerator::Populate(const core::string& text, Font* font, const TextGenerationSettings& settings,
                                   uint32_t* error)
{
    uint32_t errorBits = 0;
    // Cleared first and set only at the very end. Without a font the call returns here with valid
    // false, while the vectors keep what an earlier call left.
    valid = false;
    layoutRounds = 0;
    if (font == nullptr)
    {
        if (error != nullptr)
            *error = kTextGeneratorNoFont;
        return;
    }
    const int32_t anchor = settings.anchor;
    const int32_t column = anchor >= 0 && anchor <= 8 ? anchor % 3 : 0;
    const float scale = settings.scaleFactor;
    float wrapWidth = settings.extents.x * scale + 0.0001f;
    float heightLimit = settings.extents.y * scale + 0.0001f;
    if (settings.horizontalMode == 1)
        wrapWidth = kTextGeneratorUnlimited;
    if (settings.verticalMode == 1)
        heightLimit = kTextGeneratorUnlimited;
    // With both directions unlimited there is no limit to fit into, so best fit is ignored.
    const bool fitting = settings.bestFit && (settings.verticalMode != 1 || settings.horizontalMode != 1);
    int32_t fontSize = settings.fontSize;
    if (fontSize == 0 && font->IsDynamic())
        fontSize = font->m_FontSize;
    int32_t startSize = TextGeneratorSize(double(fontSize) * scale);
    int32_t minimum = TextGeneratorSize(double(settings.bestFitMinSize) * scale);
    int32_t maximum = TextGeneratorSize(double(std::max(settings.bestFitMinSize, settings.bestFitMaxSize)) * scale);
    // std::clamp needs its lower bound not above its upper one, hence the inner max.
    if (fitting)
        startSize = std::clamp(startSize, minimum, std::max(minimum, maximum));
    int32_t current = startSize;

    // UTF-16 never needs more units than UTF-8 needs bytes, and the extra element keeps the buffer
    // non-empty for an empty text.
    std::vector<uint16_t> utf16(text.size() + 1);
    int32_t units = 0;
    if (!ConvertUTF8ToUTF16(text.c_str(), static_cast<int32_t>(text.size()), utf16.data(), units))
        units = 0;

    std::vector<UICharInfo> resultCharacters;
    Rectf rect;
    std::vector<Vector2f> cursors;
    std::vector<float> widths;
    int32_t written = 0;
    for (;;)
    {
        ++layoutRounds;
        vertices.assign(text.size() * 4 + 4, UIVertex());
        TextLayoutSettings layout;
        // The base size stays the same in all rounds and the size on trial enters as a ratio: base
        // 20 and trial 15 give 0.75.
        layout.baseSize = startSize;
        layout.sizeRatio = startSize != 0 ? float(current) / float(startSize) : 1.0f;
        layout.wrapWidth = wrapWidth;
        layout.heightLimit = heightLimit;
        layout.richText = settings.richText;
        layout.style = settings.fontStyle;
        layout.sizeTagScale = scale;
        layout.lineSpacing = settings.lineSpacing;
        layout.snapUnit = 1.0f;
        layout.alignment = column;
        layout.tabSize = 4;
        layout.pixelSnapping = true;
        layout.keepGoingPastLimit = settings.keepOutOfBounds;
        layout.alignToGlyphBounds = settings.alignToGlyphBounds;
        TextLayoutBuilder builder(utf16.data(), units, *font, settings.colour, layout, vertices);
        builder.Prepare();
        errorBits = 0;
        const bool success = builder.Layout(&errorBits);
        // Success raises the minimum to the current size, failure lowers the maximum below it.
        // From 14 in the range 10 to 20, if 15 is the largest that fits, the rounds run 14, 17,
        // 15, 16 and again 15 to collect the results. The +1 rounds the middle up; without it a
        // range of 10 to 11 would try 10 forever.
        if (fitting && minimum < maximum)
        {
            if (success)
                minimum = current;
            else
                maximum = current - 1;
            current = (minimum + maximum + 1) / 2;
            continue;
        }
        rect = builder.GetExtents();
        cursors = builder.GetCursorPositions();
        widths = builder.GetCharacterWidths();
        lines = builder.GetLines();
        written = builder.GetVerticesWritten();
        break;
    }
    fontSizeUsed = current;
    width =
        settings.measureOverflow && settings.horizontalMode == 1 ? rect.width : settings.extents.x * scale + 0.0001f;
    height =
        settings.measureOverflow && settings.verticalMode == 1 ? rect.height : settings.extents.y * scale + 0.0001f;

    float offsetX = 0.0f, offsetY = 0.0f;
    if (anchor >= 0 && anchor <= 8)
    {
        offsetX = column == 0 ? 0.0f : (column == 1 ? width / 2.0f : width);
        const int32_t row = anchor / 3;
        if (row == 0)
            offsetY = -rect.y;
        else if (row == 1)
            offsetY = (height - rect.height) / 2.0f - rect.y;
        else
            offsetY = height - (rect.y + rect.height);
    }
    offsetX -= settings.pivot.x * width;
    // The pivot counts from the bottom while the layout's y still grows downward here, so its y is
    // inverted.
    offsetY -= (1.0f - settings.pivot.y) * height;
    offsetX = std::floor(offsetX + 0.5f);
    offsetY = std::floor(offsetY + 0.5f);

    for (UIVertex& vertex : vertices)
        vertex.position = Vector3f(vertex.position.x + offsetX, -(vertex.position.y + offsetY), vertex.position.z);
    characters.resize(cursors.size());
    for (size_t c = 0; c < cursors.size(); ++c)
    {
        characters[c].cursorPos = Vector2f(cursors[c].x + offsetX, -(cursors[c].y + offsetY));
        characters[c].charWidth = c < widths.size() ? widths[c] : 0.0f;
    }
    for (UILineInfo& line : lines)
        line.topY = -(line.topY + offsetY);
    vertexCount = written;
    vertices.resize(size_t(std::max(written, 0)));
    valid = true;
    if (error != nullptr)
        *error = errorBits;
}
} // namespace TextRendering
