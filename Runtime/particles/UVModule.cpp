// The texture-sheet module: validation, the per-particle sheet position and
// the stored form.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/serialize/BasicValueTransfers.h"

namespace
{
// Each property has its own constant, so one particle seed yields a separate, repeatable draw for
// start frame, frame over time and row.
constexpr uint32_t kUVStartFrameRandom = 1454627760u;
constexpr uint32_t kUVFrameOverTimeRandom = 326370691u;
constexpr uint32_t kUVRowRandom = 2941263940u;
// Kept just below 1, because a position of exactly 1 has fraction 0 and would show the first frame
// instead of the last.
constexpr float kUVLastFrame = 0.9999f;

// x − floor(x) with the floor taken by truncation: in [0, 1) for every x of
// magnitude below 2^31, negative x included.
float UVSheetFraction(float x)
{
    // Beyond the int range (and for NaN) no fraction is left to show.
    if (!(std::fabs(x) < 2147483520.0f))
        return 0.0f;
    // Truncation rounds towards zero, which is one too high for negative fractions: -0.25 gives 0,
    // is corrected to -1 and yields 0.75. A whole -2 needs no correction and yields 0.
    float whole = float(int32_t(x));
    if (whole > x)
        whole -= 1.0f;
    return x - whole;
}

void UVClampCurveScalar(MinMaxCurve& curve)
{
    curve.scalar = std::clamp(curve.scalar, 0.0f, kUVLastFrame);
    // The clamp passes NaN through, since its comparisons are all false; only NaN differs from
    // itself.
    if (!(curve.scalar == curve.scalar))
        curve.scalar = 0.0f;
    // The polynomial form depends on the scalar, so it is rebuilt after the scalar changes.
    curve.RefreshPolynomialForm();
}
} // namespace

void UVModule::Validate()
{
    animationType = std::clamp(animationType, 0, 1);
    tilesX = std::max(tilesX, 1);
    tilesY = std::max(tilesY, 1);
    // Truncated to whole passes; NaN and huge values are kept in the int range.
    const float whole = std::trunc(std::clamp(cycles, -2147483648.0f, 2147483520.0f));
    // 2.7 cycles become 2, while 0.4 truncates to 0 and is raised to 1. NaN also gives 1.
    cycles = whole == whole ? std::max(whole, 1.0f) : 1.0f;
    // Relies on tilesY having been raised to at least 1 above; otherwise the upper bound would lie
    // below the lower one.
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    UVClampCurveScalar(frameOverTime);
    UVClampCurveScalar(startFrame);
    flipU = flipU == flipU ? std::clamp(flipU, 0.0f, 1.0f) : 0.0f;
    flipV = flipV == flipV ? std::clamp(flipV, 0.0f, 1.0f) : 0.0f;
}

// Writes one sheet position per live particle, so the buffer must hold count() floats. A position
// is a fraction of the whole sheet, counted row after row.
void UVModule::Update(const ParticleArrays& particles, float* positions) const
{
    const size_t count = particles.count();
    if (positions == nullptr)
        return;
    const bool singleRow = animationType == 1;
    // The share of the sheet one row takes: 4 by 2 tiles give 4 * (1 / 8) = 0.5.
    const float rowWidth = float(tilesX) * (1.0f / (float(tilesX) * float(tilesY)));
    float fixedRowStart = 0.0f;
    if (singleRow && !randomRow)
        fixedRowStart = std::floor(float(tilesY) * (float(rowIndex) * rowWidth)) * rowWidth;
    for (size_t i = 0; i < count; ++i)
    {
        const uint32_t seed = particles.randomSeed[i];
        const float t = particles.agePercent[i] * 0.01f;
        // Evaluated at time 0, so the start frame stays fixed over the particle's life.
        const float start = startFrame.Evaluate(0.0f, ModuleRandom(seed, kUVStartFrameRandom));
        const float frame = frameOverTime.Evaluate(t, ModuleRandom(seed, kUVFrameOverTimeRandom));
        // Only the animated part is repeated by cycles. Start 0.1 with 3 cycles at frame 0.5 gives
        // 1.6, whose fraction 0.6 is shown.
        const float p = start + cycles * frame;
        if (!singleRow)
        {
            positions[i] = UVSheetFraction(p);
            continue;
        }
        float rowStart = fixedRowStart;
        if (randomRow)
        {
            // The draw can be exactly 1: the last row is the highest.
            const float row = std::min(std::floor(float(tilesY) * ModuleRandom(seed, kUVRowRandom)), float(tilesY - 1));
            rowStart = row * rowWidth;
        }
        const float extent = (rowStart + rowWidth) - rowStart;
        // The fraction is squeezed into the chosen row: on a 4 by 2 sheet, row 1 starts at 0.5, so
        // fraction 0.6 lands at 0.8.
        positions[i] = rowStart + UVSheetFraction(p) * extent;
    }
}

template <typename TTransfer>
void UVModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "frameOverTime", frameOverTime);
    TransferField(transfer, "startFrame", startFrame);
    // The fields below are plain numbers and flags without object references, so a pass that only
    // remaps IDs can stop here.
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "tilesX", tilesX);
    TransferField(transfer, "tilesY", tilesY);
    TransferField(transfer, "animationType", animationType);
    TransferField(transfer, "rowIndex", rowIndex);
    TransferField(transfer, "cycles", cycles);
    TransferField(transfer, "uvChannelMask", uvChannelMask);
    TransferField(transfer, "flipU", flipU);
    TransferField(transfer, "flipV", flipV);
    TransferField(transfer, "randomRow", randomRow);
    TransferAlign(transfer);
}

template void UVModule::Transfer(TypeTreeBuilder&);
template void UVModule::Transfer(DirectBinaryRead&);
template void UVModule::Transfer(SwappedBinaryRead&);
template void UVModule::Transfer(DirectBinaryWrite&);
template void UVModule::Transfer(TolerantBinaryRead&);
template void UVModule::Transfer(IDRemapTransfer&);
