#pragma once
// VeltoEngine.UIVertex: one vertex of generated UI geometry (76 bytes, the
// layout the engine reads), with the defaults new vertices start from; and
// the text generator's per-character and per-line records (UICharInfo,
// UILineInfo) in the layout the engine writes.
#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector2 uv2;
    Vector2 uv3;
    Vector4 tangent;

    // Filled by the static constructor; read through Statics<UIVertex>().
    struct StaticFields;
    static StaticFields s_Statics;
    static void StaticConstructor();

    // White, tangent (1, 0, 0, -1), normal (0, 0, -1), everything else zero.
    static UIVertex SimpleVertex();
    static Color32 DefaultColor();
    static Vector4 DefaultTangent();

    static void DescribeClass(ambrel::ClassBuilder<UIVertex>& c);
};
static_assert(sizeof(UIVertex) == 76);

struct UIVertex::StaticFields
{
    Color32 DefaultColor;
    Vector4 DefaultTangent;
    UIVertex SimpleVertex;
};
// Where a character's cursor sits and how wide the character is.
struct UICharInfo
{
    Vector2 cursorPos;
    float charWidth = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<UICharInfo>& c);
};
static_assert(sizeof(UICharInfo) == 12);

// A line: its first character, its height, its top and the leading above it.
struct UILineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.0f;
    float leading = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<UILineInfo>& c);
};
static_assert(sizeof(UILineInfo) == 16);
} // namespace VeltoEngine
