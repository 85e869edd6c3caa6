#pragma once
// The native style values behind the script-side GUIStyle, GUIStyleState and
// RectOffset objects, and their stored form in every back end:
//
// RectOffset ("RectOffset"): "m_Left", "m_Right", "m_Top", "m_Bottom" int.
// GUIStyleState ("GUIStyleState"): "m_Background" (a texture reference),
//   "m_TextColor" ColorRGBA.
// GUIStyle ("GUIStyle"): "m_Name" string; eight states "m_Normal", "m_Hover",
//   "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive",
//   "m_OnFocused"; "m_Border", "m_Margin", "m_Padding", "m_Overflow"
//   RectOffset; "m_Font" (a font reference); "m_FontSize", "m_FontStyle",
//   "m_Alignment" int; "m_WordWrap", "m_RichText" bool, then an align;
//   "m_TextClipping", "m_ImagePosition" int; "m_ContentOffset" Vector2f;
//   "m_FixedWidth", "m_FixedHeight" float; "m_StretchWidth", "m_StretchHeight"
//   bool, then an align.
//
// The texture and font references are instance IDs. The binary back ends
// store them as PPtrs ("m_FileID", "m_PathID"); JSON as an object with the one
// member "instanceID".
//
// Plain values: copied whole, no thread rules of their own.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/TransferField.h"

class JsonWriteTransfer;
class JsonReadTransfer;

struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;
};

// A style's texture or font, by instance ID (0: none).
struct GUIStyleTextureReference
{
    InstanceID instanceID = 0;
};
struct GUIStyleFontReference
{
    InstanceID instanceID = 0;
};

struct GUIStyleState
{
    GUIStyleTextureReference m_Background;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
};

// Default-constructed: an empty name, every state without background and
// with black text, everything else 0 or false except rich text and stretched
// width.
struct GUIStyle
{
    static constexpr int kStateCount = 8;

    core::string m_Name;
    GUIStyleState m_States[kStateCount]; // normal, hover, active, focused, then their "on" forms
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    GUIStyleFontReference m_Font;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
    // Where the script side scrolled the content to inside a clipping
    // style; never stored.
    Vector2f m_ClipOffset = Vector2f(0.0f, 0.0f);
};

// The states' stored names, in order.
extern const char* const kGUIStyleStateNames[GUIStyle::kStateCount];

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(RectOffset, "RectOffset", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(GUIStyleTextureReference, "PPtr<Texture2D>", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(GUIStyleFontReference, "PPtr<Font>", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(GUIStyleState, "GUIStyleState", 28)
// Name length, 8 states, 4 offsets, font, 3 ints, 2 bools padded, 2 ints,
// the offset vector, 2 floats, 2 bools padded.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(GUIStyle, "GUIStyle", 4 + 8 * 28 + 4 * 16 + 12 + 12 + 4 + 8 + 8 + 8 + 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, RectOffset& value)
{
    TransferField(transfer, "m_Left", value.m_Left);
    TransferField(transfer, "m_Right", value.m_Right);
    TransferField(transfer, "m_Top", value.m_Top);
    TransferField(transfer, "m_Bottom", value.m_Bottom);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, GUIStyleTextureReference& value)
{
    TransferPPtrValue(transfer, value.instanceID);
}
template <typename TTransfer>
void TransferValue(TTransfer& transfer, GUIStyleFontReference& value)
{
    TransferPPtrValue(transfer, value.instanceID);
}
void TransferValue(JsonWriteTransfer& transfer, GUIStyleTextureReference& value);
void TransferValue(JsonReadTransfer& transfer, GUIStyleTextureReference& value);
void TransferValue(JsonWriteTransfer& transfer, GUIStyleFontReference& value);
void TransferValue(JsonReadTransfer& transfer, GUIStyleFontReference& value);

template <typename TTransfer>
void TransferValue(TTransfer& transfer, GUIStyleState& value)
{
    TransferField(transfer, "m_Background", value.m_Background);
    TransferField(transfer, "m_TextColor", value.m_TextColor);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, GUIStyle& style)
{
    TransferField(transfer, "m_Name", style.m_Name);
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        TransferField(transfer, kGUIStyleStateNames[i], style.m_States[i]);
    TransferField(transfer, "m_Border", style.m_Border);
    TransferField(transfer, "m_Margin", style.m_Margin);
    TransferField(transfer, "m_Padding", style.m_Padding);
    TransferField(transfer, "m_Overflow", style.m_Overflow);
    TransferField(transfer, "m_Font", style.m_Font);
    TransferField(transfer, "m_FontSize", style.m_FontSize);
    TransferField(transfer, "m_FontStyle", style.m_FontStyle);
    TransferField(transfer, "m_Alignment", style.m_Alignment);
    TransferField(transfer, "m_WordWrap", style.m_WordWrap);
    TransferField(transfer, "m_RichText", style.m_RichText);
    TransferAlign(transfer);
    TransferField(transfer, "m_TextClipping", style.m_TextClipping);
    TransferField(transfer, "m_ImagePosition", style.m_ImagePosition);
    TransferField(transfer, "m_ContentOffset", style.m_ContentOffset);
    TransferField(transfer, "m_FixedWidth", style.m_FixedWidth);
    TransferField(transfer, "m_FixedHeight", style.m_FixedHeight);
    TransferField(transfer, "m_StretchWidth", style.m_StretchWidth);
    TransferField(transfer, "m_StretchHeight", style.m_StretchHeight);
    TransferAlign(transfer);
}
