#pragma once
// The engine's script value structs that script fields may hold and the engine
// saves: their members in the order the stored data uses. Matrix4x4 keeps its
// sixteen floats column by column (m00, m10, m20, m30, m01, ...).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
struct Vector2
{
    float x, y;
};
struct Vector3
{
    float x, y, z;
};
struct Vector4
{
    float x, y, z, w;
};
struct Quaternion
{
    float x, y, z, w;
};
struct Color
{
    float r, g, b, a;
};
struct Color32
{
    uint8_t r, g, b, a;
};
struct Rect
{
    float m_XMin, m_YMin, m_Width, m_Height;
};
struct Bounds
{
    Vector3 m_Center, m_Extents;
};
struct Matrix4x4
{
    float m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33;
};
struct LayerMask
{
    int32_t m_Mask;
};
struct PropertyName
{
    int32_t id;
};

// Registers the structs above in the engine image.
void DescribeSerializableValues(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
