#pragma once
// Serialized forms of the engine's basic value types, one TransferValue per
// back end (through one template where the field list is the same for all):
//
// | Type          | Stored name  | Ver | Fields                                   |
// | Vector2f      | "Vector2f"   | 1   | "x", "y" float (entry 0x200000)          |
// | Vector3f      | "Vector3f"   | 1   | "x", "y", "z" float (entry 0x200000)     |
// | Vector4f      | "Vector4f"   | 1   | "x" .. "w" float (entry 0x200000)        |
// | Quaternionf   | "Quaternionf"| 1   | "x" .. "w" float (entry 0x200000)        |
// | ColorRGBAf    | "ColorRGBA"  | 1   | "r" .. "a" float, meta 1 (entry 0x200000)|
// | ColorRGBA32   | "ColorRGBA"  | 2   | "rgba" unsigned int, meta 1              |
// | Rectf         | "Rectf"      | 2   | "x", "y", "width", "height" float        |
// | AABB          | "AABB"       | 1   | "m_Center", "m_Extent" Vector3f          |
// | Hash128       | "Hash128"    | 1   | "bytes[0]" .. "bytes[15]" UInt8          |
// | BitField      | "BitField"   | 2   | "m_Bits" unsigned int, meta 0x400001     |
// | Matrix4x4f    | "Matrix4x4f" | 1   | "e00" .. "e33" float, row by row         |
//
// Binary forms are the fields in order without padding. A ColorRGBA32 keeps its
// byte order r, g, b, a in the stream whatever the data's byte order. PPtr<T>
// needs the object model and has its forms in Runtime/objects/serialize/PPtrTransfers.h.
#include <cstdio>
#include <cstring>

#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/core/Utilities/GUID.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/serialize/BitField.h"
#include "Runtime/serialize/TransferField.h"

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Vector2f, kTypeNameVector2f, 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Vector3f, kTypeNameVector3f, 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Vector4f, kTypeNameVector4f, 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Quaternionf, kTypeNameQuaternionf, 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ColorRGBAf, kTypeNameColorRGBA, 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ColorRGBA32, kTypeNameColorRGBA, 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Rectf, kTypeNameRectf, 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(AABB, kTypeNameAABB, 24)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Hash128, "Hash128", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(GUID, "GUID", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BitField, kTypeNameBitField, 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(Matrix4x4f, kTypeNameMatrix4x4f, 64)

// The vectors and the float colour are stored as their memory image.
VELTO_TRANSFER_AS_MEMORY_IMAGE(Vector2f, x, y);
VELTO_TRANSFER_AS_MEMORY_IMAGE(Vector3f, x, y, z);
VELTO_TRANSFER_AS_MEMORY_IMAGE(Vector4f, x, y, z, w);
VELTO_TRANSFER_AS_MEMORY_IMAGE(Quaternionf, x, y, z, w);
VELTO_TRANSFER_AS_MEMORY_IMAGE(ColorRGBAf, r, g, b, a);

// Fixed runs that are not their memory image: the rectangle and the matrix
// (stored row by row, kept by column), the box, the hash and the GUID. The
// direct read checks each one's bound once.
VELTO_TRANSFER_AS_FIXED_RUN(Rectf);
VELTO_TRANSFER_AS_FIXED_RUN(AABB);
VELTO_TRANSFER_AS_FIXED_RUN(Hash128);
VELTO_TRANSFER_AS_FIXED_RUN(GUID);
VELTO_TRANSFER_AS_FIXED_RUN(Matrix4x4f);

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Vector2f& value)
{
    TransferMarkVectorValue(transfer);
    TransferField(transfer, "x", value.x);
    TransferField(transfer, "y", value.y);
}

// The stored form every three- and four-float vector shares: the vector mark,
// then "x", "y", "z" (and "w"). Any struct with those members can use them.
template <typename TTransfer, typename TVector>
void TransferVectorXYZ(TTransfer& transfer, TVector& value)
{
    TransferMarkVectorValue(transfer);
    TransferField(transfer, "x", value.x);
    TransferField(transfer, "y", value.y);
    TransferField(transfer, "z", value.z);
}

template <typename TTransfer, typename TVector>
void TransferVectorXYZW(TTransfer& transfer, TVector& value)
{
    TransferVectorXYZ(transfer, value);
    TransferField(transfer, "w", value.w);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Vector3f& value)
{
    TransferVectorXYZ(transfer, value);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Vector4f& value)
{
    TransferVectorXYZW(transfer, value);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Quaternionf& value)
{
    TransferVectorXYZW(transfer, value);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ColorRGBAf& value)
{
    TransferMarkVectorValue(transfer);
    TransferField(transfer, "r", value.r, kMetaFlagMember);
    TransferField(transfer, "g", value.g, kMetaFlagMember);
    TransferField(transfer, "b", value.b, kMetaFlagMember);
    TransferField(transfer, "a", value.a, kMetaFlagMember);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Rectf& value)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "x", value.x);
    TransferField(transfer, "y", value.y);
    TransferField(transfer, "width", value.width);
    TransferField(transfer, "height", value.height);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, AABB& value)
{
    TransferField(transfer, "m_Center", value.m_Center);
    TransferField(transfer, "m_Extent", value.m_Extent);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Hash128& value)
{
    static const char* const kByteNames[16] = {
        "bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
        "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&value);
    for (int i = 0; i < 16; ++i)
        TransferField(transfer, kByteNames[i], bytes[i]);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, GUID& value)
{
    TransferField(transfer, "data[0]", value.data[0]);
    TransferField(transfer, "data[1]", value.data[1]);
    TransferField(transfer, "data[2]", value.data[2]);
    TransferField(transfer, "data[3]", value.data[3]);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, Matrix4x4f& value)
{
    static const char* const kElementNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                                  "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            TransferField(transfer, kElementNames[row * 4 + column], value.Get(row, column));
    }
}

// BitField: the tolerant form also upgrades version-1 data, whose bit 5 stood
// for the whole upper half of the mask.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, BitField& value)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_Bits", value.m_Bits, kMetaFlagBitMask | kMetaFlagMember);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (transfer.IsVersion(1) && (value.m_Bits & (1u << 5)) != 0)
            value.m_Bits |= 0xffff0000u;
    }
}

// ColorRGBA32: one 32-bit value whose bytes stay in the order r, g, b, a.
void TransferValue(TypeTreeBuilder& transfer, ColorRGBA32& value);
void TransferValue(DirectBinaryRead& transfer, ColorRGBA32& value);
void TransferValue(SwappedBinaryRead& transfer, ColorRGBA32& value);
void TransferValue(DirectBinaryWrite& transfer, ColorRGBA32& value);
void TransferValue(TolerantBinaryRead& transfer, ColorRGBA32& value);
inline void TransferValue(IDRemapTransfer&, ColorRGBA32&) {}
