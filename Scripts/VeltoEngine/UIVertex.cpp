/*
 * Supplies the default vertex values for UI geometry and registers the UI vertex, character and
 * line records with the script runtime. StaticConstructor fills s_Statics, and the three accessors
 * return copies read through Statics<UIVertex>().
 */
#include "Scripts/VeltoEngine/UIVertex.h"

#include "Platform/ambrel/Script.h"

namespace VeltoEngine
{
UIVertex::StaticFields UIVertex::s_Statics;

void UIVertex::StaticConstructor()
{
    // The two defaults must be set before the vertex is built, because it copies both of them.
    s_Statics.DefaultColor = Color32(255, 255, 255, 255);
    s_Statics.DefaultTangent = Vector4(1.0f, 0.0f, 0.0f, -1.0f);
    UIVertex vertex{};
    vertex.position = Vector3(0.0f, 0.0f, 0.0f);
    // The normal points along negative z, and the default tangent along positive x with -1 in its
    // fourth component.
    vertex.normal = Vector3(0.0f, 0.0f, -1.0f);
    vertex.color = s_Statics.DefaultColor;
    vertex.uv0 = Vector2(0.0f, 0.0f);
    vertex.uv1 = Vector2(0.0f, 0.0f);
    vertex.uv2 = Vector2(0.0f, 0.0f);
    vertex.uv3 = Vector2(0.0f, 0.0f);
    vertex.tangent = s_Statics.DefaultTangent;
    // Stored last, once every field is filled in. It is a copy, so a later change to DefaultColor
    // would not reach it.
    s_Statics.SimpleVertex = vertex;
}

UIVertex UIVertex::SimpleVertex()
{
    return Statics<UIVertex>().SimpleVertex;
}

Color32 UIVertex::DefaultColor()
{
    return Statics<UIVertex>().DefaultColor;
}

Vector4 UIVertex::DefaultTangent()
{
    return Statics<UIVertex>().DefaultTangent;
}

void UIVertex::DescribeClass(ambrel::ClassBuilder<UIVertex>& c)
{
    // The static fields are registered under names that differ from their C++ members, so renaming
    // a member does not change what scripts see.
    c.VELTO_FIELD(UIVertex, position)
        .VELTO_FIELD(UIVertex, normal)
        .VELTO_FIELD(UIVertex, color)
        .VELTO_FIELD(UIVertex, uv0)
        .VELTO_FIELD(UIVertex, uv1)
        .VELTO_FIELD(UIVertex, uv2)
        .VELTO_FIELD(UIVertex, uv3)
        .VELTO_FIELD(UIVertex, tangent)
        .StaticField("s_DefaultColor", &s_Statics.DefaultColor, ambrel::kFieldPrivate)
        .StaticField("s_DefaultTangent", &s_Statics.DefaultTangent, ambrel::kFieldPrivate)
        .StaticField("simpleVert", &s_Statics.SimpleVertex, ambrel::kFieldPublic)
        .StaticConstructor<&UIVertex::StaticConstructor>();
}
void UICharInfo::DescribeClass(ambrel::ClassBuilder<UICharInfo>& c)
{
    c.VELTO_FIELD(UICharInfo, cursorPos).VELTO_FIELD(UICharInfo, charWidth);
}

void UILineInfo::DescribeClass(ambrel::ClassBuilder<UILineInfo>& c)
{
    c.VELTO_FIELD(UILineInfo, startCharIdx)
        .VELTO_FIELD(UILineInfo, height)
        .VELTO_FIELD(UILineInfo, topY)
        .VELTO_FIELD(UILineInfo, leading);
}

} // namespace VeltoEngine
