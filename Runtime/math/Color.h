#pragma once
// Float and packed byte colours, HTML-style colour parsing, black-body colours
// and the project's active colour space.
#include <cstdint>

struct ColorRGBAf
{
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr ColorRGBAf() = default;
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f)
        : r(inR)
        , g(inG)
        , b(inB)
        , a(inA)
    {
    }

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
};

static_assert(sizeof(ColorRGBAf) == 16, "four packed floats");

inline constexpr bool operator==(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// Bytes r, g, b, a in this order in memory.
struct ColorRGBA32
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA)
        : r(inR)
        , g(inG)
        , b(inB)
        , a(inA)
    {
    }

    // Each channel clamped to [0, 1] (NaN gives 0), scaled to 255 and rounded
    // half up.
    static ColorRGBA32 FromColorRGBA(const ColorRGBAf& color);
};

static_assert(sizeof(ColorRGBA32) == 4, "four packed bytes");

inline constexpr bool operator==(const ColorRGBA32& x, const ColorRGBA32& y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// Reads "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (hex digits in either case) or
// one of 22 colour names compared without ASCII case. out is set to opaque
// white first and keeps it when the text is refused (false).
bool ParseHtmlColor(const char* text, ColorRGBA32& out);

// Approximate colour of a black body at the temperature in kelvin (clamped to
// 1000-40000 K); alpha 1.
ColorRGBAf ColorFromTemperature(float kelvin);

// The player settings' active colour space, or -1 while no player settings
// exist. The object model installs the reader when it creates the player
// settings; until then (and after it clears the reader with null) the settings
// do not exist.
using ActiveColorSpaceReader = int (*)();
void SetActiveColorSpaceReader(ActiveColorSpaceReader reader);
int QueryActiveColorSpace();
