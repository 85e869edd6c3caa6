#pragma once
// MeshVertexFormat: one shared record per vertex layout, with a cache of the
// device's vertex declarations for the channel subsets draws ask for. The
// cache belongs to one device at a time: a request that reaches another
// device (a later one made after the first was destroyed) drops it first,
// since the declarations died with the device that made them.
// MeshVertexFormatManager keeps formats unique per layout (a lazily created
// static, "Managers"/"MeshVertexFormatManager"); formats live until shutdown.
// Main thread only; the caches take no lock.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/graphics/mesh/VertexData.h"

class GfxDevice;
struct VertexDeclaration;

class MeshVertexFormat
{
public:
    MeshVertexFormat(int32_t serial, const ChannelInfo* channels, bool useUnderlyingDevice);

    // The declaration for the requested channels (masked by what the format has,
    // what the device insists on and the four texture coordinates), built once.
    VertexDeclaration* GetVertexDeclaration(GfxDevice& device, uint32_t requested, const MeshVertexFormat* second,
                                            bool floatDefaults);
    // The eight records the declaration is built from (exposed for checks).
    VertexChannelLayout BuildDeclarationLayout(uint32_t requested, const MeshVertexFormat* second, bool floatDefaults,
                                               uint32_t requiredChannels) const;

    int32_t GetSerial() const { return m_Serial; }
    uint32_t GetChannelMask() const { return m_ChannelMask; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    int32_t GetStreamCount() const;
    size_t GetCachedDeclarationCount() const { return m_Cache.size(); }

private:
    struct CacheEntry
    {
        uint64_t key;
        VertexDeclaration* declaration;
    };
    int32_t m_Serial;
    uint32_t m_ChannelMask = 0;
    ChannelInfo m_Channels[kChannelCount];
    std::vector<CacheEntry> m_Cache;
    uint64_t m_CacheDeviceSerial = 0;
    bool m_UseUnderlyingDevice;
};

class MeshVertexFormatManager
{
public:
    MeshVertexFormatManager() = default;
    MeshVertexFormat* GetVertexFormat(const ChannelInfo* channels);
    size_t GetFormatCount() const { return m_Formats.size(); }

private:
    std::map<VertexChannelLayout, MeshVertexFormat> m_Formats;
    int32_t m_Counter = 0;
};

MeshVertexFormatManager& GetMeshVertexFormatManager();

// Channels the device must always be fed (from default streams when the mesh
// lacks them): the capability record's auto-filled channels.
uint32_t GetDeviceRequiredVertexChannels();
