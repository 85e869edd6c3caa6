#pragma once
// The vector values sorvik records hold: float3 and float4 are four-lane,
// 16-byte aligned single-precision vectors (a float3's fourth lane is no part
// of its value, is kept 0 and is never stored), xform a translation, rotation
// quaternion (x, y, z, w) and scale. Stored forms: "float3" {x, y, z},
// "float4" {x, y, z, w}, "xform" {t, q, s}; every float3 and float4 node of a
// type tree carries the vector meta flag.
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/TransferField.h"

namespace sorvik
{
struct alignas(16) float3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

struct alignas(16) float4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};
static_assert(sizeof(float3) == 16 && sizeof(float4) == 16, "four-lane slots");

struct xform
{
    float3 t;
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float3 s{1.0f, 1.0f, 1.0f, 0.0f};
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, float3& value)
{
    TransferVectorXYZ(transfer, value);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, float4& value)
{
    TransferVectorXYZW(transfer, value);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, xform& value)
{
    TransferField(transfer, "t", value.t);
    TransferField(transfer, "q", value.q);
    TransferField(transfer, "s", value.s);
}
} // namespace sorvik

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::float3, "float3", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::float4, "float4", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::xform, "xform", 40)
// A float4's memory image is its native stored form; a float3's is not.
VELTO_TRANSFER_AS_MEMORY_IMAGE(sorvik::float4, x, y, z, w);
