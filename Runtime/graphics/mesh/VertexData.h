#pragma once
// VertexData: up to eight vertex channels spread over up to four interleaved
// streams inside one 32-byte aligned block. Inside a stream the channels are
// packed in channel order without padding; streams start on 16-byte
// boundaries; 16 zero bytes of slack follow the last vertex. A VertexData is
// not thread-safe: shared geometry is protected by copy-on-write one level up
// (SharedMeshData).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/memory/MemoryLabels.h"

inline constexpr int32_t kMaxVertexStreams = 4;
inline constexpr uint32_t kAllChannelsMask = 0xFFu;
inline constexpr uint32_t kMaxStreamStride = 255;

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
};

// Four stream channel masks.
struct VertexStreamsLayout
{
    uint32_t masks[kMaxVertexStreams] = {};
};

struct ChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0;
};

// The eight (format, dimension) pairs of a layout, in channel order.
struct VertexChannelsFormats
{
    ChannelFormat channels[kChannelCount];
};

extern const VertexStreamsLayout kDefaultStreamLayout; // everything in stream 0
extern const VertexStreamsLayout kSkinnedStreamLayout; // Vertex, Normal, Tangent | Color, TexCoords
extern const VertexChannelsFormats kDefaultChannelFormats;

// Bytes per component of a format code; 0 for an unknown code.
uint32_t GetVertexFormatSize(uint32_t format);

// One interleaved stream 0 holding the channels of the mask in channel order;
// returns its vertex size.
uint32_t BuildDefaultChannelLayout(uint32_t mask, const VertexChannelsFormats& formats, ChannelInfo* outChannels);
// The same over mask A | mask B, each channel's pair from A when it is in A.
uint32_t BuildChannelLayoutWithOverrides(uint32_t maskA, const VertexChannelsFormats& formatsA, uint32_t maskB,
                                         const VertexChannelsFormats& formatsB, ChannelInfo* outChannels);
uint32_t ComputeChannelOffsets(uint32_t mask, const VertexChannelsFormats& formats, uint8_t* outOffsets);
bool ChannelLayoutLess(const ChannelInfo* a, const ChannelInfo* b);
void CopyChannelLayout(const ChannelInfo* source, ChannelInfo* destination);

struct StridedPointer
{
    uint8_t* pointer = nullptr;
    uint32_t stride = 0;
};

class VertexData
{
public:
    explicit VertexData(MemoryLabel label = kMemVertexData);
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Recomputes every layout field; the data block is left alone. Returns false
    // (layout unchanged) when a stream would be wider than 255 bytes.
    bool BuildLayout(uint32_t vertexCount, uint32_t includeChannels, uint32_t removeChannels,
                     const VertexStreamsLayout& streams, const VertexChannelsFormats& formats);
    // New layout plus a block keeping every channel present before and after for
    // the vertices that exist before and after. False leaves everything as it was.
    bool Resize(uint32_t vertexCount, uint32_t includeChannels, uint32_t removeChannels,
                const VertexStreamsLayout& streams, const VertexChannelsFormats& formats);
    void CopyConstruct(const VertexData& source, MemoryLabel label);
    void Swap(VertexData& other);
    void ReleaseData();
    void InitEmpty();

    VertexStreamsLayout GetStreamMasks() const;
    VertexChannelsFormats GetChannelFormats() const;
    // (null, 1) for channel -1, no block or an absent channel.
    StridedPointer GetChannelIterator(int32_t channel, uint32_t firstVertex) const;

    // Converts the channels of the mask for vertexCount vertices into another
    // VertexData (which must already have its layout and block).
    void ConvertChannelsTo(uint32_t vertexCount, uint32_t mask, VertexData& destination) const;
    // Describes a caller-owned array of one channel; the buffer is not owned.
    void WrapExternalChannel(void* buffer, uint32_t vertexCount, int32_t channel, uint8_t format, uint8_t dimension);
    void FillDefaultChannelValues(uint32_t firstVertex, uint32_t vertexCount, uint32_t mask);
    void SwapBytes();

    // Installs a stored layout and its bytes. The stored channel records give
    // stream, format and dimension; offsets are recomputed. Damage (streams above
    // 3, unknown formats, dimensions above 4, strides above 255, a byte count
    // that does not match the layout) logs one error naming the owner and leaves
    // an empty VertexData. Returns false on damage.
    bool AssignStored(uint32_t currentChannels, uint32_t vertexCount, const ChannelInfo* storedChannels,
                      uint32_t storedChannelCount, const uint8_t* bytes, size_t byteCount, const char* ownerName);

    const ChannelInfo& GetChannel(int32_t channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int32_t stream) const { return m_Streams[stream]; }
    bool HasChannel(int32_t channel) const
    {
        return channel >= 0 && channel < kChannelCount && m_Channels[channel].dimension != 0;
    }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetVertexSize() const { return m_VertexSize; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    bool GetBatchingFlag() const { return m_BatchingFlag; }
    MemoryLabel GetLabel() const { return m_Label; }
    uint32_t GetChannelByteSize(int32_t channel) const
    {
        return GetVertexFormatSize(m_Channels[channel].format) * m_Channels[channel].dimension;
    }

private:
    void ComputeBatchingFlag();
    uint8_t* AllocateBlock(uint64_t dataSize);

    ChannelInfo m_Channels[kChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint64_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint64_t m_DataSize = 0;
    bool m_BatchingFlag = true;
    bool m_OwnsData = true;
    MemoryLabel m_Label;
};

// Copies or converts each channel of the mask for vertexCount vertices from one
// layout to another. Unsupported format pairs log "Unsupported conversion of
// vertex formats" and leave that destination channel untouched.
void ConvertVertexChannels(uint32_t vertexCount, uint32_t mask, const StreamInfo* sourceStreams,
                           const ChannelInfo* sourceChannels, const uint8_t* sourceData,
                           const StreamInfo* destinationStreams, const ChannelInfo* destinationChannels,
                           uint8_t* destinationData);

// Single-value helpers shared with the compressed and editing paths.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
