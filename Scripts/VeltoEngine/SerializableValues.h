#pragma once
// The engine's script value structs that script fields may hold and the engine
// saves: their members in the order the stored data uses. Matrix4x4 keeps its
// sixteen floats column by column (m00, m10, m20, m30, m01, ...).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Bounds.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Matrix4x4.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
// Bit n stands for layer n; -1 is every layer. Converts to and from int32
// bit for bit.
struct LayerMask
{
    int32_t m_Mask;

    static constexpr LayerMask FromInt(int32_t mask) { return LayerMask{mask}; }
    constexpr operator int32_t() const { return m_Mask; }
    // The script side's two implicit conversions, the same 32 bits both ways.
    static int32_t ToInt(LayerMask mask) { return mask.m_Mask; }
};
struct PropertyName
{
    int32_t id;
};

// Registers the structs above in the engine image.
void DescribeSerializableValues(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
