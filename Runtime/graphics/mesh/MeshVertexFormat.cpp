/*
 * Turns vertex channel layouts into device vertex declarations and caches both steps. The manager
 * maps each distinct layout to one MeshVertexFormat and gives it a serial. A format asked for a
 * declaration narrows the channel mask, packs the request into a 64-bit key and searches a sorted
 * cache; on a miss it builds a layout, filling gaps with fallback records, and hands it to the
 * device. The serial of a second format is part of that key, so formats combined this way need
 * distinct serials.
 */
#include "Runtime/graphics/mesh/MeshVertexFormat.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/Utilities/LazyStatic.h"

namespace
{
LazyStatic<MeshVertexFormatManager> s_MeshVertexFormatManager(kMemDefault);
bool s_MeshVertexFormatManagerRegistered = false;

// Returns the highest stream index in use plus one, so gaps count: channels on streams 0 and 2
// give 3. An empty mask gives 1. The loop ends once the channel's bit exceeds the mask, as no
// higher channel can be present.
int32_t MeshVertexFormatStreamCount(const ChannelInfo* channels, uint32_t mask)
{
    int32_t highest = 0;
    for (int32_t i = 0; i < kChannelCount && (1u << i) <= mask; ++i)
    {
        if (channels[i].dimension != 0)
            highest = std::max<int32_t>(highest, channels[i].stream);
    }
    return highest + 1;
}
} // namespace

uint32_t GetDeviceRequiredVertexChannels()
{
    return GetGraphicsCaps().autoFilledVertexChannels;
}

MeshVertexFormat::MeshVertexFormat(int32_t serial, const ChannelInfo* channels, bool useUnderlyingDevice)
    : m_Serial(serial)
    , m_UseUnderlyingDevice(useUnderlyingDevice)
{
    CopyChannelLayout(channels, m_Channels);
    for (int32_t c = 0; c < kChannelCount; ++c)
    {
        if (m_Channels[c].dimension != 0)
            m_ChannelMask |= 1u << c;
    }
}

int32_t MeshVertexFormat::GetStreamCount() const
{
    return MeshVertexFormatStreamCount(m_Channels, m_ChannelMask);
}

// Picks a source for each requested channel in a fixed order: the second format, this format, the
// nearest lower texture coordinate, then a default record if the device requires the channel.
// Otherwise the channel keeps its initial record in the result.
VertexChannelLayout MeshVertexFormat::BuildDeclarationLayout(uint32_t requested, const MeshVertexFormat* second,
                                                             bool floatDefaults, uint32_t requiredChannels) const
{
    int32_t streams = GetStreamCount();
    ChannelInfo secondChannels[kChannelCount] = {};
    if (second != nullptr)
    {
        CopyChannelLayout(second->m_Channels, secondChannels);
        for (ChannelInfo& channel : secondChannels)
        {
            // The second format's streams are numbered after this format's own: with two streams
            // here, its stream 0 becomes 2.
            if (channel.dimension != 0)
                channel.stream = static_cast<uint8_t>(channel.stream + streams);
        }
        streams += second->GetStreamCount();
    }
    VertexChannelLayout out;
    int32_t generalStream = -1;
    int32_t normalStream = -1;
    const ChannelInfo* lastTexCoord = nullptr;
    for (int32_t i = 0; i < kChannelCount && (1u << i) <= requested; ++i)
    {
        const ChannelInfo& c = secondChannels[i].dimension != 0 ? secondChannels[i] : m_Channels[i];
        const bool isTexCoord = i >= kChannelTexCoord0 && i <= kChannelTexCoord3;
        if ((requested & (1u << i)) != 0)
        {
            if (c.dimension != 0)
            {
                out.channels[i] = c;
            }
            else if (isTexCoord && lastTexCoord != nullptr)
            {
                out.channels[i] = *lastTexCoord;
            }
            else if ((requiredChannels & (1u << i)) != 0)
            {
                // Default records go on extra streams numbered after the real ones and opened on
                // first use. Normal and tangent share one, and the other channels share another,
                // so at most two are added.
                const bool normalKind = i == kChannelNormal || i == kChannelTangent;
                int32_t& stream = normalKind ? normalStream : generalStream;
                if (stream < 0)
                    stream = streams++;
                ChannelInfo info;
                info.stream = static_cast<uint8_t>(stream);
                const auto kUNorm8 = static_cast<uint8_t>(VertexFormat::kUNorm8);
                const auto kFloat = static_cast<uint8_t>(VertexFormat::kFloat);
                if (i == kChannelColor)
                    info = {info.stream, 0, kUNorm8, 4};
                else if (i == kChannelNormal)
                    info = {info.stream, 0, floatDefaults ? kFloat : kUNorm8,
                            static_cast<uint8_t>(floatDefaults ? 3 : 4)};
                else if (i == kChannelTangent)
                    info = {info.stream, static_cast<uint8_t>(floatDefaults ? 12 : 4), floatDefaults ? kFloat : kUNorm8,
                            4};
                else
                    info = {info.stream, 4, kUNorm8, 4};
                out.channels[i] = info;
            }
        }
        // Runs for channels that weren't requested too, so a mesh with just the first texture
        // coordinate can still feed a request for the third. The search looks downward only.
        if (isTexCoord && c.dimension != 0)
            lastTexCoord = &c;
    }
    return out;
}

VertexDeclaration* MeshVertexFormat::GetVertexDeclaration(GfxDevice& device, uint32_t requested,
                                                          const MeshVertexFormat* second, bool floatDefaults)
{
    const uint32_t required = GetDeviceRequiredVertexChannels();
    requested &= m_ChannelMask | required | 0x78u;
    // The mask fills the low bits, the float flag is bit 24 and the second format's serial the
    // upper half. Mask 0x9 with float defaults and serial 5 gives 0x501000009. Serials from the
    // manager start at 1, which leaves 0 for no second format.
    const uint64_t key = uint64_t(requested) | (uint64_t(floatDefaults ? 1 : 0) << 24) |
                         (uint64_t(static_cast<uint32_t>(second != nullptr ? second->m_Serial : 0)) << 32);
    GfxDevice* target = &device;
    if (m_UseUnderlyingDevice && UnderlyingGfxDevice() != nullptr)
        target = UnderlyingGfxDevice();
    // Compares serials and not addresses, since a new device may be allocated where a destroyed
    // one was. This must precede the search, because clearing the cache invalidates its iterators.
    if (target->GetInstanceSerial() != m_CacheDeviceSerial)
    {
        m_Cache.clear();
        m_CacheDeviceSerial = target->GetInstanceSerial();
    }
    auto it = std::lower_bound(m_Cache.begin(), m_Cache.end(), key,
                               [](const CacheEntry& entry, uint64_t k) { return entry.key < k; });
    if (it != m_Cache.end() && it->key == key)
        return it->declaration;
    const VertexChannelLayout layout = BuildDeclarationLayout(requested, second, floatDefaults, required);
    VertexDeclaration* declaration = target->GetVertexDeclaration(layout);
    // The iterator is the key's lower bound, so inserting there keeps the cache sorted for the
    // next binary search.
    m_Cache.insert(it, CacheEntry{key, declaration});
    return declaration;
}

MeshVertexFormat* MeshVertexFormatManager::GetVertexFormat(const ChannelInfo* channels)
{
    VertexChannelLayout key;
    CopyChannelLayout(channels, key.channels);
    auto it = m_Formats.find(key);
    if (it == m_Formats.end())
        it = m_Formats.emplace(key, MeshVertexFormat(++m_Counter, channels, false)).first;
    // Map nodes don't move when others are added, so the returned pointer stays valid as more
    // formats are created.
    return &it->second;
}

MeshVertexFormatManager& GetMeshVertexFormatManager()
{
    if (!s_MeshVertexFormatManagerRegistered)
    {
        // Set before the call, so registration is attempted once even if Register leads back here.
        s_MeshVertexFormatManagerRegistered = true;
        s_MeshVertexFormatManager.Register("MeshVertexFormatManager", "Managers", LazyStaticBase::kCreateNow, 0);
    }
    return *s_MeshVertexFormatManager;
}
