/*
 * Converts rotation curves between keyframes and bit-packed vectors. Compress copies the keys into
 * temporary arrays of time deltas, values and slopes and gives each array to its vector's encoder;
 * Decompress checks the item counts against each other, runs the matching decoders and rebuilds
 * the keys. Each encoder stores the counts, widths and ranges its decoder relies on, so the two
 * sides of a pair must change together. The bit helpers serve the integer and float vectors, while
 * quaternions are whole 32-bit words. The coding loses precision: times are cut to hundredths,
 * values and slopes to a few bits.
 */
#include "Runtime/animation/CompressedAnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/core/EngineLog.h"

namespace
{
// Writes value's low bitCount (at most 32) bits at bit position; the bits
// there are zero.
void CompressedCurvePutBits(uint8_t* data, size_t position, uint32_t value, int bitCount)
{
    // Width 0 is what the encoders choose when every integer is 0 or every float is equal. Such
    // items take no space and the buffer is empty.
    if (bitCount == 0)
        return;
    // 64 bits are needed twice: a 32-bit item shifted by up to 7 spans 39 bits, and a shift by 32
    // is undefined on a 32-bit one. The mask keeps stray high bits out of the next item.
    const uint64_t bits = (uint64_t(value) & ((uint64_t(1) << bitCount) - 1)) << (position & 7);
    const size_t first = position >> 3;
    // Counts the bytes the item touches, including a partial first one. 10 bits at position 13
    // start at bit 5 of byte 1, and (5 + 10 + 7) / 8 gives 2 bytes.
    const size_t bytes = ((position & 7) + size_t(bitCount) + 7) / 8;
    // The bits are ORed in because the first byte may already hold the end of the previous item.
    for (size_t i = 0; i < bytes; ++i)
        data[first + i] = uint8_t(data[first + i] | uint8_t(bits >> (8 * i)));
}

// Reads bitCount (at most 32) bits at bit position; touches only the bytes
// that hold them.
uint32_t CompressedCurveGetBits(const uint8_t* data, size_t position, int bitCount)
{
    // A zero-width item reads as 0, which the float decoder turns into m_Start.
    if (bitCount == 0)
        return 0;
    const size_t first = position >> 3;
    const size_t bytes = ((position & 7) + size_t(bitCount) + 7) / 8;
    uint64_t window = 0;
    // The window is gathered byte by byte instead of with one 8-byte load, which would run past
    // the buffer at the last items.
    for (size_t i = 0; i < bytes; ++i)
        window |= uint64_t(data[first + i]) << (8 * i);
    return uint32_t((window >> (position & 7)) & ((uint64_t(1) << bitCount) - 1));
}

size_t CompressedCurveByteCount(size_t items, int bitSize)
{
    // Rounds up to whole bytes: 3 items of 5 bits are 15 bits, so 2 bytes.
    return (items * size_t(bitSize) + 7) / 8;
}

// The width needed to store the value: 5 (binary 101) gives 3, 0 gives 0 and 0xffffffff gives 32.
int CompressedCurveSignificantBits(uint32_t value)
{
    int bits = 0;
    while (value != 0)
    {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// A float that is negative, non-finite or too large becomes a clamped count.
uint32_t CompressedCurveTruncate(float value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends up
    // as 0.
    if (!(value > 0.0f))
        return 0;
    // Converting a float of 2^32 or more to uint32_t is undefined, so it is caught before the
    // cast.
    if (value >= 4294967296.0f)
        return 0xffffffffu;
    return uint32_t(value);
}
} // namespace

// All items share the width of the largest one. For 100, 50 and 3 that is 7 bits, so 21 bits in 3
// bytes. One large item therefore widens the whole vector.
void PackedIntegerVector::EncodeIntegers(const uint32_t* items, size_t count)
{
    uint32_t largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, items[i]);
    m_NumItems = uint32_t(count);
    m_BitSize = uint8_t(CompressedCurveSignificantBits(largest));
    m_Data.Clear();
    // The zero fill is required, since CompressedCurvePutBits only sets bits and never clears
    // them.
    m_Data.ResizeFill(CompressedCurveByteCount(count, m_BitSize), 0);
    for (size_t i = 0; i < count; ++i)
        CompressedCurvePutBits(m_Data.data(), i * m_BitSize, items[i], m_BitSize);
}

bool PackedIntegerVector::DecodeIntegers(dynamic_array<uint32_t>& out) const
{
    // The width is limited to what CompressedCurveGetBits can return. With width 0 no bytes are
    // needed and any item count passes, so a caller must bound the count first, as Decompress does
    // with the value bytes.
    if (m_BitSize > 32 || m_Data.size() < CompressedCurveByteCount(m_NumItems, m_BitSize))
        return false;
    out.Resize(m_NumItems);
    for (size_t i = 0; i < m_NumItems; ++i)
        out[i] = CompressedCurveGetBits(m_Data.data(), i * m_BitSize, m_BitSize);
    return true;
}

// Expects unit quaternions: the component of largest magnitude is left out and the decoder
// recovers it from the unit length. Bits 0-1 hold its index, bit 2 its sign, and the other three
// follow in x, y, z, w order. The identity (0, 0, 0, 1) drops w, stores 255 of 511 for x and 511
// of 1023 for y and z, and decodes with x near -0.002.
void PackedQuaternionVector::EncodeQuaternions(const Quaternionf* items, size_t count)
{
    m_NumItems = uint32_t(count);
    m_Data.Clear();
    m_Data.ResizeFill(count * 4, 0);
    for (size_t i = 0; i < count; ++i)
    {
        const float components[4] = {items[i].x, items[i].y, items[i].z, items[i].w};
        int dropped = 0;
        // The strict comparison keeps the lowest index on a tie.
        for (int c = 1; c < 4; ++c)
            if (std::fabs(components[c]) > std::fabs(components[dropped]))
                dropped = c;
        uint32_t word = uint32_t(dropped) | (components[dropped] < 0.0f ? 4u : 0u);
        int position = 3;
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            // After 3 bits of header 29 remain, so one component gets 9 bits and two get 10. The
            // short one is the cyclic successor of the dropped index, a rule the decoder repeats
            // to find the same boundaries.
            const int bits = c == (dropped + 1) % 4 ? 9 : 10;
            const float scale = float((1u << bits) - 1u);
            const float unit = std::min(std::max((components[c] + 1.0f) * 0.5f, 0.0f), 1.0f);
            word |= CompressedCurveTruncate(scale * unit) << position;
            position += bits;
        }
        std::memcpy(m_Data.data() + i * 4, &word, 4);
    }
}

bool PackedQuaternionVector::DecodeQuaternions(dynamic_array<Quaternionf>& out) const
{
    // Dividing the byte count cannot overflow, as multiplying a stored item count could.
    if (m_Data.size() / 4 < m_NumItems)
        return false;
    out.Resize(m_NumItems);
    for (size_t i = 0; i < m_NumItems; ++i)
    {
        uint32_t word;
        std::memcpy(&word, m_Data.data() + i * 4, 4);
        const int dropped = int(word & 3u);
        float components[4] = {};
        float sum = 0.0f;
        int position = 3;
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const int bits = c == (dropped + 1) % 4 ? 9 : 10;
            const uint32_t q = (word >> position) & ((1u << bits) - 1u);
            position += bits;
            // Maps 0 to -1 and the largest code to 1: for 9 bits, 511 / 255.5 - 1 = 1.
            components[c] = float(double(q) / (double((1u << bits) - 1u) * 0.5) - 1.0);
            sum += components[c] * components[c];
        }
        const float left = std::sqrt(1.0f - sum);
        components[dropped] = (word & 4u) != 0 ? -left : left;
        out[i] = Quaternionf(components[0], components[1], components[2], components[3]);
    }
    return true;
}

// Spreads the codes evenly between the smallest and largest item. With items from -1 to 3 and 6
// bits the range is 4 and the top code 63, so 1 becomes 0.5 × 63 + 0.5 = 32 and decodes as about
// 1.03.
void PackedCurveFloatVector::EncodeFloats(const float* items, size_t count, int bitSize)
{
    m_NumItems = uint32_t(count);
    float smallest = count > 0 ? items[0] : 0.0f;
    float largest = smallest;
    for (size_t i = 1; i < count; ++i)
    {
        smallest = std::min(smallest, items[i]);
        largest = std::max(largest, items[i]);
    }
    m_Start = smallest;
    m_Range = largest - smallest;
    // Equal items need no bits, as m_Start alone restores them, and this also avoids dividing by a
    // zero range below. The cap of 24 is the precision of a float, so every code is exactly
    // representable.
    m_BitSize = uint8_t(m_Range == 0.0f ? 0 : std::min(bitSize, 24));
    m_Data.Clear();
    m_Data.ResizeFill(CompressedCurveByteCount(count, m_BitSize), 0);
    if (m_BitSize == 0)
        return;
    const uint32_t maximum = (1u << m_BitSize) - 1u;
    const float inverseRange = 1.0f / m_Range;
    for (size_t i = 0; i < count; ++i)
    {
        const float unit = std::min(std::max((items[i] - m_Start) * inverseRange, 0.0f), 1.0f);
        // Adding 0.5 rounds to the nearest code. The outer minimum matters at 24 bits, where
        // 16777215 + 0.5 rounds up to 16777216 as a float and would not fit the width.
        const uint32_t q = std::min(CompressedCurveTruncate(float(maximum) * unit + 0.5f), maximum);
        CompressedCurvePutBits(m_Data.data(), i * m_BitSize, q, m_BitSize);
    }
}

bool PackedCurveFloatVector::DecodeFloats(dynamic_array<float>& out) const
{
    if (m_BitSize > 24 || m_Data.size() < CompressedCurveByteCount(m_NumItems, m_BitSize))
        return false;
    out.Resize(m_NumItems);
    // At width 0 the divisor would be 0. Every code is 0 there, so the factor has no effect on the
    // result.
    const double factor = m_BitSize == 0 ? double(m_Range) : double(m_Range / float((1u << m_BitSize) - 1u));
    for (size_t i = 0; i < m_NumItems; ++i)
    {
        const uint32_t q = CompressedCurveGetBits(m_Data.data(), i * m_BitSize, m_BitSize);
        out[i] = float(double(m_Start) + double(q) * factor);
    }
    return true;
}

void CompressedAnimationCurve::Compress(CompressedAnimationCurve& out, const QuaternionCurve& curve)
{
    const auto& keys = curve.curve.m_Curve;
    const size_t count = keys.size();
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    times.Resize(count);
    values.Resize(count);
    // Starting from 0 means only negative times shift the curve. A first key at 0.5 keeps its
    // delay and is stored as delta 50.
    float earliest = 0.0f;
    // Stays true while every in slope equals its out slope exactly, in which case one copy is
    // stored for both.
    bool sharedSlopes = true;
    for (size_t i = 0; i < count; ++i)
    {
        earliest = std::min(earliest, keys[i].time);
        const Quaternionf& in = keys[i].inSlope;
        const Quaternionf& outSlope = keys[i].outSlope;
        sharedSlopes =
            sharedSlopes && in.x == outSlope.x && in.y == outSlope.y && in.z == outSlope.z && in.w == outSlope.w;
    }
    uint32_t previous = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Each absolute time is truncated before the difference is taken, so errors do not add up
        // along the curve: 0, 0.255 and 0.5 become 0, 25 and 50, stored as 0, 25 and 25. A key out
        // of order wraps the unsigned difference, and the sum in Decompress wraps back.
        const uint32_t hundredths = CompressedCurveTruncate((keys[i].time - earliest) * 100.0f);
        times[i] = hundredths - previous;
        previous = hundredths;
        values[i] = keys[i].value;
    }
    // In slopes of all keys come first, then out slopes if they differ. With 3 keys and separate
    // slopes there are 24 floats, and key 1's out slope begins at (3 + 1) × 4 = 16. Decompress
    // tells the two layouts apart by this count alone.
    slopes.Resize(count * (sharedSlopes ? 4 : 8));
    for (size_t i = 0; i < count; ++i)
    {
        const Quaternionf& in = keys[i].inSlope;
        const float inFloats[4] = {in.x, in.y, in.z, in.w};
        std::copy(inFloats, inFloats + 4, slopes.data() + i * 4);
        if (!sharedSlopes)
        {
            const Quaternionf& o = keys[i].outSlope;
            const float outFloats[4] = {o.x, o.y, o.z, o.w};
            std::copy(outFloats, outFloats + 4, slopes.data() + (count + i) * 4);
        }
    }
    out.m_Times.EncodeIntegers(times.data(), count);
    out.m_Values.EncodeQuaternions(values.data(), count);
    // All slope components share one range, so a single steep slope coarsens the rest: a range of
    // 126 gives steps of 2.
    out.m_Slopes.EncodeFloats(slopes.data(), slopes.size(), 6);
    out.m_PreInfinity = curve.curve.m_PreInfinity;
    out.m_PostInfinity = curve.curve.m_PostInfinity;
    out.m_Path = curve.path;
}

bool CompressedAnimationCurve::Decompress(const CompressedAnimationCurve& in, QuaternionCurve& out)
{
    out.curve.m_PreInfinity = in.m_PreInfinity;
    out.curve.ResetSegmentCache();
    out.curve.m_PostInfinity = in.m_PostInfinity;
    out.curve.ResetSegmentCache();
    out.path = in.m_Path;
    out.hash = 0;
    auto& keys = out.curve.m_Curve;
    // Cleared before validation, so that a damaged record leaves no keys from an earlier use of
    // out.
    keys.Clear();

    // The key count n is bounded by the 4n value bytes actually stored; every
    // other count must fit it before anything is decoded.
    const size_t count = in.m_Times.m_NumItems;
    const size_t slopeCount = in.m_Slopes.m_NumItems;
    dynamic_array<uint32_t> times(kMemTempAlloc);
    dynamic_array<Quaternionf> values(kMemTempAlloc);
    dynamic_array<float> slopes(kMemTempAlloc);
    // The count tests stand before the decoders because && stops at the first failure, and the
    // decoders size their output from the stored counts. A record with no items at all is valid
    // and gives an empty curve.
    const bool valid = in.m_Values.m_NumItems == count && in.m_Values.m_Data.size() / 4 >= count &&
                       (slopeCount == 4 * count || slopeCount == 8 * count) && in.m_Times.DecodeIntegers(times) &&
                       in.m_Values.DecodeQuaternions(values) && in.m_Slopes.DecodeFloats(slopes);
    if (!valid)
    {
        EngineLogFormat("", 0, kLogModeError,
                        "CompressedAnimationCurve::Decompress: damaged rotation curve '%s' (%u times, %u values, "
                        "%u slopes); it loads without keys",
                        in.m_Path.c_str(), in.m_Times.m_NumItems, in.m_Values.m_NumItems, in.m_Slopes.m_NumItems);
        return false;
    }
    keys.Resize(count);
    uint32_t sum = 0;
    const bool separateOut = slopeCount == 8 * count;
    for (size_t i = 0; i < count; ++i)
    {
        sum += times[i];
        KeyframeTpl<Quaternionf>& key = keys[i];
        // The time comes from the running integer sum, not from adding up floats, so long curves
        // do not drift: a sum of 250 gives 2.5.
        key.time = float(double(sum) * 0.01);
        key.value = values[i];
        const float* inSlope = slopes.data() + i * 4;
        key.inSlope = Quaternionf(inSlope[0], inSlope[1], inSlope[2], inSlope[3]);
        const float* outSlope = separateOut ? slopes.data() + (count + i) * 4 : inSlope;
        key.outSlope = Quaternionf(outSlope[0], outSlope[1], outSlope[2], outSlope[3]);
    }
    out.curve.ResetSegmentCache();
    return true;
}
