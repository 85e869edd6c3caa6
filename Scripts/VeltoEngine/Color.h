#pragma once
// VeltoEngine.Color: four single channels (r, g, b, a; 16 bytes), nominally
// 0 to 1 and never clamped on their own.
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
struct Color
{
    float r, g, b, a;

    Color() = default;
    constexpr Color(float inR, float inG, float inB, float inA)
        : r(inR)
        , g(inG)
        , b(inB)
        , a(inA)
    {
    }
    constexpr Color(float inR, float inG, float inB)
        : r(inR)
        , g(inG)
        , b(inB)
        , a(1.0f)
    {
    }

    static Color Red();
    static Color Green();
    static Color Blue();
    static Color White();
    static Color Black();
    static Color Grey();
    static Color Cyan();
    static Color Magenta();
    static Color Yellow();
    static Color TransparentBlack();

    static Vector4 ToVector4(Color c);
    static Color MultiplyByScalar(Color c, float s);
    static Color LerpClamped(Color a, Color b, float t);
    // The Vector4 tolerance on the four channels.
    static bool Equal(Color a, Color b);

    int32_t GetHashCode() const;
    bool Equals(Ref<System::Object> other) const;
    Ref<System::String> ToString() const;
};
static_assert(sizeof(Color) == 16);
} // namespace VeltoEngine
