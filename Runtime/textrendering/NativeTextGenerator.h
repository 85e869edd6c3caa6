#pragma once
// The native side of the script text generator: the results of the last
// layout (vertices, per-character and per-line records, extents) and
// Populate, which runs the layout with the script's settings, optionally
// searches the largest font size that fits (best fit), places the result by
// anchor and pivot in the target rectangle and flips it to y-up. Main thread.
#include <cstdint>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/textrendering/TextLayout.h"

namespace TextRendering
{
class Font;

enum TextGeneratorError : uint32_t
{
    kTextGeneratorSizeIgnored = 1,
    kTextGeneratorStyleIgnored = 2,
    kTextGeneratorNoFont = 4,
};

struct TextGenerationSettings
{
    ColorRGBA32 colour{255, 255, 255, 255};
    int32_t fontSize = 0;
    float scaleFactor = 1.0f;
    float lineSpacing = 1.0f;
    int32_t fontStyle = 0;
    bool richText = false;
    bool bestFit = false;
    int32_t bestFitMinSize = 0;
    int32_t bestFitMaxSize = 0;
    int32_t verticalMode = 0;   // 1: unlimited
    int32_t horizontalMode = 0; // 1: unlimited
    bool measureOverflow = false;
    int32_t anchor = 0;
    Vector2f extents{0.0f, 0.0f};
    Vector2f pivot{0.0f, 0.0f};
    bool keepOutOfBounds = false;
    bool alignToGlyphBounds = false;
};

class NativeTextGenerator
{
public:
    // error may be null.
    void Populate(const core::string& text, Font* font, const TextGenerationSettings& settings, uint32_t* error);

    std::vector<UIVertex> vertices;
    std::vector<UICharInfo> characters;
    std::vector<UILineInfo> lines;
    bool valid = false;
    float width = 0.0f;
    float height = 0.0f;
    int32_t vertexCount = 0;
    int32_t fontSizeUsed = 0;
    // Layout rounds of the last Populate (tests).
    int32_t layoutRounds = 0;
};
} // namespace TextRendering
