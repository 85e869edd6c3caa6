#pragma once
// Stored form of LineParameters ("LineParameters", version 2): widthMultiplier,
// widthCurve, colorGradient, numCornerVertices, numCapVertices, alignment,
// textureMode. Version 1 kept startWidth and endWidth and two packed colours;
// the tolerant reader turns them into the multiplier, a two-key width curve
// and a two-key gradient.
#include <algorithm>
#include <type_traits>

#include "Runtime/renderers/LineParameters.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TransferField.h"

VELTO_STRUCT_SERIALIZE_TRAITS(LineParameters, "LineParameters")

// Two width keys (0, start / multiplier) and (1, end / multiplier), the
// multiplier being the larger width when it exceeds 1.
void SetLineWidthsFromOldData(LineParameters& parameters, float startWidth, float endWidth);

template <typename TTransfer>
void LineParameters::Transfer(TTransfer& transfer)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "widthMultiplier", widthMultiplier);
    TransferField(transfer, "widthCurve", widthCurve);
    TransferField(transfer, "colorGradient", colorGradient);
    TransferField(transfer, "numCornerVertices", numCornerVertices);
    TransferField(transfer, "numCapVertices", numCapVertices);
    TransferField(transfer, "alignment", alignment);
    TransferField(transfer, "textureMode", textureMode);
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            float startWidth = 1.0f;
            float endWidth = 1.0f;
            TransferField(transfer, "startWidth", startWidth);
            TransferField(transfer, "endWidth", endWidth);
            SetLineWidthsFromOldData(*this, startWidth, endWidth);
            ColorRGBA32 startColor(255, 255, 255, 255);
            ColorRGBA32 endColor(255, 255, 255, 255);
            TransferField(transfer, "m_StartColor", startColor);
            TransferField(transfer, "m_EndColor", endColor);
            const GradientColorKey colors[2] = {
                {ColorRGBAf(startColor.r / 255.0f, startColor.g / 255.0f, startColor.b / 255.0f, 1.0f), 0.0f},
                {ColorRGBAf(endColor.r / 255.0f, endColor.g / 255.0f, endColor.b / 255.0f, 1.0f), 1.0f}};
            const GradientAlphaKey alphas[2] = {{startColor.a / 255.0f, 0.0f}, {endColor.a / 255.0f, 1.0f}};
            colorGradient.SetColorKeys(colors, 2);
            colorGradient.SetAlphaKeys(alphas, 2);
        }
    }
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LineParameters& value)
{
    value.Transfer(transfer);
}
