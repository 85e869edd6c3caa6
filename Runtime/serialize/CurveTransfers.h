#pragma once
// Serialized forms of keyframes, AnimationCurve and Gradient.
//
// Keyframe ("Keyframe", version 2): "time", "value", "inSlope", "outSlope",
// float; 16 bytes.
// AnimationCurve ("AnimationCurve", version 2): "m_Curve" ("vector" of
// Keyframe, meta 1), "m_PreInfinity", "m_PostInfinity", "m_RotationOrder" (int,
// meta 1); binary 4 + 16 x keys + 12 bytes. Every read resets the curve's
// evaluation caches.
// Gradient ("Gradient", version 2): "key0".."key7" (ColorRGBA), "ctime0"..
// "ctime7", "atime0".."atime7" (UInt16), "m_Mode" (int), "m_NumColorKeys",
// "m_NumAlphaKeys" (UInt8), all meta 1, then padding to 4: 168 bytes from an
// aligned position. Version 1 stored the keys as packed colours. Every read
// ends with the key checks (at least two colour and two alpha keys).
#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Gradient.h"
#include "Runtime/serialize/ArrayTransfers.h"

template <>
struct SerializeTraits<Keyframe>
{
    static const char* TypeName() { return "Keyframe"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 16;
};
// The gradient's stored field names, shared by every back end (binary and JSON).
extern const char* const kGradientKeyNames[Gradient::kMaxKeys];
extern const char* const kGradientColorTimeNames[Gradient::kMaxKeys];
extern const char* const kGradientAlphaTimeNames[Gradient::kMaxKeys];

// The key count and the three infinity and order words.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AnimationCurve, kTypeNameAnimationCurve, 16)
// Eight colours, sixteen key times, the mode and the two key counts.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Gradient, kTypeNameGradient, 8 * 16 + 16 * 2 + 4 + 2)

// Keys move as one block in the native byte order.
VELTO_TRANSFER_AS_MEMORY_IMAGE(Keyframe, time, value, inSlope, outSlope);

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Keyframe& key)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "time", key.time);
    TransferField(transfer, "value", key.value);
    TransferField(transfer, "inSlope", key.inSlope);
    TransferField(transfer, "outSlope", key.outSlope);
}

// The key array of a curve ("Array" of "Keyframe" inside its field).
template <typename TTransfer>
auto TransferKeyframeArray(TTransfer& transfer, dynamic_array<Keyframe>& keys)
{
    return TransferArrayValue(transfer, keys);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AnimationCurve& curve)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, kFieldNameCurve, curve.m_Curve, kMetaFlagMember);
    TransferField(transfer, "m_PreInfinity", curve.m_PreInfinity, kMetaFlagMember);
    TransferField(transfer, "m_PostInfinity", curve.m_PostInfinity, kMetaFlagMember);
    TransferField(transfer, "m_RotationOrder", curve.m_RotationOrder, kMetaFlagMember);
    if constexpr (!std::is_same_v<TTransfer, TypeTreeBuilder> && !std::is_same_v<TTransfer, DirectBinaryWrite> &&
                  !std::is_same_v<TTransfer, IDRemapTransfer>)
        curve.ResetSegmentCache();
}

void TransferValue(TypeTreeBuilder& transfer, Gradient& gradient);
void TransferValue(DirectBinaryRead& transfer, Gradient& gradient);
void TransferValue(SwappedBinaryRead& transfer, Gradient& gradient);
void TransferValue(DirectBinaryWrite& transfer, Gradient& gradient);
void TransferValue(TolerantBinaryRead& transfer, Gradient& gradient);
inline void TransferValue(IDRemapTransfer&, Gradient&) {}
