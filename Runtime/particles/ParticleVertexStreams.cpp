/*
 * Turns a renderer's list of vertex streams into a channel layout, a stride and the byte counts
 * kept in its settings. A rebuild first settles the active list, from the custom configuration,
 * the quad defaults or the mesh's own channels. It then walks that list, giving fixed channels to
 * some streams and packing the others, and lays out the offsets last, once the formats and
 * dimensions are known. The settings record remembers what was last built, so a call that finds
 * nothing to do returns early and leaves the layout alone.
 */
#include "Runtime/particles/ParticleVertexStreams.h"

#include <algorithm>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/XxHash32.h"

namespace
{
// Floats per stream kind 0 to 38.
constexpr uint8_t kParticleStreamFloats[ParticleVertexStream::End] = {
    3, 3, 4, 1,             // position, normal, tangent, colour (four bytes)
    2, 2, 2, 2,             // texture coordinates 0 to 3
    1, 1, 3, 1,             // frame blend, frame position, centre, corner index
    1, 2, 3,                // sizes
    1, 3, 1, 3,             // rotations, angular velocities
    3, 1, 1, 1,             // velocity, speed, age fraction, inverse lifetime
    1, 2, 3, 4, 1, 2, 3, 4, // stable and varying random numbers
    1, 2, 3, 4, 1, 2, 3, 4, // custom data 1 and 2
};

// These four streams give a quad vertex of 12 + 12 + 4 + 8 = 36 bytes.
const uint8_t kParticleDefaultQuadStreams[] = {ParticleVertexStream::Position, ParticleVertexStream::Normal,
                                               ParticleVertexStream::Color, ParticleVertexStream::TexCoord0};

void ParticleLayoutSetChannel(VertexChannelLayout& layout, int channel, VertexFormat format, int dimension)
{
    layout.channels[channel].format = static_cast<uint8_t>(format);
    layout.channels[channel].dimension = static_cast<uint8_t>(dimension);
}

// Stream 0, offsets accumulated in channel order.
void ParticleLayOutChannels(VertexChannelLayout& layout)
{
    uint32_t offset = 0;
    for (ChannelInfo& channel : layout.channels)
    {
        channel.stream = 0;
        // An absent channel takes no space, so the channels after it close up.
        if (channel.dimension == 0)
        {
            channel.offset = 0;
            continue;
        }
        // The stored offset is a single byte, hence the cap at 255, while the running sum goes on
        // uncapped.
        channel.offset = static_cast<uint8_t>(std::min<uint32_t>(offset, 255));
        // Bytes per component. Three floats, three floats and four colour bytes in turn start at
        // 0, 12 and 24, and the next channel starts at 28.
        const uint32_t size = channel.format == static_cast<uint8_t>(VertexFormat::kUNorm8) ? 1u : 4u;
        offset += size * channel.dimension;
    }
}
} // namespace

// Both lists start with the quad defaults, but appliedCustomStreams keeps its stale value, so the
// first UpdateParticleVertexLayout call still builds the layout.
ParticleRendererSettings::ParticleRendererSettings()
{
    SetParticleStreamList(configuredStreams, kParticleDefaultQuadStreams, 4);
    std::memcpy(activeStreams, configuredStreams, sizeof(activeStreams));
}

// The range test guards the table index, as the table has entries only for the kinds below End.
int ParticleStreamFloatCount(uint8_t stream)
{
    return stream < ParticleVertexStream::End ? kParticleStreamFloats[stream] : 0;
}

bool IsParticleStreamValid(uint8_t stream)
{
    return stream < ParticleVertexStream::End;
}

// The list is filled with End before the copy, and the copy stops at 39 values, so the last of the
// 40 bytes remains a terminator. A negative count or null values give an empty list. The values
// are not checked here; the layout walk does that.
void SetParticleStreamList(uint8_t (&list)[kParticleStreamListBytes], const uint8_t* values, int count)
{
    const int n = std::clamp(count, 0, kParticleStreamListMaxEntries);
    std::memset(list, ParticleVertexStream::End, sizeof(list));
    if (n > 0 && values != nullptr)
        std::memcpy(list, values, size_t(n));
}

bool UpdateParticleVertexLayout(ParticleRendererSettings& s, VertexChannelLayout& layout,
                                const ParticleLayoutMesh* mesh)
{
    const bool custom = s.useCustomStreams != 0;
    const bool meshMode = s.renderMode == kParticleRenderMesh;
    // A rebuild is due when the custom switch differs from the last build or the custom list was
    // edited. Default mesh mode rebuilds on each call, because nothing stored here tells whether
    // the mesh's channels have changed.
    const bool stale = s.useCustomStreams != s.appliedCustomStreams ||
                       (custom && std::memcmp(s.activeStreams, s.configuredStreams, kParticleStreamListBytes) != 0) ||
                       (!custom && meshMode);
    if (!stale)
        return false;

    // Copying the list and the switch first is what makes the next staleness test compare equal.
    // The layout is cleared so that channels from the previous list do not linger.
    std::memcpy(s.activeStreams, s.configuredStreams, kParticleStreamListBytes);
    s.appliedCustomStreams = s.useCustomStreams;
    layout = VertexChannelLayout{};
    uint32_t baseBytes = 0;
    uint32_t extraBytes = 0;
    uint32_t texCoordStreams = 0;

    if (!custom)
    {
        if (!meshMode)
        {
            SetParticleStreamList(s.activeStreams, kParticleDefaultQuadStreams, 4);
        }
        else if (mesh != nullptr)
        {
            // At most four entries are possible here, which is the size of the local list. Without
            // a mesh this branch is not taken and the copied configured list stays active.
            uint8_t list[4];
            int n = 0;
            list[n++] = ParticleVertexStream::Position;
            if (mesh->hasNormals)
                list[n++] = ParticleVertexStream::Normal;
            list[n++] = ParticleVertexStream::Color;
            if (mesh->hasTangents)
                list[n++] = ParticleVertexStream::Tangent;
            SetParticleStreamList(s.activeStreams, list, n);
        }
    }

    // pending counts the extra floats not yet given a channel, and slot is the next
    // texture-coordinate channel to fill.
    uint32_t pending = 0;
    uint32_t slot = 0;
    for (int i = 0; i < kParticleStreamListMaxEntries; ++i)
    {
        const uint8_t stream = s.activeStreams[i];
        if (stream == ParticleVertexStream::End)
            break;
        if (!IsParticleStreamValid(stream))
        {
            // The invalid byte stays in activeStreams, so a custom list matches its configuration
            // on the next call and the message is not repeated.
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Unexpected Particle System vertex stream (%d)",
                            int(stream));
            continue;
        }
        // The continue statements in this switch go on with the outer loop, so the fixed streams
        // bypass the packing below.
        switch (stream)
        {
        case ParticleVertexStream::Position:
            ParticleLayoutSetChannel(layout, kChannelPosition, VertexFormat::kFloat, 3);
            baseBytes += 12;
            continue;
        case ParticleVertexStream::Normal:
            ParticleLayoutSetChannel(layout, kChannelNormal, VertexFormat::kFloat, 3);
            baseBytes += 12;
            continue;
        case ParticleVertexStream::Tangent:
            ParticleLayoutSetChannel(layout, kChannelTangent, VertexFormat::kFloat, 4);
            baseBytes += 16;
            continue;
        case ParticleVertexStream::Color:
            ParticleLayoutSetChannel(layout, kChannelColor, VertexFormat::kUNorm8, 4);
            baseBytes += 4;
            continue;
        default:
            break;
        }
        const uint32_t floats = kParticleStreamFloats[stream];
        extraBytes += 4 * floats;
        if (stream >= ParticleVertexStream::TexCoord0 && stream <= ParticleVertexStream::TexCoord3)
            ++texCoordStreams;
        // A stream adds at most 4 floats to at most 3 pending, so one channel per step is enough.
        // TexCoord0 and then Center give 2 + 3 = 5: channel 0 takes four floats and one is left
        // for channel 1.
        pending += floats;
        if (pending >= 4)
        {
            // Beyond sixteen packed floats the last channel is reused: the
            // format describes no more, while the stride counts every float.
            ParticleLayoutSetChannel(layout, kChannelTexCoord0 + int(std::min(slot, 3u)), VertexFormat::kFloat, 4);
            ++slot;
            pending -= 4;
        }
    }
    // The floats left at the end get a channel only as wide as they need.
    if (pending > 0)
        ParticleLayoutSetChannel(layout, kChannelTexCoord0 + int(std::min(slot, 3u)), VertexFormat::kFloat,
                                 int(pending));

    uint32_t stride = baseBytes + extraBytes;
    if (!custom && meshMode && mesh != nullptr)
    {
        // used is the highest channel present plus one, so gaps count as well. Dimensions 2, 0, 2,
        // 0 give used = 3 and add 8 * 3 + 8 = 32 bytes to the stride.
        uint32_t used = 0;
        for (uint32_t i = 0; i < 4; ++i)
            if (mesh->texCoordDimension[i] != 0)
                used = i + 1;
        texCoordStreams = used;
        // Channel 1 carries four floats: the sheet blend and position ride
        // along with the next frame's coordinate.
        stride += 8 * used + (used > 1 ? 8 : 0);
        for (uint32_t i = 0; i < used; ++i)
            ParticleLayoutSetChannel(layout, kChannelTexCoord0 + int(i), VertexFormat::kFloat, i == 1 ? 4 : 2);
    }
    // Offsets depend on the dimensions of the earlier channels, so this must follow the last
    // ParticleLayoutSetChannel call.
    ParticleLayOutChannels(layout);
    s.vertexStride = static_cast<uint16_t>(std::min<uint32_t>(stride, 0xFFFF));
    s.extraStreamBytes = static_cast<uint16_t>(std::min<uint32_t>(extraBytes, 0xFFFF));
    s.texCoordStreamCount = static_cast<uint16_t>(texCoordStreams);
    // The hash covers all 40 bytes, so it depends on the uniform padding after the list; built-in
    // lists use 0.
    s.streamListHash = custom ? ComputeXxHash32(s.activeStreams, kParticleStreamListBytes, kParticleStreamHashSeed) : 0;
    return true;
}
