/*
 * Packs floats, integers, quaternions and key times into tightly packed bit arrays and restores
 * them. All of them go through one writer and one reader that agree on the bit order, lowest bits
 * first, with values crossing byte boundaries freely. Packing chooses a width, sizes a zeroed
 * array and writes codes; unpacking checks the array's size against the stored counts before
 * reading. Key times are a layer on top, stored as integer differences in a PackedIntVector.
 */
#include "Runtime/graphics/mesh/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Rounds up to whole bytes: 3 items of 5 bits are 15 bits and take 2 bytes. The product is formed
// in 64 bits so a large item count can't wrap.
uint64_t PackedBytesFor(uint64_t items, uint32_t bits)
{
    return (items * bits + 7u) / 8u;
}

// Sequential bit writer and reader over a byte array; the caller has sized the
// array for every bit that is written or read.
struct PackedBitWriter
{
    // Bits are combined into the array with OR, so the bytes have to be zero before the first
    // write.
    uint8_t* data;
    uint64_t bit = 0;
    // A byte's worth of bits at a time.
    void Write(uint32_t value, uint32_t bits)
    {
        uint32_t done = 0;
        while (done < bits)
        {
            // Takes what still fits in the current byte. Writing 9 bits from bit position 6 puts
            // the low 2 into this byte and the other 7 into the next.
            const uint32_t offset = static_cast<uint32_t>(bit & 7u);
            const uint32_t take = std::min(8u - offset, bits - done);
            const uint32_t chunk = (value >> done) & ((1u << take) - 1u);
            data[bit >> 3] |= static_cast<uint8_t>(chunk << offset);
            done += take;
            bit += take;
        }
    }
};

struct PackedBitReader
{
    const uint8_t* data;
    uint64_t bit = 0;
    // Mirrors Write. A width of 0 returns 0 without touching the data, so zero-width vectors can
    // be read from an empty array.
    uint32_t Read(uint32_t bits)
    {
        uint32_t value = 0;
        uint32_t done = 0;
        while (done < bits)
        {
            const uint32_t offset = static_cast<uint32_t>(bit & 7u);
            const uint32_t take = std::min(8u - offset, bits - done);
            value |= ((static_cast<uint32_t>(data[bit >> 3]) >> offset) & ((1u << take) - 1u)) << done;
            done += take;
            bit += take;
        }
        return value;
    }
};

// The full width is handled apart because shifting a 32-bit value by 32 is undefined. A width of 9
// gives 511.
uint32_t PackedMaxCode(uint32_t bits)
{
    return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}
} // namespace

// ---- Floats -----------------------------------------------------------------

void PackedFloatVector::PackFloats(const float* source, uint32_t valuesPerChunk, uint32_t chunkStride,
                                   uint32_t chunkCount, uint32_t bitSize, bool adjustBitSize)
{
    // The stride is in bytes and may leave a float unaligned, hence memcpy instead of a pointer
    // cast.
    const auto valueAt = [&](uint32_t chunk, uint32_t k)
    {
        float v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(source) + uint64_t(chunk) * chunkStride + k * sizeof(float),
                    sizeof(float));
        return v;
    };
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        for (uint32_t k = 0; k < valuesPerChunk; ++k)
        {
            const float v = valueAt(chunk, k);
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    }
    m_Range = largest - smallest;
    int32_t bits = static_cast<int32_t>(bitSize);
    // Adds bits as the range grows, so the step between codes stays about the same: with bitSize
    // 10, a range of 8 gives 13 bits and a range of 0.25 gives 8.
    if (adjustBitSize && m_Range > 0.0f)
        bits += static_cast<int32_t>(std::ceil(std::log2(m_Range)));
    bits = std::clamp(bits, 0, static_cast<int32_t>(kPackedFloatMaxBits));
    // Equal values need no codes, as m_Start alone restores them. It also keeps a zero range from
    // reaching the division below.
    if (smallest == largest)
        bits = 0;
    m_Start = smallest;
    m_NumItems = valuesPerChunk * chunkCount;
    m_BitSize = static_cast<uint8_t>(bits);
    m_Data.ResizeFill(0, 0);
    m_Data.Clear();
    m_Data.ResizeFill(static_cast<size_t>(PackedBytesFor(m_NumItems, m_BitSize)), 0);
    if (m_BitSize == 0)
        return;
    const uint32_t maxCode = PackedMaxCode(m_BitSize);
    const float scale = 1.0f / m_Range;
    PackedBitWriter writer{m_Data.data()};
    for (uint32_t chunk = 0; chunk < chunkCount; ++chunk)
    {
        for (uint32_t k = 0; k < valuesPerChunk; ++k)
        {
            const float t = std::clamp((valueAt(chunk, k) - m_Start) * scale, 0.0f, 1.0f);
            // Rounds to the nearest code. With 2 bits, start 0 and range 3, the value 1.2 gives t
            // = 0.4 and 3 * 0.4 + 0.5 = 1.7, so code 1, which unpacks to 1.0. The limit is needed
            // because at large widths the float sum can round past maxCode.
            const uint32_t q = std::min(static_cast<uint32_t>(static_cast<float>(maxCode) * t + 0.5f), maxCode);
            writer.Write(q, m_BitSize);
        }
    }
}

bool PackedFloatVector::IsConsistent() const
{
    return m_BitSize <= kPackedFloatMaxBits && m_Data.size() >= PackedBytesFor(m_NumItems, m_BitSize);
}

bool PackedFloatVector::UnpackFloats(float* destination, uint32_t valuesPerChunk, uint32_t chunkStride,
                                     uint32_t firstItem, int32_t chunkCount) const
{
    if (!IsConsistent() || valuesPerChunk == 0)
        return false;
    // A negative count means as many whole chunks as the vector holds, with a remainder dropped:
    // 10 items in chunks of 3 give 3. The range check that follows runs before the destination is
    // touched, in 64 bits so that it can't wrap.
    const uint64_t chunks = chunkCount < 0 ? m_NumItems / valuesPerChunk : static_cast<uint64_t>(chunkCount);
    if (uint64_t(firstItem) + chunks * valuesPerChunk > m_NumItems)
        return false;
    const double scale = m_BitSize == 0 ? static_cast<double>(m_Range)
                                        : static_cast<double>(m_Range) / static_cast<double>(PackedMaxCode(m_BitSize));
    // Reading may begin inside a byte: item 3 at 5 bits starts at bit 15.
    PackedBitReader reader{m_Data.data(), uint64_t(firstItem) * m_BitSize};
    for (uint64_t chunk = 0; chunk < chunks; ++chunk)
    {
        uint8_t* out = reinterpret_cast<uint8_t*>(destination) + chunk * chunkStride;
        for (uint32_t k = 0; k < valuesPerChunk; ++k)
        {
            const float v = static_cast<float>(scale * reader.Read(m_BitSize) + static_cast<double>(m_Start));
            std::memcpy(out + k * sizeof(float), &v, sizeof(float));
        }
    }
    return true;
}

// ---- Integers ---------------------------------------------------------------

template <typename T>
void PackedIntVector::PackIntsImpl(const T* values, uint32_t count)
{
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; ++i)
        largest = std::max<uint32_t>(largest, values[i]);
    // Finds the smallest width that holds the largest value: 5 needs 3 bits. Empty or all-zero
    // input gives width 0 and no data bytes. The limit of 32 also keeps the shift defined.
    uint32_t bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    m_NumItems = count;
    m_BitSize = static_cast<uint8_t>(bits);
    m_Data.Clear();
    m_Data.ResizeFill(static_cast<size_t>(PackedBytesFor(count, bits)), 0);
    PackedBitWriter writer{m_Data.data()};
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
}

void PackedIntVector::PackInts(const uint16_t* values, uint32_t count)
{
    PackIntsImpl(values, count);
}

void PackedIntVector::PackInts(const uint32_t* values, uint32_t count)
{
    PackIntsImpl(values, count);
}

bool PackedIntVector::IsConsistent() const
{
    return m_BitSize <= kPackedIntMaxBits && m_Data.size() >= PackedBytesFor(m_NumItems, m_BitSize);
}

template <typename T>
bool PackedIntVector::UnpackIntsImpl(T* destination) const
{
    if (!IsConsistent())
        return false;
    // Writes m_NumItems values, so the destination must have room for that many. The 16-bit form
    // keeps the low 16 bits of each.
    PackedBitReader reader{m_Data.data()};
    for (uint32_t i = 0; i < m_NumItems; ++i)
        destination[i] = static_cast<T>(reader.Read(m_BitSize) & PackedMaxCode(m_BitSize));
    return true;
}

bool PackedIntVector::UnpackInts(uint16_t* destination) const
{
    return UnpackIntsImpl(destination);
}

bool PackedIntVector::UnpackInts(uint32_t* destination) const
{
    return UnpackIntsImpl(destination);
}

// ---- Quaternions ------------------------------------------------------------

void PackedQuatVector::PackQuats(const float* quaternions, uint32_t count)
{
    // Each quaternion takes 32 bits: a 3-bit header, one component of 9 bits and two of 10. The
    // component of largest magnitude is left out and rebuilt from the others, so the input must
    // have unit length.
    m_NumItems = count;
    m_Data.Clear();
    m_Data.ResizeFill(static_cast<size_t>(count) * 4u, 0);
    PackedBitWriter writer{m_Data.data()};
    for (uint32_t i = 0; i < count; ++i)
    {
        const float* q = quaternions + 4u * i;
        uint32_t picked = 0;
        for (uint32_t k = 1; k < 4; ++k)
        {
            if (std::fabs(q[k]) > std::fabs(q[picked]))
                picked = k;
        }
        // The low two bits name the omitted component and the third holds its sign, which the
        // square root on unpacking can't recover. On a tie the lower index is kept.
        writer.Write(picked + (q[picked] < 0.0f ? 4u : 0u), 3);
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (k == picked)
                continue;
            const uint32_t bits = k == (picked + 1u) % 4u ? 9u : 10u;
            const float t = std::clamp((q[k] + 1.0f) * 0.5f, 0.0f, 1.0f);
            // Maps -1..1 to the code range and truncates. For (0, 0, 0, 1) the header is 3, the
            // first component becomes 255 of 511 and the next two 511 of 1023, so the zeros come
            // back as about -0.002 and -0.001.
            writer.Write(static_cast<uint32_t>(static_cast<float>(PackedMaxCode(bits)) * t), bits);
        }
    }
}

bool PackedQuatVector::UnpackQuats(float* destination) const
{
    if (m_Data.size() < uint64_t(m_NumItems) * 4u)
        return false;
    PackedBitReader reader{m_Data.data()};
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        float* q = destination + 4u * i;
        const uint32_t header = reader.Read(3);
        const uint32_t picked = header & 3u;
        double sum = 0.0;
        for (uint32_t k = 0; k < 4; ++k)
        {
            if (k == picked)
                continue;
            const uint32_t bits = k == (picked + 1u) % 4u ? 9u : 10u;
            const double c = reader.Read(bits) / (PackedMaxCode(bits) * 0.5) - 1.0;
            q[k] = static_cast<float>(c);
            sum += static_cast<double>(q[k]) * q[k];
        }
        // Stored codes can decode to squares that sum above 1; the lower limit of 0 keeps the
        // square root from giving NaN.
        const float w = static_cast<float>(std::sqrt(std::max(0.0, 1.0 - sum)));
        q[picked] = (header & 4u) != 0 ? -w : w;
    }
    return true;
}

// ---- Key times --------------------------------------------------------------

void CompressedAnimationCurve::CompressTimes(const float* times, uint32_t count, PackedIntVector& out)
{
    // Starting from 0 leaves times alone when none is negative, and otherwise keeps the offsets at
    // or above 0 for the unsigned cast.
    float first = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
        first = std::min(first, times[i]);
    std::vector<uint32_t> deltas(count);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Times become whole hundredths, truncated, and are stored as differences so the codes
        // stay short: 0.5, 1.0, 1.5 become 50, 50, 50 at 6 bits. The times must ascend, because a
        // drop would wrap the unsigned difference.
        const uint32_t c = static_cast<uint32_t>((times[i] - first) * 100.0f);
        deltas[i] = c - previous;
        previous = c;
    }
    out.PackInts(deltas.data(), count);
}

bool CompressedAnimationCurve::DecompressTimes(const PackedIntVector& packed, std::vector<float>& out)
{
    out.clear();
    if (!packed.IsConsistent())
        return false;
    std::vector<uint32_t> deltas(packed.m_NumItems);
    // The result can be ignored, since IsConsistent above is the one condition on which UnpackInts
    // fails.
    packed.UnpackInts(deltas.data());
    out.resize(deltas.size());
    uint64_t sum = 0;
    for (size_t i = 0; i < deltas.size(); ++i)
    {
        // Summing in integers and scaling once per key keeps rounding errors from building up
        // along the curve.
        sum += deltas[i];
        out[i] = static_cast<float>(static_cast<double>(sum) * 0.01);
    }
    return true;
}
