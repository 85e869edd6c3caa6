/*
 * Stores mesh vertices as up to four interleaved streams inside one heap block, and converts
 * single components between float, half and normalized 8-bit formats. BuildLayout turns channel
 * masks and formats into offsets and strides. Resize and AssignStored call it first and then
 * allocate and fill a block to match, so the layout fields and the block have to change together.
 * ConvertVertexChannels moves data between two layouts channel by channel. The block is either
 * owned and freed under m_Label or borrowed from a caller, and m_OwnsData records which.
 */
#include "Runtime/graphics/mesh/VertexData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/core/EngineLog.h"
#include "Runtime/memory/MemoryManager.h"

// Bit c of a mask stands for channel c, so 0xFF puts all eight channels in stream 0.
const VertexStreamsLayout kDefaultStreamLayout = {{0xFFu, 0u, 0u, 0u}};
// 0x83 sets bits 0, 1 and 7 (Vertex, Normal, Tangent) for stream 0, and 0x7C sets bits 2 to 6
// (Color and the four TexCoords) for stream 1. The masks do not overlap and together cover all
// eight channels. With the default formats the strides are 40 and 36 bytes.
const VertexStreamsLayout kSkinnedStreamLayout = {{0x83u, 0x7Cu, 0u, 0u}};
// Each pair is {format, dimension}, indexed by channel number. With every channel present in one
// stream, a vertex takes 12 + 12 + 4 + 4 * 8 + 16 = 76 bytes.
const VertexChannelsFormats kDefaultChannelFormats = {{
    {0, 3}, // Vertex: Float x3
    {0, 3}, // Normal: Float x3
    {2, 4}, // Color: UNorm8 x4
    {0, 2},
    {0, 2},
    {0, 2},
    {0, 2}, // TexCoord0..3: Float x2
    {0, 4}, // Tangent: Float x4
}};

namespace
{
constexpr uint32_t kVertexDataSlack = 16;
constexpr uint32_t kVertexDataAlignment = 32;
constexpr uint32_t kVertexFormatCount = 5;

uint64_t VertexDataRoundUp16(uint64_t value)
{
    return (value + 15u) & ~uint64_t(15);
}

// One side has to be kFloat and the other a smaller format, so a half to UNorm8 conversion is
// refused. Equal formats also give false, which is why the caller tests for equality first.
bool VertexDataIsConvertible(uint8_t source, uint8_t destination)
{
    const auto kFloat = static_cast<uint8_t>(VertexFormat::kFloat);
    const auto isSmall = [](uint8_t f)
    {
        return f == static_cast<uint8_t>(VertexFormat::kFloat16) || f == static_cast<uint8_t>(VertexFormat::kUNorm8) ||
               f == static_cast<uint8_t>(VertexFormat::kSNorm8);
    };
    return (destination == kFloat && isSmall(source)) || (source == kFloat && isSmall(destination));
}

// Multi-byte values go through memcpy because channels are packed without padding, so a component
// may sit at an unaligned address.
float VertexDataReadComponent(const uint8_t* p, uint8_t format)
{
    switch (static_cast<VertexFormat>(format))
    {
    case VertexFormat::kFloat:
    {
        float v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case VertexFormat::kFloat16:
    {
        uint16_t h;
        std::memcpy(&h, p, 2);
        return HalfToFloat(h);
    }
    case VertexFormat::kUNorm8:
        return static_cast<float>(*p) / 255.0f;
    case VertexFormat::kSNorm8:
        return static_cast<float>(static_cast<int8_t>(*p)) * (1.0f / 127.0f);
    default:
        return 0.0f;
    }
}

void VertexDataWriteComponent(uint8_t* p, uint8_t format, float v)
{
    switch (static_cast<VertexFormat>(format))
    {
    case VertexFormat::kFloat:
        std::memcpy(p, &v, 4);
        break;
    case VertexFormat::kFloat16:
    {
        const uint16_t h = FloatToHalf(v);
        std::memcpy(p, &h, 2);
        break;
    }
    case VertexFormat::kUNorm8:
    {
        // NaN is replaced first because clamp would let it through, and converting NaN to an
        // integer is undefined. Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
        const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        *p = static_cast<uint8_t>(c * 255.0f + 0.5f);
        break;
    }
    case VertexFormat::kSNorm8:
    {
        // floor is needed because a plain cast rounds toward zero: a scaled value of -10.7 becomes
        // -10.2 after adding 0.5, which floor takes to -11 and a cast would take to -10. An input
        // of -1 gives -127, so -128 is never written.
        const float c = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
        *p = static_cast<uint8_t>(static_cast<int8_t>(std::floor(c * 127.0f + 0.5f)));
        break;
    }
    default:
        break;
    }
}
} // namespace

// Extra mantissa bits are cut off, not rounded. 1.0f has exponent 127, so e is 15 and the result
// is 0x3C00.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFFu);
    uint32_t mantissa = bits & 0x7FFFFFu;
    // Infinity keeps a zero mantissa. For NaN the 0x200 bit is forced on, since shifting the
    // mantissa down could leave zero and turn the NaN into infinity.
    if (exponent == 255)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u | (mantissa >> 13) : 0u));
    const int32_t e = exponent - 127 + 15;
    // Too large for a half, so the result is a signed infinity. 65536.0f has exponent 143, which
    // gives e = 31 and lands here, while 65535.0f gives e = 30 and is cut to 0x7BFF (65504).
    if (e >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    // The result is a denormal half, which has no implicit leading one, so that bit is added to
    // the mantissa before shifting. 2^-24 gives e = -9 and a shift of 23, leaving the smallest
    // denormal, 1.
    if (e <= 0)
    {
        // Smaller values become signed zero. The early return also keeps the shift below at 24 or
        // less; a shift of 32 or more would be undefined.
        if (e < -10)
            return sign;
        mantissa |= 0x800000u;
        return static_cast<uint16_t>(sign | (mantissa >> (14 - e)));
    }
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(e) << 10) | (mantissa >> 13));
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1Fu;
    uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
        {
            bits = sign;
        }
        else
        {
            // Denormal: normalise into the float's range.
            int32_t e = -1;
            // Shifts until the leading one reaches bit 10, counting in e. The loop ends because
            // the mantissa is nonzero here. A mantissa of 1 takes ten shifts, so e is 9 and the
            // float exponent is 127 - 15 - 9 = 103, which is 2^-24.
            do
            {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400u) == 0);
            bits = sign | (static_cast<uint32_t>(127 - 15 - e) << 23) | ((mantissa & 0x3FFu) << 13);
        }
    }
    else if (exponent == 31)
    {
        // Keeping the mantissa keeps infinity and NaN apart.
        bits = sign | 0x7F800000u | (mantissa << 13);
    }
    else
    {
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float result;
    std::memcpy(&result, &bits, 4);
    return result;
}

// Unknown formats have size 0, so they add nothing to a stride.
uint32_t GetVertexFormatSize(uint32_t format)
{
    static const uint8_t kSizes[kVertexFormatCount] = {4, 2, 1, 1, 4};
    return format < kVertexFormatCount ? kSizes[format] : 0;
}

// Packs the masked channels in channel order with no padding and returns the stride. Entries of
// outOffsets for channels outside the mask are left untouched, and outOffsets may be null when
// just the size is wanted. Mask 0x85 with the default formats gives offsets 0, 12 and 16 and a
// size of 32.
uint32_t ComputeChannelOffsets(uint32_t mask, const VertexChannelsFormats& formats, uint8_t* outOffsets)
{
    uint32_t size = 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        if (outOffsets != nullptr)
            outOffsets[c] = static_cast<uint8_t>(size);
        size += GetVertexFormatSize(formats.channels[c].format) * formats.channels[c].dimension;
    }
    return size;
}

// Lays out the union of both masks in stream 0. Where a channel is in both, formatsA wins. Absent
// channels are reset, so outChannels must have room for kChannelCount entries and needs no prior
// setup.
uint32_t BuildChannelLayoutWithOverrides(uint32_t maskA, const VertexChannelsFormats& formatsA, uint32_t maskB,
                                         const VertexChannelsFormats& formatsB, ChannelInfo* outChannels)
{
    uint32_t size = 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        outChannels[c] = ChannelInfo{};
        const uint32_t bit = 1u << c;
        if (((maskA | maskB) & bit) == 0)
            continue;
        const ChannelFormat& pair = (maskA & bit) != 0 ? formatsA.channels[c] : formatsB.channels[c];
        outChannels[c] = {0, static_cast<uint8_t>(size), pair.format, pair.dimension};
        size += GetVertexFormatSize(pair.format) * pair.dimension;
    }
    return size;
}

uint32_t BuildDefaultChannelLayout(uint32_t mask, const VertexChannelsFormats& formats, ChannelInfo* outChannels)
{
    return BuildChannelLayoutWithOverrides(mask, formats, 0, formats, outChannels);
}

// Compares raw bytes, which gives a consistent order for sorting or keyed lookup but says nothing
// about which layout is larger.
bool ChannelLayoutLess(const ChannelInfo* a, const ChannelInfo* b)
{
    return std::memcmp(a, b, sizeof(ChannelInfo) * kChannelCount) < 0;
}

void CopyChannelLayout(const ChannelInfo* source, ChannelInfo* destination)
{
    std::memcpy(destination, source, sizeof(ChannelInfo) * kChannelCount);
}

// ---- VertexData -------------------------------------------------------------

VertexData::VertexData(MemoryLabel label)
    : m_Label(label)
{
}

VertexData::~VertexData()
{
    ReleaseData();
}

// Returns a zeroed block with 16 spare bytes past dataSize; the spare bytes are not counted in
// m_DataSize. Resize relies on the zeroing: channels that are new in a layout, and those that
// cannot be converted, read as zero. A failed allocation is returned as null.
uint8_t* VertexData::AllocateBlock(uint64_t dataSize)
{
    auto* block =
        static_cast<uint8_t*>(AllocateLabeled(static_cast<size_t>(dataSize) + kVertexDataSlack, kVertexDataAlignment,
                                              m_Label, kAllocateOptionNone, __FILE__, __LINE__));
    if (block != nullptr)
        std::memset(block, 0, static_cast<size_t>(dataSize) + kVertexDataSlack);
    return block;
}

// A borrowed buffer is dropped without being freed. m_OwnsData goes back to true because
// CopyConstruct and AssignStored later store a fresh block without setting the flag themselves.
// m_Label must still be the one the block was allocated under.
void VertexData::ReleaseData()
{
    if (m_Data != nullptr && m_OwnsData)
        FreeLabeled(m_Data, m_Label);
    m_Data = nullptr;
    m_OwnsData = true;
}

void VertexData::InitEmpty()
{
    ReleaseData();
    for (ChannelInfo& channel : m_Channels)
        channel = ChannelInfo{};
    for (StreamInfo& stream : m_Streams)
        stream = StreamInfo{};
    m_VertexSize = 0;
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_DataSize = 0;
    m_BatchingFlag = true;
}

// The flag holds when position, normal and tangent are each absent or kFloat and the texture
// coordinates together take a multiple of 4 bytes. It depends on m_Channels, so it has to be
// recomputed after each layout change.
void VertexData::ComputeBatchingFlag()
{
    const auto isFloatOrAbsent = [this](int32_t c)
    { return m_Channels[c].dimension == 0 || m_Channels[c].format == static_cast<uint8_t>(VertexFormat::kFloat); };
    uint32_t texCoordBytes = 0;
    for (int32_t c = kChannelTexCoord0; c <= kChannelTexCoord3; ++c)
        texCoordBytes += GetChannelByteSize(c);
    m_BatchingFlag = isFloatOrAbsent(kChannelPosition) && isFloatOrAbsent(kChannelNormal) &&
                     isFloatOrAbsent(kChannelTangent) && texCoordBytes % 4 == 0;
}

// Works on local copies and writes the members only after both size checks, so a false return
// leaves the object as it was. It does not touch m_Data; the caller must supply a block that fits
// the new m_DataSize. For example, kSkinnedStreamLayout with all default channels and 3 vertices
// puts stream 0 at 0 (120 bytes) and stream 1 at 128 (108 bytes), 236 bytes in total.
bool VertexData::BuildLayout(uint32_t vertexCount, uint32_t includeChannels, uint32_t removeChannels,
                             const VertexStreamsLayout& streams, const VertexChannelsFormats& formats)
{
    // Channels to include with no usable (format, dimension) cannot be laid out.
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        const ChannelFormat& pair = formats.channels[c];
        if ((includeChannels & (1u << c)) != 0 &&
            (pair.dimension == 0 || pair.dimension > 4 || pair.format >= kVertexFormatCount))
            includeChannels &= ~(1u << c);
    }
    // A channel named in both includeChannels and removeChannels stays, because removal applies
    // just to the channels already present.
    const uint32_t channelSet = (includeChannels | (m_CurrentChannels & ~removeChannels)) & kAllChannelsMask;

    ChannelInfo channels[kChannelCount];
    CopyChannelLayout(m_Channels, channels);
    StreamInfo newStreams[kMaxVertexStreams];
    uint32_t currentChannels = 0;
    uint64_t vertexSize = 0;
    uint64_t position = 0;
    for (int32_t s = 0; s < kMaxVertexStreams; ++s)
    {
        // A channel listed in several stream masks goes to the first of them. One listed in none
        // gets no place and is cleared further down, even if it was present before.
        const uint32_t mask = streams.masks[s] & channelSet & ~currentChannels;
        if (mask == 0)
            continue;
        uint32_t stride = 0;
        for (int32_t c = 0; c < kChannelCount; ++c)
        {
            if ((mask & (1u << c)) == 0)
                continue;
            // Included channels take the requested format, while channels carried over keep the
            // format they already have.
            if ((includeChannels & (1u << c)) != 0)
            {
                channels[c].format = formats.channels[c].format;
                channels[c].dimension = formats.channels[c].dimension;
            }
            channels[c].stream = static_cast<uint8_t>(s);
            channels[c].offset = static_cast<uint8_t>(std::min<uint32_t>(stride, 255));
            stride += GetVertexFormatSize(channels[c].format) * channels[c].dimension;
        }
        if (stride > kMaxStreamStride)
        {
            VELTO_LOG_ERROR("VertexData::BuildLayout(): stream %d would be %u bytes wide (at most %u)", s, stride,
                            kMaxStreamStride);
            return false;
        }
        currentChannels |= mask;
        // Each stream starts on a 16-byte boundary. The last stream is not padded at its end, so
        // m_DataSize need not be a multiple of 16.
        position = VertexDataRoundUp16(position);
        newStreams[s].channelMask = mask;
        // The cast can cut off high bits for huge vertex counts, but position is then above
        // UINT32_MAX and the check after the loop rejects the layout.
        newStreams[s].offset = static_cast<uint32_t>(position);
        newStreams[s].stride = static_cast<uint8_t>(stride);
        position += uint64_t(stride) * vertexCount;
        vertexSize += stride;
    }
    if (position > UINT32_MAX)
    {
        VELTO_LOG_ERROR("VertexData::BuildLayout(): %u vertices need %llu bytes", vertexCount,
                        static_cast<unsigned long long>(position));
        return false;
    }
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        if ((currentChannels & (1u << c)) == 0)
            channels[c] = ChannelInfo{};
    }
    CopyChannelLayout(channels, m_Channels);
    std::copy(std::begin(newStreams), std::end(newStreams), m_Streams);
    m_CurrentChannels = currentChannels;
    m_VertexCount = vertexCount;
    m_VertexSize = vertexSize;
    m_DataSize = position;
    ComputeBatchingFlag();
    return true;
}

// Changes the count, the channels or both while keeping the data of channels that survive. If the
// layout is rejected, neither the layout nor the data changes. A borrowed buffer is copied into an
// owned block and left for its owner to free.
bool VertexData::Resize(uint32_t vertexCount, uint32_t includeChannels, uint32_t removeChannels,
                        const VertexStreamsLayout& streams, const VertexChannelsFormats& formats)
{
    // BuildLayout overwrites the members, yet the old records are still needed to read the old
    // block, so they are saved first.
    ChannelInfo oldChannels[kChannelCount];
    CopyChannelLayout(m_Channels, oldChannels);
    StreamInfo oldStreams[kMaxVertexStreams];
    std::copy(std::begin(m_Streams), std::end(m_Streams), oldStreams);
    uint8_t* oldData = m_Data;
    const bool ownedOld = m_OwnsData;
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint64_t oldSize = m_DataSize;

    if (!BuildLayout(vertexCount, includeChannels, removeChannels, streams, formats))
        return false;
    if (vertexCount == 0)
    {
        ReleaseData();
        return true;
    }
    // With equal channels, offsets and strides the bytes can be copied straight over. In a layout
    // with several streams, a new vertex count usually moves the later streams, and the data then
    // has to go through ConvertVertexChannels.
    const bool sameRecords =
        std::memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 &&
        std::equal(std::begin(oldStreams), std::end(oldStreams), m_Streams,
                   [](const StreamInfo& a, const StreamInfo& b)
                   { return a.channelMask == b.channelMask && a.offset == b.offset && a.stride == b.stride; });
    uint8_t* block = AllocateBlock(m_DataSize);
    if (oldData != nullptr)
    {
        if (sameRecords)
            std::memcpy(block, oldData, static_cast<size_t>(std::min(oldSize, m_DataSize)));
        else
            ConvertVertexChannels(std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams, oldChannels,
                                  oldData, m_Streams, m_Channels, block);
        if (ownedOld)
            FreeLabeled(oldData, m_Label);
    }
    m_Data = block;
    m_OwnsData = true;
    return true;
}

// Makes a deep copy that is owned even if the source borrows its buffer. The release must come
// before m_Label changes, since the old block is freed under the old label.
void VertexData::CopyConstruct(const VertexData& source, MemoryLabel label)
{
    ReleaseData();
    m_Label = label;
    CopyChannelLayout(source.m_Channels, m_Channels);
    std::copy(std::begin(source.m_Streams), std::end(source.m_Streams), m_Streams);
    m_VertexSize = source.m_VertexSize;
    m_CurrentChannels = source.m_CurrentChannels;
    m_VertexCount = source.m_VertexCount;
    m_DataSize = source.m_DataSize;
    m_BatchingFlag = source.m_BatchingFlag;
    if (source.m_Data != nullptr)
    {
        m_Data = AllocateBlock(m_DataSize);
        std::memcpy(m_Data, source.m_Data, static_cast<size_t>(m_DataSize));
    }
}

void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_BatchingFlag, other.m_BatchingFlag);
    std::swap(m_OwnsData, other.m_OwnsData);
    // The label travels with the block, so each block is still freed under the label it was
    // allocated with.
    std::swap(m_Label, other.m_Label);
}

VertexStreamsLayout VertexData::GetStreamMasks() const
{
    VertexStreamsLayout layout;
    for (int32_t s = 0; s < kMaxVertexStreams; ++s)
        layout.masks[s] = m_Streams[s].channelMask;
    return layout;
}

// Absent channels come out with dimension 0, which BuildLayout treats as unusable and drops from
// the channels to include.
VertexChannelsFormats VertexData::GetChannelFormats() const
{
    VertexChannelsFormats formats;
    for (int32_t c = 0; c < kChannelCount; ++c)
        formats.channels[c] = {m_Channels[c].format, m_Channels[c].dimension};
    return formats;
}

// An absent channel, a bad index or missing data yields a null pointer with stride 1, so callers
// test the pointer. firstVertex is not checked against the vertex count; that is up to the caller.
StridedPointer VertexData::GetChannelIterator(int32_t channel, uint32_t firstVertex) const
{
    if (channel < 0 || channel >= kChannelCount || m_Data == nullptr || m_Channels[channel].dimension == 0)
        return {nullptr, 1};
    const StreamInfo& stream = m_Streams[m_Channels[channel].stream];
    return {m_Data + stream.offset + m_Channels[channel].offset + uint64_t(firstVertex) * stream.stride, stream.stride};
}

// Fills the existing block of the destination and never resizes it. The count is limited to what
// both sides hold, and channels missing on either side are skipped.
void VertexData::ConvertChannelsTo(uint32_t vertexCount, uint32_t mask, VertexData& destination) const
{
    if (m_Data == nullptr || destination.m_Data == nullptr)
        return;
    const uint32_t count = std::min({vertexCount, m_VertexCount, destination.m_VertexCount});
    ConvertVertexChannels(count, mask & m_CurrentChannels & destination.m_CurrentChannels, m_Streams, m_Channels,
                          m_Data, destination.m_Streams, destination.m_Channels, destination.m_Data);
}

// Presents a caller's tightly packed array as a single-channel object without copying it. The
// buffer must outlive this use and is never freed here. channel must be a valid index, as it is
// used unchecked in the array and the shift.
void VertexData::WrapExternalChannel(void* buffer, uint32_t vertexCount, int32_t channel, uint8_t format,
                                     uint8_t dimension)
{
    InitEmpty();
    const uint32_t stride = GetVertexFormatSize(format) * dimension;
    m_Channels[channel] = {0, 0, format, dimension};
    m_Streams[0] = {1u << channel, 0, static_cast<uint8_t>(stride)};
    m_CurrentChannels = 1u << channel;
    m_VertexCount = vertexCount;
    m_VertexSize = stride;
    m_DataSize = uint64_t(stride) * vertexCount;
    m_Data = static_cast<uint8_t*>(buffer);
    m_OwnsData = false;
    ComputeBatchingFlag();
}

void VertexData::FillDefaultChannelValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t mask)
{
    // Rejecting firstVertex at or past the end also keeps the subtraction below from wrapping
    // around.
    if (m_Data == nullptr || firstVertex >= m_VertexCount)
        return;
    vertexCount = std::min(vertexCount, m_VertexCount - firstVertex);
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        if ((mask & m_CurrentChannels & (1u << c)) == 0)
            continue;
        const StridedPointer it = GetChannelIterator(c, firstVertex);
        const uint32_t size = GetChannelByteSize(c);
        // In a UNorm8 color, 0xFF in each byte reads as 1.0, so the default is opaque white. Other
        // channels become zero.
        const int value = c == kChannelColor ? 0xFF : 0;
        for (uint32_t v = 0; v < vertexCount; ++v)
            std::memset(it.pointer + uint64_t(v) * it.stride, value, size);
    }
}

// Reverses the bytes of each half and float component in place. Nothing records the current byte
// order, so a second call undoes the first.
void VertexData::SwapBytes()
{
    if (m_Data == nullptr)
        return;
    for (int32_t s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = m_Streams[s];
        if (stream.stride == 0)
            continue;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            uint8_t* vertex = m_Data + stream.offset + uint64_t(v) * stream.stride;
            for (int32_t c = 0; c < kChannelCount; ++c)
            {
                if ((stream.channelMask & (1u << c)) == 0)
                    continue;
                const ChannelInfo& info = m_Channels[c];
                const uint32_t unit = info.format == static_cast<uint8_t>(VertexFormat::kFloat)     ? 4
                                      : info.format == static_cast<uint8_t>(VertexFormat::kFloat16) ? 2
                                                                                                    : 0;
                if (unit == 0)
                    continue;
                for (uint32_t k = 0; k < info.dimension; ++k)
                    std::reverse(vertex + info.offset + k * unit, vertex + info.offset + (k + 1) * unit);
            }
        }
    }
}

// Rebuilds the object from a serialized channel table and raw bytes. The layout is recomputed, not
// taken from the stored offsets. currentChannels matters only when the table describes no channel.
// The previous block is released before bytes is read, so bytes must not point into it.
bool VertexData::AssignStored(uint32_t currentChannels, uint32_t vertexCount, const ChannelInfo* storedChannels,
                              uint32_t storedChannelCount, const uint8_t* bytes, size_t byteCount,
                              const char* ownerName)
{
    ChannelInfo channels[kChannelCount];
    CopyChannelLayout(m_Channels, channels);
    uint32_t mask = currentChannels;
    if (storedChannelCount == kChannelCount)
    {
        CopyChannelLayout(storedChannels, channels);
    }
    else if (storedChannelCount == 6)
    {
        // Six-channel data: Vertex, Normal, Color, TexCoord0, TexCoord1, Tangent.
        for (int32_t c = 0; c < 5; ++c)
            channels[c] = storedChannels[c];
        channels[kChannelTexCoord2] = ChannelInfo{};
        channels[kChannelTexCoord3] = ChannelInfo{};
        channels[kChannelTangent] = storedChannels[5];
        // A nonzero UNorm8 color dimension is widened to 4, so the color counts as four bytes in
        // the stride.
        if (channels[kChannelColor].format == static_cast<uint8_t>(VertexFormat::kUNorm8) &&
            channels[kChannelColor].dimension != 0)
            channels[kChannelColor].dimension = 4;
    }
    else if (storedChannelCount == 0)
    {
        // Without a table the mask uses the six-channel numbering: bits 0 to 4 keep their place
        // and bit 5, Tangent, moves to bit 7. 0x2B becomes 0x0B | 0x80 = 0x8B.
        mask = (currentChannels & 0x1Fu) | ((currentChannels & 0x20u) != 0 ? 0x80u : 0u);
        for (ChannelInfo& channel : channels)
            channel = ChannelInfo{};
    }
    else
    {
        VELTO_LOG_ERROR("Unknown shader channel count");
        mask = 0;
    }

    // Every rejection ends with an empty object, so a caller never sees a half-built layout.
    const auto fail = [&](const char* what)
    {
        VELTO_LOG_ERROR("Stored vertex data of '%s' is damaged: %s", ownerName != nullptr ? ownerName : "", what);
        InitEmpty();
        return false;
    };
    VertexStreamsLayout streams;
    VertexChannelsFormats formats;
    uint32_t present = 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        const ChannelInfo& info = channels[c];
        if (info.dimension == 0)
            continue;
        // This check has to come before the stream number is used to index streams.masks.
        if (info.stream >= kMaxVertexStreams)
            return fail("a channel names a stream above 3");
        if (info.format >= kVertexFormatCount || info.dimension > 4)
            return fail("a channel has an unknown format or dimension");
        streams.masks[info.stream] |= 1u << c;
        formats.channels[c] = {info.format, info.dimension};
        present |= 1u << c;
    }
    // No channel has a dimension, so the mask alone decides which channels exist, using the
    // default formats in a single stream.
    if (present == 0)
    {
        streams = kDefaultStreamLayout;
        formats = kDefaultChannelFormats;
        present = mask & kAllChannelsMask;
    }

    // Emptying first clears m_CurrentChannels, so BuildLayout carries over no channel from the
    // previous contents.
    InitEmpty();
    if (!BuildLayout(vertexCount, present, 0, streams, formats))
        return fail("a stream is wider than 255 bytes");
    if (present != 0 && m_CurrentChannels == 0 && vertexCount != 0)
        return fail("no channel could be laid out");
    // Without channels nothing bounds the vertex count by the stored bytes.
    if (m_CurrentChannels == 0 && vertexCount != 0)
        return fail("vertices without channels");
    if (byteCount < m_DataSize)
        return fail("fewer data bytes than the layout needs");
    // All stored bytes are kept, so m_DataSize may be larger than the layout needs. With no bytes,
    // m_Data stays null.
    if (byteCount > 0)
    {
        m_DataSize = byteCount;
        m_Data = AllocateBlock(m_DataSize);
        std::memcpy(m_Data, bytes, byteCount);
    }
    return true;
}

// ---- Conversion -------------------------------------------------------------

void ConvertVertexChannels(uint32_t vertexCount, uint32_t mask, const StreamInfo* sourceStreams,
                           const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                           const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                           uint8_t* destinationData)
{
    // Works one channel at a time, so source and destination may differ in streams, offsets and
    // strides. The caller guarantees that both blocks hold vertexCount vertices and do not
    // overlap.
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        if ((mask & (1u << c)) == 0)
            continue;
        const ChannelInfo& src = sourceChannels[c];
        const ChannelInfo& dst = destinationChannels[c];
        if (src.dimension == 0 || dst.dimension == 0)
            continue;
        const StreamInfo& srcStream = sourceStreams[src.stream];
        const StreamInfo& dstStream = destinationStreams[dst.stream];
        const uint8_t* in = sourceData + srcStream.offset + src.offset;
        uint8_t* out = destinationData + dstStream.offset + dst.offset;
        const uint32_t srcComponent = GetVertexFormatSize(src.format);
        const uint32_t dstComponent = GetVertexFormatSize(dst.format);
        const uint32_t srcSize = srcComponent * src.dimension;
        const uint32_t dstSize = dstComponent * dst.dimension;

        if (src.format == dst.format && src.dimension == dst.dimension)
        {
            // Fixed sizes let the copies compile to word moves.
            const auto copyAll = [&](auto size)
            {
                for (uint32_t v = 0; v < vertexCount; ++v)
                    std::memcpy(out + uint64_t(v) * dstStream.stride, in + uint64_t(v) * srcStream.stride, size);
            };
            switch (dstSize)
            {
            case 4:
                copyAll(std::integral_constant<size_t, 4>());
                break;
            case 8:
                copyAll(std::integral_constant<size_t, 8>());
                break;
            case 12:
                copyAll(std::integral_constant<size_t, 12>());
                break;
            case 16:
                copyAll(std::integral_constant<size_t, 16>());
                break;
            default:
                copyAll(size_t(dstSize));
                break;
            }
            continue;
        }
        // Integers are handled here because VertexDataWriteComponent writes nothing for them and
        // the tail would keep old bytes. Going from one component to four copies 4 bytes and
        // zeroes 12.
        if (src.format == dst.format && src.format == static_cast<uint8_t>(VertexFormat::kUInt32))
        {
            // No component rule for integers: copy what fits, zero the rest.
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                uint8_t* o = out + uint64_t(v) * dstStream.stride;
                std::memcpy(o, in + uint64_t(v) * srcStream.stride, std::min(srcSize, dstSize));
                if (dstSize > srcSize)
                    std::memset(o + srcSize, 0, dstSize - srcSize);
            }
            continue;
        }
        // Tested before the vertex loop, so the error is logged once per channel. The destination
        // bytes of that channel stay as they were.
        if (src.format != dst.format && !VertexDataIsConvertible(src.format, dst.format))
        {
            VELTO_LOG_ERROR("Unsupported conversion of vertex formats");
            continue;
        }
        const uint32_t common = std::min(src.dimension, dst.dimension);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            const uint8_t* i = in + uint64_t(v) * srcStream.stride;
            uint8_t* o = out + uint64_t(v) * dstStream.stride;
            if (src.format == dst.format)
                std::memcpy(o, i, common * srcComponent);
            else
                for (uint32_t k = 0; k < common; ++k)
                    VertexDataWriteComponent(o + k * dstComponent, dst.format,
                                             VertexDataReadComponent(i + k * srcComponent, src.format));
            // Components the source lacks become 0, except the fourth of a position, which becomes
            // 1. A Float x3 position written to Float x4 ends as (x, y, z, 1), while a tangent
            // widened the same way gets 0.
            for (uint32_t k = common; k < dst.dimension; ++k)
                VertexDataWriteComponent(o + k * dstComponent, dst.format,
                                         (k == 3 && c == kChannelPosition) ? 1.0f : 0.0f);
        }
    }
}
