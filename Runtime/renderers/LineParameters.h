#pragma once
// How a polyline is widened, coloured and textured, shared by the line and
// trail renderers and by the geometry jobs still reading an older copy. The
// record is copy-on-write: every writer calls LineParameters::Unshare first
// and stores the result back, so a job in flight keeps its values. Built
// under a memory label with VELTO_NEW; the last Unref frees it.
#include <cstdint>

#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/math/AnimationCurve.h"
#include "Runtime/math/Gradient.h"

enum LineAlignment : int32_t
{
    kAlignToView = 0,      // width across the line of sight (built in camera space)
    kAlignToTransform = 1, // width in the transform's local XY plane
};

enum LineTextureMode : int32_t
{
    kUVStretchByLength = 0, // u = t by length, 0 to 1
    kUVTileByLength = 1,    // u = travelled length in build-space units
    kUVStretchByIndex = 2,  // u = i / (M - 1)
    kUVTileByIndex = 3,     // u = i, one repeat per segment
};

// Joint and cap vertex pairs are kept to 0..90 by the owners' checks.
constexpr int32_t kMaxLineExtraVertices = 90;

class LineParameters : public ThreadSharedObject
{
public:
    explicit LineParameters(MemoryLabel label);

    // Multiplier 1, one width key (0, 1), white gradient, no corners or
    // caps, aligned to the view, u stretched by length.
    void Reset();
    // p itself while the caller holds the only reference; otherwise a copy
    // under p's label, after one reference of p is released.
    static LineParameters* Unshare(LineParameters* p);
    // Multiplier not above 0 (NaN too) becomes 0; corner and cap counts are
    // clamped to 0..90.
    void Validate();
    // Sets the width key at time 0 (inserted into a key-less curve) to
    // width / widthMultiplier, or to width itself when the multiplier is 0.
    void SetStartWidth(float width);
    // As SetStartWidth for the last key; a curve with fewer than two keys gets
    // a key at time 1.
    void SetEndWidth(float width);

    MemoryLabel GetMemoryLabel() const { return m_Label; }

    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = kAlignToView;
    int32_t textureMode = kUVStretchByLength;

private:
    ~LineParameters() override = default;

    MemoryLabel m_Label;
};
