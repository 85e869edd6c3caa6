/*
 * Turns float colours, HTML-style text and temperatures into colour values, and answers
 * colour-space queries through an installed callback. The conversions keep no state; text parsing
 * either matches the name table or checks and expands hex digits before handing them to the byte
 * reader. The one piece of shared state is the reader pointer, which the setter replaces, the
 * query calls and the report object's test inspects.
 */
#include "Runtime/math/Color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Utilities/InstalledFunctionReport.h"

namespace
{
// Holds no alpha; a matched name is made opaque by ParseHtmlColor.
struct NamedColor
{
    const char* name;
    uint8_t r, g, b;
};

// Searched in this order; the first match wins.
const NamedColor kNamedColors[] = {
    {"red", 255, 0, 0},           {"cyan", 0, 255, 255},    {"blue", 0, 0, 255},       {"darkblue", 0, 0, 160},
    {"lightblue", 173, 216, 230}, {"purple", 128, 0, 128},  {"yellow", 255, 255, 0},   {"lime", 0, 255, 0},
    {"fuchsia", 255, 0, 255},     {"white", 255, 255, 255}, {"silver", 192, 192, 192}, {"grey", 128, 128, 128},
    {"black", 0, 0, 0},           {"orange", 255, 165, 0},  {"brown", 165, 42, 42},    {"maroon", 128, 0, 0},
    {"green", 0, 128, 0},         {"olive", 128, 128, 0},   {"navy", 0, 0, 128},       {"teal", 0, 128, 128},
    {"aqua", 0, 255, 255},        {"magenta", 255, 0, 255},
};

ActiveColorSpaceReader s_ActiveColorSpaceReader = nullptr;
// The lambda reads the pointer when it is called, so its answer follows later installs and
// removals.
const InstalledFunctionReport s_ActiveColorSpaceReaderReport("ActiveColorSpaceReader",
                                                             [] { return s_ActiveColorSpaceReader != nullptr; });

float ClampUnit(float value)
{
    // Written so that NaN fails both tests and lands on 0.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// The scaled value is never negative, so truncation after adding 0.5 rounds
// half up.
uint8_t UnitToByte(float value)
{
    // 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which truncates to 255, so the cast never
    // exceeds a byte.
    return uint8_t(ClampUnit(value) * 255.0f + 0.5f); // NOLINT(bugprone-incorrect-roundings)
}
} // namespace

ColorRGBA32 ColorRGBA32::FromColorRGBA(const ColorRGBAf& color)
{
    return ColorRGBA32(UnitToByte(color.r), UnitToByte(color.g), UnitToByte(color.b), UnitToByte(color.a));
}

bool ParseHtmlColor(const char* text, ColorRGBA32& out)
{
    // Set before the null test, so that every refusal below leaves opaque white behind.
    out = ColorRGBA32(255, 255, 255, 255);
    if (text == nullptr)
        return false;

    // Text without a leading # is only tried as a name, so bare hex digits are refused.
    if (text[0] != '#')
    {
        for (const NamedColor& named : kNamedColors)
        {
            if (CompareStringsIgnoreCase(text, named.name) == 0)
            {
                out = ColorRGBA32(named.r, named.g, named.b, 255);
                return true;
            }
        }
        return false;
    }

    // The length includes the #, so 9 is the longest form, #rrggbbaa.
    const size_t length = std::strlen(text);
    if (length > 9)
        return false;
    // The byte reader does not validate, so every digit is checked first.
    for (size_t i = 1; i < length; ++i)
        if (std::isxdigit(static_cast<unsigned char>(text[i])) == 0)
            return false;

    // The short forms stand for each digit written twice (#1234 = #11223344).
    char digits[8];
    size_t digitCount = 0;
    if (length == 4 || length == 5)
    {
        for (size_t i = 1; i < length; ++i)
        {
            digits[digitCount++] = text[i];
            digits[digitCount++] = text[i];
        }
    }
    else if (length == 7 || length == 9)
    {
        for (size_t i = 1; i < length; ++i)
            digits[digitCount++] = text[i];
    }
    else
    {
        // Reached for lengths 1, 2, 3, 6 and 8, which match no accepted form.
        return false;
    }

    // Six digits overwrite only three bytes, so the preset 255 remains as alpha; eight digits
    // replace it too.
    uint8_t bytes[4] = {255, 255, 255, 255};
    HexToBytes(digits, digitCount / 2, bytes);
    out = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

ColorRGBAf ColorFromTemperature(float kelvin)
{
    // Rational fits of the black-body curve over x = kelvin / 1000; the two
    // halves meet at 6570 K.
    const float x = kelvin < 1000.0f ? 1.0f : std::min(kelvin, 40000.0f) / 1000.0f;
    const float q = x * x;
    const float kSplit = 6.57f;
    auto clampFit = [](float value) { return std::clamp(value, 0.0f, 1.0f); };

    float r, g, b;
    // The upper fits have denominators that reach zero below the split (near x = 3.5 for red and
    // 2.7 for green), so they must not be used there.
    if (x < kSplit)
    {
        r = 1.0f;
        // At 1000 K, x is 1 and green is about 126 / 3028 = 0.04.
        g = clampFit((414.271f * x - 399.809f + 111.543f * q) / (164.143f * x + 2779.24f + 84.7356f * q));
    }
    else
    {
        r = clampFit((0.216422f * x + 1.35651f + 0.000633715f * q) / (0.918711f * x - 3.24223f));
        g = clampFit((734.616f * x + 1370.38f + 0.689955f * q) / (1699.87f * x - 4625.69f));
    }
    if (x > kSplit)
        b = 1.0f;
    else
        b = clampFit((348.963f - 523.53f * x + 183.62f * q) / (2848.82f - 214.52f * x + 78.8614f * q));
    return ColorRGBAf(r, g, b, 1.0f);
}

void SetActiveColorSpaceReader(ActiveColorSpaceReader reader)
{
    s_ActiveColorSpaceReader = reader;
}

// Nothing is cached: the reader runs on every query.
int QueryActiveColorSpace()
{
    return s_ActiveColorSpaceReader != nullptr ? s_ActiveColorSpaceReader() : -1;
}
