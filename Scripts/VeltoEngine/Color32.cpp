/*
 * Converts between float and byte channels; FromColor sends each channel, alpha included, through
 * one shared helper.
 */
#include "Scripts/VeltoEngine/Color32.h"

#include <cmath>

#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace VeltoEngine
{
namespace
{
uint8_t Color32FromChannel(float channel)
{
    float scaled = Mathf::ClampUnit(channel) * 255.0f;
    // Converting NaN to an integer is undefined in C++; the clamp leaves only
    // NaN outside [0, 255].
    if (std::isnan(scaled))
        return 0;
    // The cast drops the fraction: 0.5 scales to 127.5 and becomes 127.
    return static_cast<uint8_t>(static_cast<int32_t>(scaled));
}
} // namespace

Color32 Color32::FromColor(Color c)
{
    return Color32(Color32FromChannel(c.r), Color32FromChannel(c.g), Color32FromChannel(c.b), Color32FromChannel(c.a));
}

Color Color32::ToColor(Color32 c)
{
    // Dividing by 255 maps 255 back to exactly 1, but 127 gives about 0.498, so a 0.5 that went
    // through FromColor does not return as 0.5.
    return Color(static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
                 static_cast<float>(c.a) / 255.0f);
}

Ref<System::String> Color32::ToString() const
{
    return FormatBoxedValues("Color32({0}, {1}, {2}, {3})", r, g, b, a);
}
} // namespace VeltoEngine
